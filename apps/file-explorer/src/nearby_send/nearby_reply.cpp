/*
 * Turns the platform's JSON answers to nearby commands into typed Reply values, and turns Reply
 * values back into JSON. decode_reply reads the "kind" and passes each list or record to a reader
 * (read_device, read_destination, read_offer, read_transfer). Each reader is built from small
 * field checkers that return either the value or a refusal text. The first refusal met is passed
 * up unchanged, so one bad entry rejects the whole reply. The two word tables map words to enums
 * in both directions, so their order must match the enum declarations.
 */
#include "nearby_send/nearby_reply.hpp"

#include "kavo_services/utf8.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace files::nearby {

namespace {

using json = nlohmann::ordered_json;
using Refused = std::unexpected<std::string>;

// The position in this table is the TransferState value: word_field returns the index,
// read_transfer casts it to the enum, and transfer_json indexes back with the enum, so "queued"
// must stay at 0 to match Queued.
constexpr std::array<std::string_view, 5> k_state_words{"queued", "sending", "failed", "cancelled", "completed"};
// Indexed by Direction in the same two-way way: 0 is Outgoing, 1 is Incoming.
constexpr std::array<std::string_view, 2> k_direction_words{"outgoing", "incoming"};

bool valid_utf8(std::string_view text) { return kavo_services::is_valid_utf8(text); }

// The limit counts bytes, not characters. With k_max_label_bytes, a label of 256 bytes is refused
// before its text is checked. A missing key and a non-string value get the same refusal.
std::expected<std::string, std::string> text_field(const json& object, const char* name, size_t max_bytes)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return Refused(fmt::format("nearby reply lacks the text \"{}\"", name));
    const auto& text = it->get_ref<const std::string&>();
    if (text.size() > max_bytes)
        return Refused(fmt::format("nearby reply has a \"{}\" longer than {} bytes", name, max_bytes));
    // The NUL test stands apart from the UTF-8 test, so a NUL byte is refused whatever the UTF-8
    // check makes of it.
    if (!valid_utf8(text) || text.find('\0') != std::string::npos)
        return Refused(fmt::format("nearby reply has a \"{}\" that is not valid text", name));
    return text;
}

// Any string that parse_id rejects is refused, and the refusal text names 32 hexadecimal digits as
// the expected form.
std::expected<NearbyId, std::string> id_field(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return Refused(fmt::format("nearby reply lacks the id \"{}\"", name));
    auto id = parse_id(it->get_ref<const std::string&>());
    if (!id)
        return Refused(fmt::format("nearby reply has an \"{}\" that is not 32 hexadecimal digits", name));
    return *id;
}

std::expected<uint64_t, std::string> number_field(const json& object, const char* name, uint64_t max)
{
    auto it = object.find(name);
    // A number read from text is unsigned when it is not negative; one built in code may be signed.
    bool whole = it != object.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0));
    // The bound is inclusive: with max 100, 100 passes and 101 is refused.
    if (!whole || it->get<uint64_t>() > max)
        return Refused(fmt::format("nearby reply has no whole number \"{}\" from 0 to {}", name, max));
    return it->get<uint64_t>();
}

// Returns the index of the matching word. The match is exact and case-sensitive, so "Queued" is
// refused like any unknown, missing or non-string value.
template<size_t N>
std::expected<size_t, std::string> word_field(const json& object, const char* name, const std::array<std::string_view, N>& words)
{
    auto it = object.find(name);
    if (it != object.end() && it->is_string())
        for (size_t i = 0; i < N; ++i)
            if (words[i] == it->get_ref<const std::string&>())
                return i;
    return Refused(fmt::format("nearby reply has an unknown \"{}\"", name));
}

// There is no byte limit here. unsafe_item_name applies the 255-byte cap and returns the refusal
// text, which is passed on unchanged.
std::expected<std::string, std::string> item_field(const json& object)
{
    auto it = object.find("item");
    if (it == object.end() || !it->is_string())
        return Refused("nearby reply lacks the text \"item\"");
    const auto& item = it->get_ref<const std::string&>();
    if (auto unsafe = unsafe_item_name(item))
        return Refused(std::move(*unsafe));
    return item;
}

