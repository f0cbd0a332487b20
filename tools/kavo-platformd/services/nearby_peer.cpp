/*
 * Plays the remote side of Nearby Send against an application's automation socket.
 * script_nearby_peer either attaches (connecting and starting a thread that runs run()), adjusts
 * the shared state (device mode, a failure for the next send, a new offer) or reports that state.
 * run() subscribes to "requests", reads newline-separated JSON, hex-decodes and decodes each
 * command record, and answers it under the Peer mutex through answer() and state_answer(). All
 * state lives in one process-wide Peer. A new attach first calls stop_nearby_peer, so at most one
 * reader thread and connection exist.
 */
#include "services/nearby_peer.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavo_platformd {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using Id = std::array<uint8_t, 16>;

// Lowercase hex, two digits per byte, high nibble first: 0xa5 gives "a5", so an Id becomes 32
// characters.
std::string hex(const Id& id)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : id) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Accepts only lowercase digits. An odd length or any other character gives nothing, and empty
// text gives an empty vector, which decode then rejects.
std::optional<std::vector<uint8_t>> unhex(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(uint8_t(high << 4 | low));
    }
    return out;
}

Id random_id()
{
    Id id{};
    // libsodium's random bytes give the ids of new outgoing transfers and of scripted offers.
    randombytes_buf(id.data(), id.size());
    return id;
}

// A stable id for a name, so that the same destination keeps its id across refreshes.
Id id_of_name(std::string_view kind, std::string_view name)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The zero byte separates kind from name, so ("device", "x") and ("destination", "x") hash
    // differently, and "ab"+"c" cannot collide with "a"+"bc". The id is the first 16 bytes of the
    // SHA-256 digest.
    std::string input = std::string(kind) + '\0' + std::string(name);
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    Id id{};
    std::copy_n(digest, id.size(), id.begin());
    return id;
}

// What a command record says (kind byte first; see the application's command record).
struct Command {
    // The kind is 0 refresh, 1 send, 2 decide, 3 retry or 4 cancel; decode admits nothing else.
    uint8_t kind = 0;
    std::string path;
    Id device{}, transfer{};
    std::optional<Id> destination;
    bool remember = false;
};

// Layouts after the kind byte. Kind 1: a base-128 length (7 bits per byte, low bits first), the
// path bytes, then a 16-byte device id. Kind 2: a 0/1 flag, a 16-byte destination when the flag is
// 1, a 0/1 remember byte, then a transfer id. Kinds 3 and 4: a transfer id. Kind 0: nothing. Any
// byte left over rejects the record.
std::optional<Command> decode(const std::vector<uint8_t>& r)
{
    size_t at = 0;
    auto take_id = [&](Id& id) {
        // The subtraction cannot wrap because `at` never passes r.size().
        if (r.size() - at < id.size())
            return false;
        std::copy_n(r.begin() + long(at), id.size(), id.begin());
        at += id.size();
        return true;
    };
    if (r.empty())
        return std::nullopt;
    Command c;
    c.kind = r[at++];
    switch (c.kind) {
    case 0: break;
    case 1: {
        uint64_t length = 0;
        int shift = 0;
        while (true) {
            // shift runs 0, 7, … 63, so the length takes at most ten bytes. For example, 0x85 0x01
            // gives 5 | 1<<7 = 133.
            if (at >= r.size() || shift > 63)
                return std::nullopt;
            uint8_t b = r[at++];
            length |= uint64_t(b & 0x7f) << shift;
            shift += 7;
            if (!(b & 0x80))
                break;
        }
        // The length is compared with the bytes left, not added to `at`, so a huge length cannot
        // overflow the bound.
        if (length > r.size() - at)
            return std::nullopt;
        c.path.assign(r.begin() + long(at), r.begin() + long(at + length));
        at += length;
        if (!take_id(c.device))
            return std::nullopt;
        break;
    }
    case 2: {
        // A flag byte other than 0 or 1 rejects the record instead of counting as true.
        if (at >= r.size() || r[at] > 1)
            return std::nullopt;
        if (r[at++] == 1) {
            Id d{};
            if (!take_id(d))
                return std::nullopt;
            c.destination = d;
        }
        if (at >= r.size() || r[at] > 1)
            return std::nullopt;
        c.remember = r[at++] == 1;
        if (!take_id(c.transfer))
            return std::nullopt;
        break;
    }
    case 3:
    case 4:
        if (!take_id(c.transfer))
            return std::nullopt;
        break;
    default: return std::nullopt;
    }
    // The record has to be consumed exactly; trailing bytes make it unreadable.
    if (at != r.size())
        return std::nullopt;
    return c;
}

