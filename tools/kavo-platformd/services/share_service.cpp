/*
 * Implements the share service: each connection carries one framed request, which is decoded,
 * turned into a person grant, a bearer link or a revocation in the record store, and answered with
 * one framed response. A process-wide script, set by script_share_service under a mutex, can
 * replace the normal answer with a refusal, a wrong response kind, an undelivered grant, a
 * trailing byte or silence. serve copies the script once per connection, so a change applies from
 * the next connection on. start opens the listener and hands its path to the store before the
 * constructor starts the accept thread; the destructor stops and joins that thread, then unlinks
 * the socket.
 */
#include "services/share_service.hpp"

#include "services/share_wire.hpp"

#include "services/listen_socket.hpp"
#include "store/values.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace kavo_platformd {

namespace {

using namespace share_wire;

// A client that leaves its request unfinished this long loses the connection.
constexpr int k_idle_limit_ms = 5000;
// Passed to read_frame as the largest payload accepted.
constexpr size_t k_max_payload = 131072;
constexpr size_t k_max_devices = 32;

// The refusal codes of the service.
constexpr uint8_t k_unknown_record = 1;
constexpr uint8_t k_unknown_grant = 2;
constexpr uint8_t k_invalid_request = 3;
constexpr uint8_t k_unsupported_schema = 4;
constexpr uint8_t k_malformed_request = 5;

enum class Answer { Normal, Pending, Refuse, WrongResponse, TrailingByte, Silence };

// Maps the names accepted in a script request to Answer values; the error text in
// script_share_service lists the same names.
constexpr std::pair<const char*, Answer> k_answers[] = {
    {"normal", Answer::Normal},
    {"pending", Answer::Pending},
    {"refuse", Answer::Refuse},
    {"wrong_response", Answer::WrongResponse},
    {"trailing_byte", Answer::TrailingByte},
    {"silence", Answer::Silence},
};

struct Script {
    Answer answer = Answer::Normal;
    uint8_t code = 0;
};

std::mutex g_script_mutex;
Script g_script;

Script current_script()
{
    std::lock_guard lock(g_script_mutex);
    return g_script;
}

std::string uuid_text(const Uuid& id)
{
    char text[37];
    // Formats the 16 bytes in the 8-4-4-4-12 lowercase hex layout: 36 characters plus the
    // terminator, hence 37.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0], id[1], id[2], id[3], id[4], id[5],
                  id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
    return text;
}

std::string hex(std::span<const uint8_t> bytes)
{
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        // High nibble first, so byte 0xA7 gives "a7".
        out.push_back(k_digits[b >> 4]);
        out.push_back(k_digits[b & 15]);
    }
    return out;
}

// Every value other than 1 maps to View; the callers refuse values above 1 first, so 0 is View and
// 1 is Edit.
const char* permission_name(uint8_t permission) { return permission == 1 ? "Edit" : "View"; }

Response person_grant(RecordStore& store, const CreatePersonGrant& request)
{
    // A permission above 1, no devices or more than 32 devices is refused; the devices are only
    // counted here and do not enter the grant.
    if (request.permission > 1 || request.devices.empty() || request.devices.size() > k_max_devices)
        return Refused{k_invalid_request};
    Grant grant;
    grant.person_key = hex(request.person);
    grant.permission = permission_name(request.permission);
    grant.expires_at_ms = request.expires_at_ms;
    auto id = store.add_grant(uuid_text(request.record_id), grant);
    // A grant that the store does not add is answered as an unknown record.
    if (!id)
        return Refused{k_unknown_record};
    return GrantCreated{*uuid_bytes(*id), true};
}

Response bearer_link(RecordStore& store, const CreateBearerLink& request)
{
    // The expiry must lie in the future; max_redemptions may be absent, but when it is given it
    // must be at least 1.
    if (request.permission > 1 || request.expires_at_ms <= now_ms() || (request.max_redemptions && *request.max_redemptions == 0))
        return Refused{k_invalid_request};
    Grant grant;
    grant.permission = permission_name(request.permission);
    grant.expires_at_ms = request.expires_at_ms;
    grant.max_redemptions = request.max_redemptions;
    std::string record = uuid_text(request.record_id);
    auto id = store.add_grant(record, grant);
    if (!id)
        return Refused{k_unknown_record};
    return LinkCreated{"kavo://share/" + record + "/" + *id};
}