// A missing list counts as empty. A value that is not an array is refused. So is an array longer
// than k_max_reply_entries, before any entry is read: 257 valid entries are still refused. The
// first entry that fails ends the read with its own refusal text.
template<typename T, typename Read>
std::expected<std::vector<T>, std::string> list_field(const json& object, const char* name, Read read)
{
    std::vector<T> out;
    auto it = object.find(name);
    if (it == object.end())
        return out;
    if (!it->is_array())
        return Refused(fmt::format("nearby reply's \"{}\" is not a list", name));
    if (it->size() > k_max_reply_entries)
        return Refused(fmt::format("nearby reply's \"{}\" holds more than {} entries", name, k_max_reply_entries));
    for (const auto& element : *it) {
        if (!element.is_object())
            return Refused(fmt::format("nearby reply's \"{}\" holds something other than records", name));
        auto value = read(element);
        if (!value)
            return Refused(std::move(value.error()));
        out.push_back(std::move(*value));
    }
    return out;
}

// Both fields are read before either is checked, so a bad label is reported in preference to a bad
// id.
std::expected<Device, std::string> read_device(const json& o)
{
    auto label = text_field(o, "label", k_max_label_bytes);
    auto id = id_field(o, "id");
    if (!label)
        return Refused(label.error());
    if (!id)
        return Refused(id.error());
    return Device{std::move(*label), *id};
}

std::expected<Destination, std::string> read_destination(const json& o)
{
    auto name = text_field(o, "name", k_max_label_bytes);
    auto id = id_field(o, "id");
    // A folder path may be up to 4096 bytes, more than the label limit.
    auto path = text_field(o, "path", 4096);
    if (!name)
        return Refused(name.error());
    if (!id)
        return Refused(id.error());
    if (!path)
        return Refused(path.error());
    std::filesystem::path folder(*path);
    // A relative folder such as "Downloads" is refused only after the name, id and path texts have
    // passed.
    if (!folder.is_absolute())
        return Refused("nearby destination's folder is not an absolute path");
    return Destination{std::move(*name), *id, std::move(folder)};
}

// The fields are checked in the order transfer, sender, item, size, and the first failure is the
// reply's refusal.
std::expected<Offer, std::string> read_offer(const json& o)
{
    auto transfer = id_field(o, "transfer");
    if (!transfer)
        return Refused(transfer.error());
    auto sender = text_field(o, "sender", k_max_label_bytes);
    if (!sender)
        return Refused(sender.error());
    auto item = item_field(o);
    if (!item)
        return Refused(item.error());
    // Sizes the platform reports are byte counts of real files; a JSON number keeps 2^53 exact.
    auto size = number_field(o, "size", uint64_t(1) << 53);
    if (!size)
        return Refused(size.error());
    return Offer{*transfer, std::move(*sender), std::move(*item), *size};
}

std::expected<Transfer, std::string> read_transfer(const json& o)
{
    // This check is needed because decode_reply passes the "transfer" value unchecked. A null
    // transfer in a "transfer" reply is refused here.
    if (!o.is_object())
        return Refused("nearby reply's transfer is not a record");
    Transfer t;
    auto id = id_field(o, "id");
    if (!id)
        return Refused(id.error());
    t.id = *id;
    auto direction = word_field(o, "direction", k_direction_words);
    if (!direction)
        return Refused(direction.error());
    t.direction = Direction(*direction);
    auto item = item_field(o);
    if (!item)
        return Refused(item.error());
    t.item = std::move(*item);
    auto device = text_field(o, "device", k_max_label_bytes);
    if (!device)
        return Refused(device.error());
    t.device = std::move(*device);
    auto state = word_field(o, "state", k_state_words);
    if (!state)
        return Refused(state.error());
    t.state = TransferState(*state);
    // An absent percent leaves the default 0. A present one, even null, must be a whole number
    // from 0 to 100.
    if (o.contains("percent")) {
        auto percent = number_field(o, "percent", 100);
        if (!percent)
            return Refused(percent.error());
        t.percent = unsigned(*percent);
    }
    return t;
}

// Writes percent even when it is 0, so reading the result back gives the same Transfer.
json transfer_json(const Transfer& t)
{
    return json{{"id", id_hex(t.id)},
                {"direction", k_direction_words[size_t(t.direction)]},
                {"item", t.item},
                {"device", t.device},
                {"state", k_state_words[size_t(t.state)]},
                {"percent", t.percent}};
}

}

// The checks run in order: empty, over 255 bytes, a slash or NUL, "." or "..", invalid UTF-8. The
// first one that fails gives the text. "a/b" is refused as not a single name, while "..." passes.
std::optional<std::string> unsafe_item_name(std::string_view name)
{
    if (name.empty())
        return "nearby offer has an empty item name";
    if (name.size() > 255)
        return "nearby offer has an item name longer than 255 bytes";
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return "nearby offer has an item name that is not a single name";
    if (name == "." || name == "..")
        return "nearby offer has an item name that is not a single name";
    if (!valid_utf8(name))
        return "nearby offer has an item name that is not valid text";
    return std::nullopt;
}

