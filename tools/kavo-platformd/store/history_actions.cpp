/*
 * Carries out history changes on a record and answers history attribute reads. Writes to the
 * control attribute resolve a conflict or restore a version. Writes to the checked-restore
 * attribute restore, undo or redo only while the caller's review still equals a freshly built one,
 * and store a JSON outcome under the intent id; a later read of the result attribute returns it.
 * Every change goes through append_version, which writes the backing file before adding the
 * version. Reads build JSON from the record on demand: the review, pages of versions newest first,
 * single versions and raw content.
 */
#include "store/history_actions.hpp"

#include "store/values.hpp"

#include "kavo_services/hex.hpp"
#include "kavo_services/unique_fd.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace kavo_platformd {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Request values longer than this are refused before they are parsed.
constexpr size_t k_request_bound = 1024;
// Versions per history page.
constexpr size_t k_page_versions = 8;
constexpr std::string_view k_preflight_prefix = "user.kavo.merge-preflight.";
constexpr std::string_view k_review_attr = "user.jux.history-review";
constexpr std::string_view k_result_prefix = "user.jux.history-result.";
constexpr std::string_view k_page_attr = "user.jux.history-page";
constexpr std::string_view k_version_prefix = "user.jux.history-version.";
constexpr std::string_view k_content_prefix = "user.jux.history-content.";
constexpr std::string_view k_strategies[] = {"KeepCurrent", "UseOther", "KeepBoth", "Merge"};