Response answer_request(RecordStore& store, std::span<const uint8_t> payload)
{
    auto request = decode_request(payload);
    if (!request)
        return Refused{k_malformed_request};
    if (request->schema_version != k_schema_version)
        return Refused{k_unsupported_schema};
    if (const auto* grant = std::get_if<CreatePersonGrant>(&request->body))
        return person_grant(store, *grant);
    if (const auto* link = std::get_if<CreateBearerLink>(&request->body))
        return bearer_link(store, *link);
    // The remaining case is handled as RevokeGrant; an empty result from revoke_grant is answered
    // as an unknown grant, otherwise its value goes back as RevokeResult.
    auto was_active = store.revoke_grant(uuid_text(std::get<RevokeGrant>(request->body).grant_id));
    if (!was_active)
        return Refused{k_unknown_grant};
    return RevokeResult{*was_active};
}

std::vector<uint8_t> scripted_frame(Response response, const Script& script)
{
    // WrongResponse swaps the kind, so a revoke result becomes a link and any other answer becomes
    // a revoke result; Pending changes only a GrantCreated answer, clearing delivered, and leaves
    // other answers as they are.
    if (script.answer == Answer::Refuse)
        response = Refused{script.code};
    else if (script.answer == Answer::WrongResponse)
        response = std::holds_alternative<RevokeResult>(response) ? Response(LinkCreated{"kavo://share/wrong"}) : Response(RevokeResult{true});
    else if (auto* grant = std::get_if<GrantCreated>(&response); grant && script.answer == Answer::Pending)
        grant->delivered = false;
    std::vector<uint8_t> payload = encode_response(response);
    // The extra zero is counted in the header below, so the frame stays well-formed while the
    // payload carries one byte too many.
    if (script.answer == Answer::TrailingByte)
        payload.push_back(0);
    uint32_t size = uint32_t(payload.size());
    // The same 4-byte big-endian length as frame_header.
    std::vector<uint8_t> frame{uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

}

std::expected<nlohmann::ordered_json, std::string> script_share_service(const nlohmann::json& request)
{
    // A missing "answer" gives an empty name, which matches no entry and is refused.
    std::string name = request.value("answer", "");
    Script script;
    auto it = std::find_if(std::begin(k_answers), std::end(k_answers), [&](const auto& entry) { return name == entry.first; });
    if (it == std::end(k_answers))
        return std::unexpected("\"answer\" must be one of normal, pending, refuse, wrong_response, trailing_byte, silence");
    script.answer = it->second;
    if (script.answer == Answer::Refuse) {
        auto code = request.find("code");
        // The code is read only for refuse; for any other answer it stays 0.
        if (code == request.end() || !code->is_number_unsigned() || code->get<uint64_t>() > 255)
            return std::unexpected("\"code\" must be an integer from 0 to 255");
        script.code = uint8_t(code->get<uint64_t>());
    }
    std::lock_guard lock(g_script_mutex);
    g_script = script;
    return nlohmann::ordered_json(nullptr);
}

std::expected<std::unique_ptr<ShareService>, std::string> ShareService::start(RecordStore& store, std::filesystem::path socket_path)
{
    auto listener = listen_unix(socket_path, "the share socket");
    if (!listener)
        return std::unexpected(listener.error());
    // serve passes an absolute path here, so the published path does not depend on a working
    // directory.
    store.set_share_control(socket_path.native());
    return std::unique_ptr<ShareService>(new ShareService(store, std::move(socket_path), std::move(*listener)));
}

ShareService::ShareService(RecordStore& store, std::filesystem::path socket_path, kavo_services::UniqueFd listener)
    : m_store(store)
    , m_socket_path(std::move(socket_path))
    , m_listener(std::move(listener))
{
    // Started last in the constructor, so every member the thread uses is already initialised.
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

ShareService::~ShareService()
{
    // accept_each and read_frame both take this token, so the request lets the thread finish and
    // be joined before the socket file is removed; the held connections close when the members are
    // destroyed afterwards.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    ::unlink(m_socket_path.c_str());
}

void ShareService::run(std::stop_token stop)
{
    accept_each(m_listener.get(), stop, [&](kavo_services::UniqueFd connection) { serve(std::move(connection), stop); });
}

void ShareService::serve(kavo_services::UniqueFd connection, std::stop_token stop)
{
    // A failed or unfinished read, given up after 5 s idle, drops the connection without an
    // answer.
    auto payload = read_frame(connection.get(), stop, k_idle_limit_ms, k_max_payload);
    if (!payload)
        return;
    Script script = current_script();
    // The connection is kept open in m_silent and never answered; the vector is touched only by
    // this thread and is emptied only when the service is destroyed, so each silent request holds
    // one more descriptor.
    if (script.answer == Answer::Silence) {
        m_silent.push_back(std::move(connection));
        return;
    }
    // Under the refuse script the request is never applied to the store, and even a malformed
    // request gets the scripted code.
    auto response = script.answer == Answer::Refuse ? Response(Refused{script.code}) : answer_request(m_store, *payload);
    auto frame = scripted_frame(std::move(response), script);
    send_all(connection.get(), std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

}
