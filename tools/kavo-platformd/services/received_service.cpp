#include "services/received_service.hpp"

#include "services/received_wire.hpp"

#include "services/listen_socket.hpp"
#include "store/values.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace kavo_platformd {

namespace {

using namespace received_wire;

// A client that leaves its request unfinished this long loses the connection.
constexpr int k_idle_limit_ms = 5000;

// The refusal codes of the service.
constexpr uint8_t k_not_a_share_link = 1;
// Refusal codes are sent in Refused responses. The script's refuse answer sends its own code
// instead.
constexpr uint8_t k_unknown_share = 2;
constexpr uint8_t k_not_a_file = 3;
constexpr uint8_t k_unsupported_schema = 4;
constexpr uint8_t k_malformed_request = 5;
constexpr uint8_t k_link_inactive = 6;

enum class Answer { Normal, Refuse, NotReady, NoLocation, WrongResponse, TrailingByte, Oversized, Silence };

// The control request chooses an Answer by these names.
constexpr std::pair<const char*, Answer> k_answers[] = {
    {"normal", Answer::Normal},
    {"refuse", Answer::Refuse},
    {"not_ready", Answer::NotReady},
    {"no_location", Answer::NoLocation},
    {"wrong_response", Answer::WrongResponse},
    {"trailing_byte", Answer::TrailingByte},
    {"oversized", Answer::Oversized},
    {"silence", Answer::Silence},
};

struct Script {
    Answer answer = Answer::Normal;
    // code is used only by Answer::Refuse.
    uint8_t code = 0;
};

// One daemon serves one runtime folder, so the script is the process's.
std::mutex g_script_mutex;
Script g_script;

Script current_script()
{
    std::lock_guard lock(g_script_mutex);
    // A copy is returned, so one connection is served under one script even if the script changes
    // meanwhile.
    return g_script;
}

// The share a record id names: the record must be a file of the workspace.
Response admit(RecordStore& store, const std::filesystem::path& mount, const Uuid& workspace_id, const Uuid& id)
{
    // Each lookup dumps the whole store and scans it. The first record with a matching id decides,
    // and records whose id does not parse are skipped.
    auto state = store.dump();
    for (const auto& record : state["records"]) {
        auto record_id = uuid_bytes(record.value("id", ""));
        if (!record_id || *record_id != id)
            continue;
        if (record.value("folder", false))
            return Refused{k_not_a_file};
        // A record at "docs/a.txt" gives mount/docs; at "a.txt" the parent is empty and the mount
        // itself is the location. The answer reports the mount as ready.
        std::filesystem::path folder = std::filesystem::path(record.value("path", "")).parent_path();
        std::filesystem::path location = folder.empty() ? mount : mount / folder;
        return Admitted{kavo_services::lossy_utf8(location), true, workspace_id, id};
    }
    return Refused{k_unknown_share};
}

Response admit_link(RecordStore& store, const std::filesystem::path& mount, const Uuid& workspace_id, std::string_view link)
{
    constexpr std::string_view prefix = "kavo://share/";
    if (!link.starts_with(prefix))
        return Refused{k_not_a_share_link};
    std::string_view rest = link.substr(prefix.size());
    // A link the share service made names its grant too; admitting it uses the link once.
    size_t slash = rest.find('/');
    auto id = uuid_bytes(rest.substr(0, slash));
    if (!id)
        return Refused{k_not_a_share_link};
    if (slash != std::string_view::npos) {
        std::string grant(rest.substr(slash + 1));
        if (!uuid_bytes(grant))
            return Refused{k_not_a_share_link};
        if (!store.redeem_link(std::string(rest.substr(0, slash)), grant))
            return Refused{k_link_inactive};
    }
    return admit(store, mount, workspace_id, *id);
}

Response answer_request(RecordStore& store, const std::filesystem::path& mount, const Uuid& workspace_id,
                        std::span<const uint8_t> payload)
{
    auto request = decode_request(payload);
    if (!request)
        return Refused{k_malformed_request};
    // The schema is checked before the body, so even a probe with another version is refused.
    if (request->schema_version != k_schema_version)
        return Refused{k_unsupported_schema};
    if (std::holds_alternative<Probe>(request->body))
        return Alive{};
    if (const auto* retry = std::get_if<RetryMount>(&request->body))
        return admit(store, mount, workspace_id, retry->record_id);
    // Any body that is neither a Probe nor a RetryMount is read as an AdmitLink.
    return admit_link(store, mount, workspace_id, std::get<AdmitLink>(request->body).link);
}

// The frame to send for an answer, as the script bends it.
std::vector<uint8_t> scripted_frame(Response response, const Script& script)
{
    // Refuse, NotReady, NoLocation and WrongResponse change only an Admitted answer; a refusal or
    // Alive passes unchanged. TrailingByte and Oversized apply to every answer.
    if (auto* admitted = std::get_if<Admitted>(&response)) {
        if (script.answer == Answer::Refuse)
            response = Refused{script.code};
        else if (script.answer == Answer::NotReady)
            admitted->mount_ready = false;
        else if (script.answer == Answer::NoLocation)
            admitted->mount_location.reset();
        else if (script.answer == Answer::WrongResponse)
            response = Alive{};
    }
    std::vector<uint8_t> payload = encode_response(response);
    if (script.answer == Answer::TrailingByte)
        payload.push_back(0);
    // Oversized claims k_max_payload + 1 in the header while the real payload follows, so a reader
    // must reject the frame by its length alone.
    uint32_t size = script.answer == Answer::Oversized ? uint32_t(k_max_payload + 1) : uint32_t(payload.size());
    auto header = frame_header(size);
    std::vector<uint8_t> frame(header.begin(), header.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

}

std::expected<nlohmann::ordered_json, std::string> script_received_service(const nlohmann::json& request)
{
    // A missing "answer" becomes "" and is rejected with the list of names.
    std::string name = request.value("answer", "");
    Script script;
    auto it = std::find_if(std::begin(k_answers), std::end(k_answers), [&](const auto& entry) { return name == entry.first; });
    if (it == std::end(k_answers))
        return std::unexpected("\"answer\" must be one of normal, refuse, not_ready, no_location, wrong_response, "
                               "trailing_byte, oversized, silence");
    script.answer = it->second;
    if (script.answer == Answer::Refuse) {
        auto code = request.find("code");
        // Refuse needs a code from 0 to 255; the other answers ignore "code".
        if (code == request.end() || !code->is_number_unsigned() || code->get<uint64_t>() > 255)
            return std::unexpected("\"code\" must be an integer from 0 to 255");
        script.code = uint8_t(code->get<uint64_t>());
    }
    std::lock_guard lock(g_script_mutex);
    g_script = script;
    // Success is reported as a JSON null.
    return nlohmann::ordered_json(nullptr);
}

std::expected<std::unique_ptr<ReceivedService>, std::string> ReceivedService::start(RecordStore& store,
                                                                                    std::filesystem::path socket_path,
                                                                                    std::filesystem::path mount)
{
    auto listener = listen_unix(socket_path, "the received-file socket");
    if (!listener)
        return std::unexpected(listener.error());
    return std::unique_ptr<ReceivedService>(new ReceivedService(store, std::move(socket_path), std::move(mount), std::move(*listener)));
}

ReceivedService::ReceivedService(RecordStore& store, std::filesystem::path socket_path, std::filesystem::path mount,
                                 kavo_services::UniqueFd listener)
    : m_store(store)
    , m_socket_path(std::move(socket_path))
    , m_mount(std::move(mount))
    , m_listener(std::move(listener))
{
    // The workspace id is random for each service start: every Admitted answer of this instance
    // carries the same id.
    randombytes_buf(m_workspace_id.data(), m_workspace_id.size());
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

ReceivedService::~ReceivedService()
{
    // The stop request ends the accept loop and any read wait within one 100 ms slice. The thread
    // is joined before the socket file is removed.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    ::unlink(m_socket_path.c_str());
}

void ReceivedService::run(std::stop_token stop)
{
    accept_each(m_listener.get(), stop, [&](kavo_services::UniqueFd connection) { serve(std::move(connection), stop); });
}

void ReceivedService::serve(kavo_services::UniqueFd connection, std::stop_token stop)
{
    // One frame per connection. A client silent for 5 s during any wait, or sending a bad length,
    // is dropped without an answer.
    auto payload = read_frame(connection.get(), stop, k_idle_limit_ms, k_max_payload);
    if (!payload)
        return;
    Script script = current_script();
    if (script.answer == Answer::Silence) {
        // Under Silence, the connection is kept in m_silent without a reply, so the client sees
        // neither an answer nor a close when serve returns.
        m_silent.push_back(std::move(connection));
        return;
    }
    auto response = answer_request(m_store, m_mount, m_workspace_id, *payload);
    auto frame = scripted_frame(std::move(response), script);
    // The result of send_all is ignored; the connection closes when `connection` goes out of scope
    // at the end of serve.
    send_all(connection.get(), std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

}
