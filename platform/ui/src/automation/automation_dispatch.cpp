/*
 * Turns one decoded request object into one reply object. run_op checks that "op" is a string,
 * looks it up in k_ops, and runs the matching op function. That function checks its own parameters
 * and calls HostOps. dispatch wraps the outcome with the request's id: a failure string becomes an
 * error_reply and a value becomes an ok_reply, and any std::exception becomes an "internal error"
 * failure. Resource listings can be paged with a limit and a cursor that names the last resource
 * of the previous page.
 */
#include "kavo_ui/automation.hpp"

#include "automation/automation_quote.hpp"
#include "automation/automation_reply.hpp"

#include <array>
#include <cmath>
#include <exception>
#include <fmt/format.h>
#include <optional>
#include <unistd.h>
#include <utility>

namespace kavo_ui::automation {

namespace {

using json = nlohmann::ordered_json;
using Outcome = std::expected<json, std::string>;
using Failure = std::unexpected<std::string>;

Failure fail(std::string text) { return Failure(std::move(text)); }

std::expected<std::string, std::string> required_string(const json& request, const char* name)
{
    auto it = request.find(name);
    if (it == request.end())
        return fail(fmt::format("missing parameter \"{}\"", name));
    if (!it->is_string())
        return fail(fmt::format("parameter \"{}\" must be a string", name));
    return it->get<std::string>();
}

// Both bounds are inclusive. The negated test also rejects any value that does not compare inside
// the range.
std::expected<double, std::string> number_between(const json& request, const char* name, double low, double high)
{
    auto it = request.find(name);
    if (it == request.end())
        return fail(fmt::format("missing parameter \"{}\"", name));
    if (!it->is_number() || !(it->get<double>() >= low && it->get<double>() <= high))
        return fail(fmt::format("parameter \"{}\" must be a number from {} to {}", name, low, high));
    return it->get<double>();
}

json frame_result(uint64_t frame) { return json{{"frame", frame}}; }

Outcome op_ping(const json&, HostOps& host)
{
    return json{{"app", host.app_id()}, {"pid", getpid()}};
}

Outcome op_snapshot(const json&, HostOps& host) { return host.snapshot(); }
Outcome op_a11y(const json&, HostOps& host) { return host.accessibility(); }
// Replies stay below the endpoint's line limit with room for the envelope around them.
constexpr size_t k_resource_reply_bytes = k_max_line_bytes - 4096;

// Without a cursor or a limit: every resource as one array, as long as that fits one reply.
Outcome all_resources(HostOps& host)
{
    json all = host.resources();
    // The whole array is serialized just to measure it. If it is too big, the caller is told to
    // page instead.
    if (all.dump().size() > k_resource_reply_bytes)
        return fail("more resources than one reply holds: ask for them a page at a time with \"limit\" and \"cursor\"");
    return all;
}

// A resource that lacks a type or an id never matches a cursor.
bool is_resource(const json& resource, const ResourceCursor& key)
{
    auto type = resource.find("type");
    auto id = resource.find("id");
    return type != resource.end() && id != resource.end() && *type == key.type && *id == key.id;
}

// The cursor that names `resources[at]`.
ResourceCursor cursor_at(const json& resources, size_t at)
{
    // occurrence counts earlier resources with the same type and id, which tells duplicates apart.
    // For example, in [A, B, A] the cursor for index 2 has occurrence 1. A missing type or id is
    // read as an empty string.
    ResourceCursor cursor {0, resources[at].value("type", ""), resources[at].value("id", "")};
    for (size_t i = 0; i < at; ++i)
        cursor.occurrence += is_resource(resources[i], cursor) ? 1 : 0;
    return cursor;
}

// {"resources": [...], "next_cursor": text or null}: the resources after the cursor, at most
// `limit` and no more than one reply holds (but always one, so that paging moves on).
Outcome op_resources(const json& request, HostOps& host)
{
    auto limit_it = request.find("limit");
    auto cursor_it = request.find("cursor");
    // A null cursor counts as absent. With no limit either, this is the unpaged form.
    if (limit_it == request.end() && (cursor_it == request.end() || cursor_it->is_null()))
        return all_resources(host);
    ResourceWindow window;
    window.limit = k_default_resource_limit;
    if (limit_it != request.end()) {
        if (!limit_it->is_number_integer() || *limit_it < 1 || *limit_it > k_max_resource_limit)
            return fail(fmt::format("parameter \"limit\" must be a whole number from 1 to {}", k_max_resource_limit));
        window.limit = limit_it->get<size_t>();
    }
    if (cursor_it != request.end() && !cursor_it->is_null()) {
        // The assignment inside the test stores the parsed cursor. A cursor that does not parse
        // fails here.
        if (!cursor_it->is_string() || !(window.cursor = ResourceCursor::parse(cursor_it->get_ref<const std::string&>())))
            return fail("parameter \"cursor\" must be a next_cursor of an earlier page");
    }
    json resources;
    {
        // The window is in effect only while host.resources() runs. The braces end the scope right
        // after that call.
        RequestedResources scope(window);
        resources = host.resources();
    }
    if (!resources.is_array())
        return fail("the resources are no list");

    size_t start = 0;
    if (window.cursor) {
        std::optional<size_t> named;
        // seen counts matches only, so the loop finds the match whose order equals the cursor's
        // occurrence. For example, occurrence 1 picks the second resource with that type and id.
        for (size_t i = 0, seen = 0; i < resources.size() && !named; ++i)
            if (is_resource(resources[i], *window.cursor) && seen++ == window.cursor->occurrence)
                named = i;
        if (!named)
            return fail("the resource the cursor names is gone: start again without a cursor");
        // The page starts just after the named resource, because a cursor names the last entry of
        // the page before.
        start = *named + 1;
    }
    size_t end = start;
    // Each entry adds its serialized size plus one byte for a separator. The budget is checked
    // only after the first entry, so a page always holds at least one entry even if it alone
    // exceeds the budget, and paging keeps moving forward.
    for (size_t bytes = 0; end < resources.size() && end - start < window.limit; ++end) {
        bytes += resources[end].dump().size() + 1;
        if (end > start && bytes > k_resource_reply_bytes)
            break;
    }
    json next = nullptr;
    // The next cursor is null only when this page reaches the end of the list.
    if (end < resources.size())
        next = cursor_at(resources, end - 1).text();
    json page = json::array();
    for (size_t i = start; i < end; ++i)
        page.push_back(std::move(resources[i]));
    return json {{"resources", std::move(page)}, {"next_cursor", std::move(next)}};
}
Outcome op_frame(const json&, HostOps& host) { return frame_result(host.frame()); }

Outcome op_invoke(const json& request, HostOps& host)
{
    InvokeRequest invoke;
    auto action = required_string(request, "action");
    if (!action)
        return fail(action.error());
    if (action->empty())
        return fail("parameter \"action\" must not be empty");
    invoke.action = std::move(*action);
    // The effect class is a small number the caller repeats from the published action.
    if (auto it = request.find("class"); it != request.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 255)
            return fail("parameter \"class\" must be a number from 0 to 255");
        invoke.effect_class = int(it->get<int64_t>());
    }
    // A missing payload becomes null. A missing or null args becomes an empty object, so any other
    // non-object args value is refused.
    invoke.payload = request.value("payload", json());
    invoke.args = request.value("args", json::object());
    if (invoke.args.is_null())
        invoke.args = json::object();
    if (!invoke.args.is_object())
        return fail("parameter \"args\" must be an object");
    return host.invoke(invoke);
}

Outcome op_input(const json& request, HostOps& host)
{
    auto it = request.find("events");
    if (it == request.end())
        return fail("missing parameter \"events\"");
    auto events = parse_events(*it);
    if (!events)
        return fail(events.error());
    return frame_result(host.input(*events));
}

Outcome op_resize(const json& request, HostOps& host)
{
    // Both extents run from 1 to k_max_window_extent inclusive, and fractions are accepted before
    // the conversion to float.
    auto width = number_between(request, "width", 1, k_max_window_extent);
    if (!width)
        return fail(width.error());
    auto height = number_between(request, "height", 1, k_max_window_extent);
    if (!height)
        return fail(height.error());
    return frame_result(host.resize(float(*width), float(*height)));
}

Outcome op_screenshot(const json& request, HostOps& host)
{
    auto path = required_string(request, "path");
    if (!path)
        return fail(path.error());
    if (path->empty())
        return fail("parameter \"path\" must not be empty");
    auto written = host.screenshot(std::filesystem::path(*path));
    if (!written)
        return fail(written.error());
    return json(*written);
}

Outcome op_search(const json& request, HostOps& host)
{
    auto query = required_string(request, "query");
    if (!query)
        return fail(query.error());
    size_t limit = k_default_search_limit;
    if (auto it = request.find("limit"); it != request.end()) {
        if (!it->is_number_integer() || *it < 1 || *it > k_max_search_limit)
            return fail(fmt::format("parameter \"limit\" must be a whole number from 1 to {}", k_max_search_limit));
        limit = it->get<size_t>();
    }
    return host.search(*query, limit);
}

Outcome op_jobs(const json&, HostOps& host) { return host.jobs(); }

Outcome op_cancel(const json& request, HostOps& host)
{
    auto it = request.find("job");
    if (it == request.end())
        return fail("missing parameter \"job\"");
    // Only a non-negative integer passes, so negative, fractional and string ids are refused
    // before the host is asked.
    if (!it->is_number_unsigned())
        return fail("parameter \"job\" must be a job's id");
    if (auto cancelled = host.cancel_job(it->get<uint64_t>()); !cancelled)
        return fail(cancelled.error());
    return json{{"cancelled", true}};
}

// The subscription itself is the server's: it remembers the connection once this succeeds.
Outcome op_subscribe(const json& request, HostOps&)
{
    auto it = request.find("topics");
    if (it == request.end())
        return fail("missing parameter \"topics\"");
    if (!it->is_array() || it->empty())
        return fail("parameter \"topics\" must be a list of topics");
    // Only "requests" is accepted. A topic that is not a string is shown in its serialized form in
    // the error.
    for (const auto& topic : *it)
        if (topic != "requests")
            return fail(fmt::format("unknown topic {}", quote_for_error(topic.is_string() ? topic.get<std::string>() : topic.dump())));
    return json{{"subscribed", true}};
}

Outcome op_reply(const json& request, HostOps& host)
{
    auto seq = request.find("seq");
    if (seq == request.end())
        return fail("missing parameter \"seq\"");
    // Zero is refused, as are negative and fractional numbers. Any JSON value, null included, is
    // accepted as the reply itself.
    if (!seq->is_number_unsigned() || seq->get<uint64_t>() == 0)
        return fail("parameter \"seq\" must be a request's sequence number");
    auto reply = request.find("reply");
    if (reply == request.end())
        return fail("missing parameter \"reply\"");
    if (auto taken = host.reply(seq->get<uint64_t>(), *reply); !taken)
        return fail(taken.error());
    return json{{"accepted", true}};
}

Outcome op_quit(const json&, HostOps& host)
{
    host.quit();
    // quit succeeds with a null result.
    return json();
}

struct Op {
    std::string_view name;
    Outcome (*run)(const json& request, HostOps& host);
};

// The lookup is a linear scan by exact name. The count in the array type must match the number of
// entries.
constexpr std::array<Op, 15> k_ops{{
    {"ping", op_ping},
    {"snapshot", op_snapshot},
    {"a11y", op_a11y},
    {"resources", op_resources},
    {"invoke", op_invoke},
    {"input", op_input},
    {"frame", op_frame},
    {"resize", op_resize},
    {"screenshot", op_screenshot},
    {"search", op_search},
    {"jobs", op_jobs},
    {"cancel", op_cancel},
    {"quit", op_quit},
    {"subscribe", op_subscribe},
    {"reply", op_reply},
}};

Outcome run_op(const json& request, HostOps& host)
{
    // Each check below fails before any host call, so a malformed request has no effect.
    if (!request.is_object())
        return fail("a request must be a JSON object");
    auto op = request.find("op");
    if (op == request.end())
        return fail("missing \"op\"");
    if (!op->is_string())
        return fail("\"op\" must be a string");
    const auto& name = op->get_ref<const std::string&>();
    for (const Op& entry : k_ops) {
        if (entry.name == name)
            return entry.run(request, host);
    }
    return fail(fmt::format("unknown op {}", quote_for_error(name)));
}

}

json dispatch(const json& request, HostOps& host)
{
    json id;
    // The id is read only from an object, so a request that is not an object gets a null id.
    if (request.is_object())
        id = request.value("id", json());
    Outcome outcome;
    try {
        outcome = run_op(request, host);
    } catch (const std::exception& e) {
        outcome = fail(fmt::format("internal error: {}", e.what()));
    }
    if (!outcome)
        return error_reply(std::move(id), std::move(outcome.error()));
    // Only a successful outcome gets here, and that means the request is an object, so reading
    // "op" below is safe.
    json reply = ok_reply(std::move(id), std::move(*outcome));
    // A command that ran can still have failed at what it was asked; scripts see how it ended.
    if (request.value("op", json()) == "invoke") {
        // The status is attached only to invoke replies, and only when the invoke set one.
        if (auto status = host.invoke_status()) {
            reply["status"] = std::move(status->text);
            if (status->failed)
                reply["failed"] = true;
        }
    }
    return reply;
}

}