// The first free name among "name", "stem 2.ext" … "stem 9999.ext" in `folder`.
std::optional<fs::path> free_name(const fs::path& folder, const std::string& name)
{
    // The extension starts at the last dot unless that dot is the first character. "photo.tar.gz"
    // numbers as "photo.tar 2.gz", while ".profile" becomes ".profile 2".
    std::string stem = name, extension;
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    for (unsigned n = 1; n <= 9999; ++n) {
        fs::path candidate = folder / (n == 1 ? name : stem + " " + std::to_string(n) + extension);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
    return std::nullopt;
}

// Copies a file or a folder into `folder` under a free name, never over anything; the copy's path.
std::expected<fs::path, std::string> copy_in(const fs::path& source, const fs::path& folder, const std::string& name)
{
    // Picking a name and creating it are separate steps, and another writer may take the name in
    // between. The loop tries again up to 8 times before giving up.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto target = free_name(folder, name);
        if (!target)
            return std::unexpected("no free name for " + name);
        std::error_code ec;
        if (fs::is_directory(source, ec)) {
            // create_directory returns false without an error when the name already exists, which
            // is the "taken meanwhile" case.
            if (!fs::create_directory(*target, ec)) {
                if (ec)
                    return std::unexpected(ec.message());
                continue;  // taken meanwhile
            }
            // Recursive copy fills the directory that was just created. Any failure lands in ec,
            // which is checked below.
            fs::copy(source, *target, fs::copy_options::recursive, ec);
        } else {
            // copy_file with no options fails rather than replace an item that appeared meanwhile.
            if (!fs::copy_file(source, *target, fs::copy_options::none, ec) && ec == std::errc::file_exists)
                continue;
        }
        if (ec)
            return std::unexpected(ec.message());
        return *target;
    }
    return std::unexpected("no free name for " + name);
}