std::expected<Reply, std::string> decode_reply(const json& reply)
{
    if (!reply.is_object())
        return Refused("a nearby reply is a JSON object");
    auto kind = reply.find("kind");
    if (kind == reply.end() || !kind->is_string())
        return Refused("nearby reply lacks its \"kind\"");
    const auto& word = kind->get_ref<const std::string&>();
    // "loading" is optional and stays false when absent, but a present non-boolean refuses the
    // whole reply.
    if (word == "state") {
        StateReply state;
        if (auto it = reply.find("loading"); it != reply.end()) {
            if (!it->is_boolean())
                return Refused("nearby reply's \"loading\" is not true or false");
            state.loading = it->get<bool>();
        }
        // The lists are read in the order devices, destinations, offers, transfers. Nothing is
        // stored into the state until all four have passed.
        auto devices = list_field<Device>(reply, "devices", read_device);
        if (!devices)
            return Refused(devices.error());
        auto destinations = list_field<Destination>(reply, "destinations", read_destination);
        if (!destinations)
            return Refused(destinations.error());
        auto offers = list_field<Offer>(reply, "offers", read_offer);
        if (!offers)
            return Refused(offers.error());
        auto transfers = list_field<Transfer>(reply, "transfers", read_transfer);
        if (!transfers)
            return Refused(transfers.error());
        state.devices = std::move(*devices);
        state.destinations = std::move(*destinations);
        state.offers = std::move(*offers);
        state.transfers = std::move(*transfers);
        return state;
    }
    if (word == "transfer" || word == "decided") {
        auto it = reply.find("transfer");
        // A "decided" reply with a missing or null transfer is a DecidedReply without one. For a
        // "transfer" reply, a missing transfer is refused below and a null one is refused by
        // read_transfer.
        if (word == "decided" && (it == reply.end() || it->is_null()))
            return DecidedReply{};
        if (it == reply.end())
            return Refused("nearby reply lacks its transfer");
        auto transfer = read_transfer(*it);
        if (!transfer)
            return Refused(transfer.error());
        if (word == "decided")
            return DecidedReply{std::move(*transfer)};
        return TransferReply{std::move(*transfer)};
    }
    if (word == "error" || word == "message") {
        // "error" and "message" share one check: the text is up to k_max_text_bytes, currently
        // 512.
        auto text = text_field(reply, "text", k_max_text_bytes);
        if (!text)
            return Refused(text.error());
        if (word == "error")
            return ErrorReply{std::move(*text)};
        return MessageReply{std::move(*text)};
    }
    return Refused("nearby reply of an unknown kind");
}

// For every alternative, writes the keys that decode_reply looks for. A state reply gets all four
// lists, as empty arrays when they hold nothing.
json reply_json(const Reply& reply)
{
    return std::visit(
        [](const auto& r) -> json {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, StateReply>) {
                json out{{"kind", "state"}, {"loading", r.loading}};
                out["devices"] = json::array();
                for (const auto& d : r.devices)
                    out["devices"].push_back({{"label", d.label}, {"id", id_hex(d.id)}});
                out["destinations"] = json::array();
                for (const auto& d : r.destinations)
                    out["destinations"].push_back({{"name", d.name}, {"id", id_hex(d.id)}, {"path", d.path.native()}});
                out["offers"] = json::array();
                for (const auto& o : r.offers)
                    out["offers"].push_back({{"transfer", id_hex(o.transfer)}, {"sender", o.sender}, {"item", o.item}, {"size", o.size}});
                out["transfers"] = json::array();
                for (const auto& t : r.transfers)
                    out["transfers"].push_back(transfer_json(t));
                return out;
            } else if constexpr (std::is_same_v<T, TransferReply>) {
                return json{{"kind", "transfer"}, {"transfer", transfer_json(r.transfer)}};
            } else if constexpr (std::is_same_v<T, DecidedReply>) {
                // A DecidedReply without a transfer is written as JSON null, which decode_reply
                // reads back as an empty DecidedReply.
                return json{{"kind", "decided"}, {"transfer", r.transfer ? transfer_json(*r.transfer) : json()}};
            } else if constexpr (std::is_same_v<T, ErrorReply>) {
                return json{{"kind", "error"}, {"text", r.text}};
            } else {
                return json{{"kind", "message"}, {"text", r.text}};
            }
        },
        reply);
}

}
