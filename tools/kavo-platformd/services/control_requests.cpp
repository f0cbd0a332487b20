/*
 * Turns one control line into its reply object. handle_control_request parses the line and copies
 * any "id" into the reply. dispatch then picks a handler by "op". Each handler checks its members,
 * answering a bad one with an error text, and then calls the record store or one of the scripted
 * services. done turns an outcome without a value into a null result. A handler's error, an
 * unknown op and a JSON type error all end as "ok": false with an "error" text.
 */
#include "services/control_requests.hpp"

#include "services/nearby_peer.hpp"
#include "services/received_service.hpp"
#include "services/share_service.hpp"
#include "store/record_codec.hpp"
#include "store/record_index_publisher.hpp"
#include "store/record_names.hpp"

#include "kavo_services/error.hpp"

#include <limits>
#include <unistd.h>

namespace kavo_platformd {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using Reply = std::expected<ordered_json, std::string>;

// A missing or non-string path is refused here. Otherwise the result of canonical_record_path,
// text or error, is returned as it is.
std::expected<std::string, std::string> path_of(const json& request)
{
    auto it = request.find("path");
    if (it == request.end() || !it->is_string())
        return std::unexpected("the request needs a \"path\"");
    return canonical_record_path(it->get<std::string>());
}

// Negative numbers, fractions and numeric strings all fail is_number_unsigned. max bounds the
// value so the caller's narrowing cast loses nothing: a durable of 4294967296 is refused for a
// uint32_t field.
std::expected<uint64_t, std::string> count_of(const json& request, const char* key, uint64_t max)
{
    auto it = request.find(key);
    if (it == request.end() || !it->is_number_unsigned() || it->get<uint64_t>() > max)
        return std::unexpected(std::string("\"") + key + "\" must be an unsigned integer");
    return it->get<uint64_t>();
}

// Success with nothing to report becomes a JSON null result.
Reply done(std::expected<void, std::string> outcome)
{
    if (!outcome)
        return std::unexpected(outcome.error());
    return ordered_json(nullptr);
}

Reply seed(RecordStore& store, const json& request)
{
    auto it = request.find("seed");
    if (it == request.end())
        return std::unexpected("the request needs a \"seed\"");
    size_t count = KAVO_TRY(store.apply_seed(*it, MissingItems::Create));
    // A "record_index" member inside the seed configures the index only when the store has one.
    // Otherwise it is passed over without an error.
    if (auto index = it->find("record_index"); index != it->end() && store.record_index())
        KAVO_TRY(store.record_index()->configure(*index));
    return ordered_json{{"records", count}};
}

Reply set_replicas(RecordStore& store, const json& request)
{
    std::string path = KAVO_TRY(path_of(request));
    Replicas replicas;
    // Any state except "unknown", a missing state included, means known counts, and then "durable"
    // and "reachable" are both required. "unknown" sends replicas as default-constructed.
    if (request.value("state", "") != "unknown") {
        constexpr uint64_t max = std::numeric_limits<uint32_t>::max();
        replicas.known = true;
        replicas.durable = uint32_t(KAVO_TRY(count_of(request, "durable", max)));
        replicas.reachable = uint32_t(KAVO_TRY(count_of(request, "reachable", max)));
    }
    return done(store.set_replicas(path, replicas));
}

Reply start_transfer(RecordStore& store, const json& request)
{
    std::string path = KAVO_TRY(path_of(request));
    // The direction defaults to a download when the member is absent.
    std::string direction = request.value("direction", "download");
    if (direction != "download" && direction != "upload")
        return std::unexpected("\"direction\" must be \"download\" or \"upload\"");
    return done(store.start_transfer(path, direction == "upload" ? Direction::Upload : Direction::Download));
}

Reply fail_transfer(RecordStore& store, const json& request)
{
    std::string path = KAVO_TRY(path_of(request));
    // A missing "error" gets a default text, but an explicit empty string is refused.
    std::string error = request.value("error", "the transfer failed");
    if (error.empty())
        return std::unexpected("\"error\" must not be empty");
    return done(store.fail_transfer(path, error));
}

Reply set_residency(RecordStore& store, const json& request)
{
    std::string path = KAVO_TRY(path_of(request));
    auto residency = value_named(request.value("residency", ""), k_residency_names);
    if (!residency)
        return std::unexpected("\"residency\" must be \"resident\", \"partial\" or \"not_resident\"");
    uint64_t resident_bytes = 0;
    // resident_bytes is read only for a partial residency. For every other residency it is sent as
    // 0, whatever the request holds.
    if (*residency == Residency::Partial)
        resident_bytes = KAVO_TRY(count_of(request, "resident_bytes", std::numeric_limits<uint64_t>::max()));
    return done(store.set_residency(path, *residency, resident_bytes));
}

Reply script_history(RecordStore& store, const json& request)
{
    std::string path = KAVO_TRY(path_of(request));
    auto errors = request.find("errors");
    if (errors == request.end() || !errors->is_array())
        return std::unexpected("the request needs \"errors\", a list of errno values");
    std::vector<int> list;
    for (const auto& e : *errors) {
        // One bad entry, such as 0, -5, 2.5 or 5000, refuses the whole request, and nothing is
        // scripted.
        if (!e.is_number_unsigned() || e.get<uint64_t>() == 0 || e.get<uint64_t>() > 4095)
            return std::unexpected("each error must be an errno value from 1 to 4095");
        list.push_back(int(e.get<uint64_t>()));
    }
    return done(store.script_history_faults(path, std::move(list)));
}

Reply dispatch(RecordStore& store, const json& request, const std::string& mount)
{
    std::string op = request.value("op", "");
    // Answers the daemon's pid and mount so a client can tell which simulator it reached.
    if (op == "ping")
        return ordered_json{{"pid", ::getpid()}, {"mount", mount}};
    if (op == "seed")
        return seed(store, request);
    if (op == "set_replicas")
        return set_replicas(store, request);
    if (op == "start_transfer")
        return start_transfer(store, request);
    if (op == "fail_transfer")
        return fail_transfer(store, request);
    if (op == "set_residency")
        return set_residency(store, request);
    if (op == "set_speed")
        return done(store.apply_settings(request));
    if (op == "script_history")
        return script_history(store, request);
    if (op == "dump")
        return store.dump();
    if (op == "script_received")
        return script_received_service(request);
    if (op == "script_share")
        return script_share_service(request);
    if (op == "nearby")
        return script_nearby_peer(request);
    // Without a record index, this op falls through to the unknown-op error.
    if (op == "record_index" && store.record_index())
        return done(store.record_index()->configure(request));
    return std::unexpected("unknown op \"" + op + "\"");
}

}

ordered_json handle_control_request(RecordStore& store, std::string_view line, const std::string& mount)
{
    // Parsing does not throw here. Invalid JSON gives a discarded value, which is not an object,
    // so the default error below stays.
    json request = json::parse(line, nullptr, false);
    ordered_json reply = ordered_json::object();
    // The id is copied whatever its type, so a client can match even a failed reply to its
    // request.
    if (request.is_object() && request.contains("id"))
        reply["id"] = request["id"];
    Reply result = std::unexpected("a request must be one JSON object");
    if (request.is_object()) {
        // Only nlohmann's exceptions are turned into an error reply here. Any other exception
        // leaves this function.
        try {
            result = dispatch(store, request, mount);
        } catch (const json::exception& e) {
            // value() on a member of the wrong type.
            result = std::unexpected(std::string(e.what()));
        }
    }
    // "ok" is always set, then exactly one of "result" and "error".
    reply["ok"] = result.has_value();
    if (result)
        reply["result"] = std::move(*result);
    else
        reply["error"] = result.error();
    return reply;
}

}