uint64_t size_of(const fs::path& item)
{
    std::error_code ec;
    if (!fs::is_directory(item, ec))
        return fs::file_size(item, ec);
    uint64_t total = 0;
    // Walking the folder stops at the first iteration error, so the total can be partial. Only
    // regular files are summed.
    for (auto it = fs::recursive_directory_iterator(item, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            total += it->file_size(ec);
    return total;
}

// state goes through "queued", "sending", "completed", "failed" or "cancelled". `fail` makes the
// step after "sending" end in "failed"; it is set from Peer::fail_next.
struct Transfer {
    Id id{};
    bool incoming = false;
    std::string item, device, state = "queued";
    unsigned percent = 0;
    fs::path source;
    bool fail = false;
};

// An offer waits for the application to decide on it. Its size is either scripted or measured from
// `source` when the offer is made.
struct Offer {
    Id id{};
    std::string sender, item;
    fs::path source;
    uint64_t size = 0;
};

struct Destination {
    std::string name;
    fs::path path;
};

// devices_mode is "none", "loading" or "several". fd is the connection to the application, and
// thread runs run() on it. refusals collects copy errors and texts of replies the application
// refused. Every field is read and written under `mutex`.
struct Peer {
    std::mutex mutex;
    std::string devices_mode = "several";
    std::vector<std::pair<std::string, Id>> devices;
    std::vector<Destination> destinations;
    fs::path inbox;
    std::vector<Offer> offers;
    std::vector<Transfer> transfers;
    bool fail_next = false;
    std::vector<std::string> refusals;
    std::vector<ordered_json> saved;  // where accepted and delivered items landed
    int fd = -1;
    std::thread thread;
};

Peer& peer()
{
    // A function-local static, so there is one peer per process, built on first use.
    static Peer p;
    return p;
}

ordered_json transfer_json(const Transfer& t)
{
    return {{"id", hex(t.id)}, {"direction", t.incoming ? "incoming" : "outgoing"}, {"item", t.item}, {"device", t.device},
            {"state", t.state}, {"percent", t.percent}};
}

// The devices of the identity directory's people: "Device (Person)", each with an id derived
// from its public key.
std::vector<std::pair<std::string, Id>> read_devices(const fs::path& file)
{
    std::vector<std::pair<std::string, Id>> out;
    std::ifstream in(file);
    // Parsing without exceptions: a missing or unreadable file yields a non-object, and so an
    // empty device list.
    json directory = json::parse(in, nullptr, false);
    if (!directory.is_object())
        return out;
    for (const auto& human : directory.value("humans", json::array()))
        for (const auto& device : human.value("devices", json::array())) {
            const json& cert = device.value("certificate", json::object());
            std::string label = cert.value("device_label", "") + " (" + human.value("display_name", "") + ")";
            // The id hashes the device's public key and falls back to the label when the key is
            // missing. A device with no label and no person name is listed as " ()".
            out.emplace_back(label, id_of_name("device", cert.value("device_public_key", label)));
        }
    return out;
}

// Moves the outgoing transfers on by one step; the state answer. Under the mutex.
ordered_json state_answer(Peer& p)
{
    // Each refresh moves an outgoing transfer one step: queued becomes sending at 50 %, and the
    // next refresh gives completed at 100 % or failed. Incoming, failed, completed and cancelled
    // transfers match no branch and stay as they are.
    for (auto& t : p.transfers) {
        if (t.incoming)
            continue;
        if (t.state == "queued") {
            t.state = "sending";
            t.percent = 50;
        } else if (t.state == "sending" && t.fail) {
            t.state = "failed";
        } else if (t.state == "sending") {
            // An outgoing item is delivered by copying it into the inbox under a free name. A copy
            // error fails the transfer and keeps the error as a refusal.
            auto copied = copy_in(t.source, p.inbox, t.item);
            if (copied) {
                t.state = "completed";
                t.percent = 100;
                p.saved.push_back({{"transfer", hex(t.id)}, {"path", copied->native()}});
            } else {
                t.state = "failed";
                p.refusals.push_back(copied.error());
            }
        }
    }
    // Devices are listed only in "several" mode, so "none" and "loading" both report an empty
    // list; `loading` tells the two apart.
    ordered_json out{{"kind", "state"}, {"loading", p.devices_mode == "loading"}};
    out["devices"] = ordered_json::array();
    if (p.devices_mode == "several")
        for (const auto& [label, id] : p.devices)
            out["devices"].push_back({{"label", label}, {"id", hex(id)}});
    out["destinations"] = ordered_json::array();
    for (const auto& d : p.destinations)
        out["destinations"].push_back({{"name", d.name}, {"id", hex(id_of_name("destination", d.name))}, {"path", d.path.native()}});
    out["offers"] = ordered_json::array();
    for (const auto& o : p.offers)
        out["offers"].push_back({{"transfer", hex(o.id)}, {"sender", o.sender}, {"item", o.item}, {"size", o.size}});
    out["transfers"] = ordered_json::array();
    for (const auto& t : p.transfers)
        out["transfers"].push_back(transfer_json(t));
    return out;
}

ordered_json error_answer(std::string text) { return {{"kind", "error"}, {"text", std::move(text)}}; }

// The answer to one command. Under the mutex.
ordered_json answer(Peer& p, const Command& c)
{
    // The pointer points into p.transfers. It stays valid because the cases that use it do not
    // grow the vector.
    auto find = [&](const Id& id) {
        auto it = std::find_if(p.transfers.begin(), p.transfers.end(), [&](const Transfer& t) { return t.id == id; });
        return it == p.transfers.end() ? nullptr : &*it;
    };
    switch (c.kind) {
    case 0: return state_answer(p);
    case 1: {
        // A send needs a listed device and "several" mode; in the other modes even a known device
        // counts as offline.
        auto device = std::find_if(p.devices.begin(), p.devices.end(), [&](const auto& d) { return d.second == c.device; });
        if (device == p.devices.end() || p.devices_mode != "several")
            return error_answer("the device is not online");
        Transfer t;
        t.id = random_id();
        t.source = fs::path(c.path);
        t.item = t.source.filename().native();
        t.device = device->first;
        // exchange clears fail_next, so only the next send is set to fail.
        t.fail = std::exchange(p.fail_next, false);
        p.transfers.push_back(t);
        return {{"kind", "transfer"}, {"transfer", transfer_json(t)}};
    }
    case 2: {
        auto offer = std::find_if(p.offers.begin(), p.offers.end(), [&](const Offer& o) { return o.id == c.transfer; });
        if (offer == p.offers.end())
            return error_answer("no such offer");
        // The offer is copied before erase invalidates the iterator. It is removed whatever
        // follows, so a missing destination or a bad name still drops it.
        Offer taken = *offer;
        p.offers.erase(offer);
        // Declining sends no destination: nothing is copied and no transfer is recorded.
        if (!c.destination)
            return {{"kind", "decided"}, {"transfer", nullptr}};
        auto d = std::find_if(p.destinations.begin(), p.destinations.end(),
                              [&](const Destination& dest) { return id_of_name("destination", dest.name) == *c.destination; });
        std::error_code ec;
        if (d == p.destinations.end() || !fs::is_directory(d->path, ec))
            return error_answer("the destination is not available");
        // The platform never writes outside the destination, whatever name the offer carried.
        if (taken.item.empty() || taken.item == "." || taken.item == ".." || taken.item.find('/') != std::string::npos)
            return error_answer("the offered name is not a single name");
        // An incoming transfer is finished at once with "completed" and 100; refreshes never step
        // incoming transfers.
        Transfer t{taken.id, true, taken.item, taken.sender, "completed", 100, taken.source, false};
        auto copied = copy_in(taken.source, d->path, taken.item);
        if (!copied) {
            t.state = "failed";
            p.refusals.push_back(copied.error());
        } else {
            p.saved.push_back({{"transfer", hex(t.id)}, {"path", copied->native()}});
        }
        p.transfers.push_back(t);
        return {{"kind", "decided"}, {"transfer", transfer_json(t)}};
    }
    case 3: {
        Transfer* t = find(c.transfer);
        // Only a failed transfer can be retried. Clearing `fail` lets the retried copy succeed on
        // its next steps.
        if (!t || t->state != "failed")
            return error_answer("the transfer cannot be retried");
        t->state = "queued";
        t->percent = 0;
        t->fail = false;
        return {{"kind", "transfer"}, {"transfer", transfer_json(*t)}};
    }
    // The default case is kind 4, since decode admits only 0 to 4. A queued, sending or failed
    // transfer can be cancelled, and refreshes then leave it as it is.
    default: {
        Transfer* t = find(c.transfer);
        if (!t || t->state == "completed" || t->state == "cancelled")
            return error_answer("the transfer cannot be cancelled");
        t->state = "cancelled";
        return {{"kind", "transfer"}, {"transfer", transfer_json(*t)}};
    }
    }
}

bool send_line(int fd, const std::string& line)
{
    // The loop sends until the whole line is out; it returns false when send reports zero or an
    // error.
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        rest.remove_prefix(size_t(n));
    }
    return true;
}

// Lines are accumulated in `buffer` across recv calls, so a reply split over several reads is
// still handled whole. Lines that are not JSON objects, and events other than requests or refused
// replies, are skipped. The thread ends when recv returns 0 or fails, for example after
// stop_nearby_peer shuts the socket down.
void run(int fd)
{
    Peer& p = peer();
    std::string buffer;
    char chunk[65536];
    send_line(fd, ordered_json{{"id", "subscribe"}, {"op", "subscribe"}, {"topics", {"requests"}}}.dump() + "\n");
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        buffer.append(chunk, size_t(n));
        size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            json line = json::parse(buffer.substr(0, newline), nullptr, false);
            buffer.erase(0, newline + 1);
            if (!line.is_object())
                continue;
            ordered_json reply;
            // The reply echoes the request's `seq` as both its id and its seq.
            if (line.value("event", "") == "request") {
                auto record = unhex(line["command"].value("record", ""));
                std::optional<Command> command = record ? decode(*record) : std::nullopt;
                // Parsing happens outside the lock; the mutex is held only while the answer reads
                // and changes the Peer.
                std::lock_guard lock(p.mutex);
                reply = command ? answer(p, *command) : error_answer("the command record cannot be read");
                reply = ordered_json{{"id", line["seq"]}, {"op", "reply"}, {"seq", line["seq"]}, {"reply", std::move(reply)}};
            } else if (line.value("ok", true) == false && line.contains("id") && line["id"].is_number_unsigned()) {
                // The application refused an answer: keep its reason, drop the offers it may
                // have refused, and answer again.
                std::lock_guard lock(p.mutex);
                // All pending offers are cleared, because the refusal does not say which answer or
                // offer it concerns.
                p.refusals.push_back(line.value("error", ""));
                p.offers.clear();
                // The new answer comes from state_answer, which also moves the outgoing transfers
                // on by one step.
                reply = ordered_json{{"id", line["id"]}, {"op", "reply"}, {"seq", line["id"]}, {"reply", state_answer(p)}};
            } else {
                continue;
            }
            // A failed send ends the thread.
            if (!send_line(fd, reply.dump() + "\n"))
                return;
        }
    }
}