// Parses with exceptions off, so malformed text yields a discarded value instead of throwing.
// Gives nothing for a value that is too long, is not JSON or is not an object.
std::optional<json> parsed_object(std::string_view value)
{
    if (value.size() > k_request_bound)
        return std::nullopt;
    json parsed = json::parse(value, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A missing or non-string member reads as an empty string, which callers then reject as no UUID or
// as an unknown tag.
std::string string_member(const json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The versions no other version names as a parent, oldest first.
std::vector<std::string> heads(const Record& record)
{
    std::set<std::string> parents;
    for (const Version& v : record.versions)
        parents.insert(v.parents.begin(), v.parents.end());
    std::vector<std::string> out;
    for (const Version& v : record.versions)
        if (!parents.contains(v.id))
            out.push_back(v.id);
    return out;
}

const Version* version_named(const Record& record, std::string_view id)
{
    auto it = std::find_if(record.versions.begin(), record.versions.end(), [&](const Version& v) { return v.id == id; });
    return it == record.versions.end() ? nullptr : &*it;
}

// The content of the file as it stands, when it is what the version recorded.
std::optional<std::string> content_of(const Record& record, const Version& version, const HistoryContext& context)
{
    if (version.content)
        return version.content;
    // Without recorded content, the backing file is read only when its hash equals the version's.
    // That means the version must be the file's current content; an empty version hash never
    // qualifies.
    if (version.content_hash.empty() || version.content_hash != record.content_hash)
        return std::nullopt;
    kavo_services::UniqueFd fd(::openat(context.backing_fd, context.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    return bytes;
}

int write_backing(const HistoryContext& context, const std::string& content)
{
    // Truncates and rewrites the backing file, continuing after short writes until every byte is
    // out. Gives 0, or the errno of the open or write that failed.
    kavo_services::UniqueFd fd(::openat(context.backing_fd, context.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd)
        return errno;
    for (size_t done = 0; done < content.size();) {
        ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0)
            return errno;
        done += size_t(n);
    }
    return 0;
}

// Appends a version on top of `parents`, writes its content, and gives its id.
std::expected<std::string, int> append_version(Record& record, std::vector<std::string> parents, std::string provenance, std::string restored,
                                               const std::string& content, const HistoryContext& context)
{
    // The file is written first, so a failed write adds no version to the record.
    if (int error = write_backing(context, content))
        return std::unexpected(error);
    Version v;
    v.id = new_uuid();
    v.parents = std::move(parents);
    v.actor = context.self;
    v.timestamp_ms = now_ms();
    v.provenance = std::move(provenance);
    v.restored_version = std::move(restored);
    v.content_hash = sha256_hex(content);
    // The metadata hash covers only the record id and the new version id, joined by a newline.
    v.metadata_hash = sha256_hex(record.id + "\n" + v.id);
    // Content is kept whole here whatever its size, unlike recorded_content, which gives up past
    // its cap.
    v.content = content;
    // The record's hash now matches the new version, so content_of treats this version as the
    // file's current state.
    record.content_hash = v.content_hash;
    record.updated_at_ms = v.timestamp_ms;
    record.versions.push_back(std::move(v));
    return record.versions.back().id;
}

int resolve(Record& record, const json& operation, const HistoryContext& context)
{
    std::string conflict_id = string_member(operation, "conflict_id");
    std::string strategy = string_member(operation, "strategy");
    std::string version_id = string_member(operation, "version_id");
    // Both ids must parse as UUIDs and the strategy must be one of the four listed names; anything
    // else is EINVAL.
    if (!uuid_bytes(conflict_id) || !uuid_bytes(version_id) || std::find(std::begin(k_strategies), std::end(k_strategies), strategy) == std::end(k_strategies))
        return EINVAL;
    auto conflict = std::find_if(record.conflicts.begin(), record.conflicts.end(), [&](const Conflict& c) { return c.id == conflict_id; });
    if (conflict == record.conflicts.end())
        return ENOENT;
    if (conflict->resolution)
        return EALREADY;
    // The chosen version must be one of the conflict's own versions and still exist in the record.
    if (std::find(conflict->versions.begin(), conflict->versions.end(), version_id) == conflict->versions.end())
        return EINVAL;
    const Version* chosen = version_named(record, version_id);
    if (!chosen)
        return EINVAL;
    std::optional<std::string> content;
    // Merge needs a preflight marked safe, otherwise EBUSY, and starts from its merged content.
    // The other strategies read the chosen version's content.
    if (strategy == "Merge") {
        if (!conflict->preflight || !conflict->preflight->safe)
            return EBUSY;
        content = conflict->preflight->merged_content;
    }
    if (!content)
        content = content_of(record, *chosen, context);
    if (!content)
        return ENODATA;
    // The resolution joins every head.
    auto made = append_version(record, heads(record), "ConflictResolution", {}, *content, context);
    if (!made)
        return made.error();
    // The resolution stores the new version's id as its result; from then on, resolving the same
    // conflict again is EALREADY.
    conflict->resolution = Resolution{strategy, *made, context.self, now_ms()};
    return 0;
}

int restore(Record& record, const std::string& version_id, const HistoryContext& context)
{
    const Version* chosen = version_named(record, version_id);
    if (!chosen)
        return ENOENT;
    // A version with no recorded content that is not the file's current content cannot be
    // restored: ENODATA.
    auto content = content_of(record, *chosen, context);
    if (!content)
        return ENODATA;
    // A restore continues the current version, whatever else is open.
    auto made = append_version(record, {record.versions.back().id}, "Restore", version_id, *content, context);
    return made ? 0 : made.error();
}

ordered_json review_of(const Record& record, const HistoryContext& context)
{
    // A checked restore must send back exactly this object. A new head, another workspace or
    // another mount lifetime therefore makes that restore EBUSY.
    return {{"schema_version", 1}, {"workspace_id", context.workspace_id}, {"mount_lifetime", context.mount_lifetime},
            {"record_id", record.id}, {"frontier", heads(record)}};
}

// Same fields as the review without schema_version, attached to every read answer.
ordered_json scope_of(const Record& record, const HistoryContext& context)
{
    return {{"workspace_id", context.workspace_id}, {"mount_lifetime", context.mount_lifetime}, {"record_id", record.id},
            {"frontier", heads(record)}};
}

ordered_json version_value(const Version& v, const std::string& record_id)
{
    ordered_json provenance{{"kind", v.provenance}};
    if (v.provenance == "Restore")
        provenance["version_id"] = v.restored_version;
    ordered_json out{{"id", v.id}, {"record_id", record_id}, {"parents", v.parents}, {"actor", {{"person", v.actor.person}, {"device", v.actor.device}}},
                     {"timestamp_ms", v.timestamp_ms}};
    // A version without a hash shows content_hash as null instead of leaving the key out.
    out["content_hash"] = v.content_hash.empty() ? ordered_json(nullptr) : ordered_json(v.content_hash);
    out["metadata_hash"] = v.metadata_hash;
    out["provenance"] = std::move(provenance);
    return out;
}

// Wraps a read result, which is either {"Ok": ...} or {"Err": ...}.
std::string read_response(ordered_json result) { return ordered_json{{"schema_version", 1}, {"result", std::move(result)}}.dump(); }

std::string page_value(const Record& record, std::optional<std::string_view> after, const HistoryContext& context)
{
    // Newest first; a cursor names the last version of the page before.
    size_t start = 0;
    size_t count = record.versions.size();
    // Example with 20 versions: a cursor at reverse position 7 gives start 8, so the page shows
    // positions 8 to 15 and end is 16. next_after then names versions[20 - 16] = versions[4], the
    // last one shown. A cursor no longer in the record is Stale.
    if (after) {
        auto it = std::find_if(record.versions.rbegin(), record.versions.rend(), [&](const Version& v) { return v.id == *after; });
        if (it == record.versions.rend())
            return read_response({{"Err", "Stale"}});
        start = size_t(it - record.versions.rbegin()) + 1;
    }
    ordered_json versions = ordered_json::array();
    size_t end = std::min(count, start + k_page_versions);
    for (size_t i = start; i < end; ++i)
        versions.push_back(version_value(record.versions[count - 1 - i], record.id));
    ordered_json page{{"kind", "Page"}, {"scope", scope_of(record, context)}, {"versions", std::move(versions)}, {"total_versions", count},
                      {"heads", heads(record)}, {"current_revision", count}};
    page["next_after"] = end < count ? ordered_json(record.versions[count - end].id) : ordered_json(nullptr);
    return read_response({{"Ok", std::move(page)}});
}

std::string outcome_text(ordered_json outcome) { return ordered_json{{"schema_version", 1}, {"outcome", std::move(outcome)}}.dump(); }

}

std::optional<std::string> recorded_content(int backing_fd, const std::string& path)
{
    // What a historical read may return at most; larger content stays with its hash only, so the
    // store document does not grow with every large file.
    constexpr size_t k_recorded_max = 49152;
    kavo_services::UniqueFd fd(::openat(backing_fd, path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    // Reading stops as soon as the total passes the cap, so a large file is never read in full. An
    // unopenable file also gives nothing.
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, size_t(n));
        if (bytes.size() > k_recorded_max)
            return std::nullopt;
    }
    return bytes;
}

bool is_history_control_name(std::string_view name) { return name == k_history_control_attr || name == k_history_restore_attr; }

int history_control(Record& record, std::string_view value, const HistoryContext& context)
{
    // A folder has no content to resolve or restore.
    if (record.is_folder)
        return EISDIR;
    auto request = parsed_object(value);
    // The value must look like {"schema_version":1,"operation":{...}}. The operation's own
    // "operation" member chooses resolve_conflict or restore.
    if (!request || request->value("schema_version", 0) != 1 || !request->contains("operation") || !(*request)["operation"].is_object())
        return EINVAL;
    const json& operation = (*request)["operation"];
    std::string tag = string_member(operation, "operation");
    if (tag == "resolve_conflict")
        return resolve(record, operation, context);
    if (tag == "restore") {
        std::string version_id = string_member(operation, "version_id");
        return uuid_bytes(version_id) ? restore(record, version_id, context) : EINVAL;
    }
    return EINVAL;
}

int history_restore(Record& record, std::string_view value, const HistoryContext& context)
{
    auto request = parsed_object(value);
    std::string intent = request ? string_member(*request, "intent_id") : std::string();
    // Queued history_faults entries are consumed one per request, oldest first. This happens
    // before any other check, even for a folder or a value that does not parse.
    if (!record.history_faults.empty()) {
        int fault = record.history_faults.front();
        record.history_faults.erase(record.history_faults.begin());
        // The kernel's FUSE layer turns EAGAIN from setxattr into EOPNOTSUPP, so writes still
        // pending are said the other way the platform has: as the intent's outcome.
        if (fault != EAGAIN)
            return fault;
        if (!uuid_bytes(intent))
            return EINVAL;
        record.history_results[intent] = outcome_text({{"outcome", "pending_writes"}});
        return 0;
    }
    if (record.is_folder)
        return EISDIR;
    if (!request || request->value("schema_version", 0) != 1)
        return EINVAL;
    const json& review = request->value("review", json::object());
    const json& operation = request->value("operation", json::object());
    if (!uuid_bytes(intent) || !review.is_object() || !operation.is_object())
        return EINVAL;
    // An intent id is used once. Any stored outcome, pending_writes and unchanged included, makes
    // a repeat EALREADY.
    if (record.history_results.contains(intent))
        return EALREADY;
    // The caller's review must equal one built now, so any change to the frontier since the review
    // attribute was read makes this EBUSY.
    if (review != json(review_of(record, context)))
        return EBUSY;
    std::string tag = string_member(operation, "operation");
    std::string target;
    std::optional<std::string> compensates;
    // The version count before this change; an undo later maps it back to versions[prior_revision
    // - 1], the version current at that time.
    uint64_t prior_revision = record.versions.size();
    if (tag == "restore") {
        target = string_member(operation, "version_id");
    } else if (tag == "undo" || tag == "redo") {
        // Undo brings back the version that was current before the restore; redo, the version
        // the undone restore had brought back.
        std::string earlier = string_member(operation, tag == "undo" ? "restore_intent" : "undo_intent");
        auto held = record.history_results.find(earlier);
        if (held == record.history_results.end())
            return ENOENT;
        json receipt = json::parse(held->second, nullptr, false).value("/outcome/receipt"_json_pointer, json());
        if (!receipt.is_object())
            return EINVAL;
        // Example: a restore done with 5 versions recorded prior_revision 5, so undoing it targets
        // versions[4]. A revision of 0, or one above the present count, is EINVAL.
        uint64_t revision = receipt.value("prior_revision", uint64_t(0));
        if (tag == "undo" && (revision == 0 || revision > record.versions.size()))
            return EINVAL;
        target = tag == "undo" ? record.versions[revision - 1].id : receipt.value("selected_version", std::string());
        compensates = earlier;
    } else {
        return EINVAL;
    }
    if (!version_named(record, target))
        return ENOENT;
    // Restoring the version that is already current appends nothing and records "unchanged".
    if (target == record.versions.back().id) {
        record.history_results[intent] = outcome_text({{"outcome", "unchanged"}});
        return 0;
    }
    // A failed restore returns before any outcome is stored, so the intent id stays free for a
    // retry.
    if (int error = restore(record, target, context))
        return error;
    // Example: with 5 versions before, the restore appends one, so prior_revision is 5 and
    // restored_revision is 6.
    ordered_json receipt{{"schema_version", 1},
                         {"intent_id", intent},
                         {"workspace_id", context.workspace_id},
                         {"mount_lifetime", context.mount_lifetime},
                         {"record_id", record.id},
                         {"selected_version", target},
                         {"prior_revision", prior_revision},
                         {"prior_reference", {{"observed_revision", prior_revision}, {"legacy_content_representative", nullptr}}},
                         {"restored_revision", record.versions.size()}};
    // For undo and redo, names the earlier intent being reversed; null for a plain restore.
    receipt["compensates"] = compensates ? ordered_json(*compensates) : ordered_json(nullptr);
    record.history_results[intent] = outcome_text({{"outcome", "applied"}, {"receipt", std::move(receipt)}});
    return 0;
}

std::optional<std::expected<std::string, int>> history_value(std::string_view name, const Record& record, const HistoryContext& context)
{
    using Value = std::expected<std::string, int>;
    // Preflight names are answered for folders too, ahead of the folder check below. A conflict
    // without a preflight gives ENODATA.
    if (name.starts_with(k_preflight_prefix)) {
        std::string_view id = name.substr(k_preflight_prefix.size());
        for (const Conflict& c : record.conflicts)
            if (c.id == id && c.preflight)
                return Value(ordered_json{{"schema_version", 1}, {"conflict_id", c.id}, {"safe", c.preflight->safe},
                                          {"explanation", c.preflight->explanation}, {"diff_summary", c.preflight->diff_summary}}
                                 .dump());
        return Value(std::unexpected(ENODATA));
    }
    // Every other user.jux. history name gives a folder ENODATA.
    if (name.starts_with("user.jux.") && record.is_folder)
        return Value(std::unexpected(ENODATA));
    if (name == k_review_attr)
        return Value(ordered_json{{"intent_id", new_uuid()}, {"review", review_of(record, context)}}.dump());
    if (name.starts_with(k_result_prefix)) {
        auto held = record.history_results.find(std::string(name.substr(k_result_prefix.size())));
        if (held == record.history_results.end())
            return Value(std::unexpected(ENODATA));
        return Value(held->second);
    }
    if (name == k_page_attr)
        return Value(page_value(record, std::nullopt, context));
    // A name of the form history-page.<id> reads the page after that cursor; the bare name reads
    // the first page.
    if (name.starts_with(k_page_attr) && name.substr(k_page_attr.size()).starts_with('.'))
        return Value(page_value(record, name.substr(k_page_attr.size() + 1), context));
    bool version_read = name.starts_with(k_version_prefix);
    if (version_read || name.starts_with(k_content_prefix)) {
        std::string_view id = name.substr(version_read ? k_version_prefix.size() : k_content_prefix.size());
        const Version* v = version_named(record, id);
        if (!v)
            return version_read ? Value(read_response({{"Err", "MissingVersion"}})) : Value(std::unexpected(ENODATA));
        if (version_read)
            return Value(read_response({{"Ok", {{"kind", "Version"}, {"scope", scope_of(record, context)}, {"version", version_value(*v, record.id)}}}}));
        auto content = content_of(record, *v, context);
        if (!content)
            return Value(std::unexpected(ENODATA));
        return Value(std::move(*content));
    }
    // The name is not one of the history attributes.
    return std::nullopt;
}

}