// The returned descriptor is stored in Peer::fd by the caller; stop_nearby_peer closes it.
std::expected<int, std::string> connect_to(const fs::path& socket)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.native().size() >= sizeof address.sun_path)
        return std::unexpected("the socket path is too long");
    std::strcpy(address.sun_path, socket.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return std::unexpected("cannot connect to " + socket.native());
    }
    return fd;
}

}

void stop_nearby_peer()
{
    Peer& p = peer();
    int fd;
    {
        std::lock_guard lock(p.mutex);
        fd = p.fd;
    }
    // shutdown wakes the recv blocked in run() so the thread returns and can be joined. The
    // descriptor is closed only after the join, so its number cannot be reused while the thread
    // still uses it.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (p.thread.joinable())
        p.thread.join();
    std::lock_guard lock(p.mutex);
    if (p.fd >= 0)
        ::close(p.fd);
    p.fd = -1;
}

std::expected<ordered_json, std::string> script_nearby_peer(const json& request)
{
    Peer& p = peer();
    // Attaching first stops any previous connection and thread. Devices are replaced only when
    // "identities" is given; otherwise the old list stays. Offers, transfers, refusals and saved
    // entries carry over from the earlier attach.
    if (auto it = request.find("attach"); it != request.end()) {
        if (!it->is_string())
            return std::unexpected("\"attach\" must be the application's automation socket");
        stop_nearby_peer();
        auto fd = connect_to(it->get<std::string>());
        if (!fd)
            return std::unexpected(fd.error());
        std::lock_guard lock(p.mutex);
        p.fd = *fd;
        if (auto identities = request.find("identities"); identities != request.end() && identities->is_string())
            p.devices = read_devices(identities->get<std::string>());
        p.inbox = request.value("inbox", "");
        p.destinations.clear();
        for (const auto& d : request.value("destinations", json::array()))
            p.destinations.push_back({d.value("name", ""), fs::path(d.value("path", ""))});
        // The thread starts while the mutex is held. run() sends its subscribe line and blocks in
        // recv before it needs the lock.
        p.thread = std::thread(run, *fd);
        return ordered_json{{"devices", p.devices.size()}};
    }
    std::lock_guard lock(p.mutex);
    // Without "attach", one request can combine "devices", "fail_next" and "offer". An offer
    // answers with its transfer id instead of the state report.
    if (auto it = request.find("devices"); it != request.end()) {
        std::string mode = it->is_string() ? it->get<std::string>() : "";
        if (mode != "none" && mode != "loading" && mode != "several")
            return std::unexpected("\"devices\" must be none, loading or several");
        p.devices_mode = mode;
    }
    // fail_next is only ever set here; the next send command clears it.
    if (request.value("fail_next", false))
        p.fail_next = true;
    if (auto it = request.find("offer"); it != request.end()) {
        Offer offer;
        offer.id = random_id();
        offer.sender = it->value("sender", "");
        offer.source = fs::path(it->value("source", ""));
        offer.item = it->value("item", offer.source.filename().native());
        // A scripted size wins; otherwise the source is measured now.
        offer.size = it->contains("size") ? it->value("size", uint64_t(0)) : size_of(offer.source);
        p.offers.push_back(offer);
        return ordered_json{{"transfer", hex(offer.id)}};
    }
    // The report lists the pending offer count, every refusal, every saved path and all transfers.
    ordered_json state{{"offers", p.offers.size()}, {"refusals", p.refusals}, {"saved", p.saved}};
    state["transfers"] = ordered_json::array();
    for (const auto& t : p.transfers)
        state["transfers"].push_back(transfer_json(t));
    return state;
}

}
