/*
 * Builds the values of a record's projected attributes. published_names lists the names a record
 * carries, and projection_value builds each value on demand from the record and a
 * ProjectionContext. JSON values are dumped compactly, and the larger ones are shrunk to fit a
 * byte bound: availability by halving the error text, share by dropping grants from the end,
 * history by dropping the oldest conflicts or versions. Both functions apply the same folder,
 * media, grant, version and thumbnail conditions.
 */
#include "store/projections.hpp"

#include "store/record_names.hpp"
#include "store/values.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace kavo_platformd {

using nlohmann::ordered_json;

namespace {

std::string compact(const ordered_json& value)
{
    // Indent -1 means no whitespace at all; ensure_ascii false keeps UTF-8 as it is, and replace
    // substitutes U+FFFD for invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

ordered_json actor_json(const Actor& actor)
{
    return {{"person", actor.person}, {"device", actor.device}};
}

std::string sync_text(const Record& record)
{
    // A queued or downloading transfer reads as "downloading" whatever the residency. Otherwise a
    // resident record is "local" and any other is "projected".
    if (record.transfer && (record.transfer->phase == Phase::Queued || record.transfer->phase == Phase::Downloading))
        return "downloading";
    return record.residency == Residency::Resident ? "local" : "projected";
}

ordered_json residency_json(const Record& record, uint64_t size)
{
    switch (record.residency) {
    case Residency::NotResident:
        return {{"state", "not_resident"}};
    case Residency::Partial:
        return {{"state", "partial"}, {"resident_bytes", record.resident_bytes}};
    case Residency::Resident:
        break;
    }
    // A resident folder reports 0 bytes; a resident file reports the context's size.
    return {{"state", "resident"}, {"bytes", record.is_folder ? 0 : size}};
}

ordered_json transfer_json(const Transfer& transfer, size_t max_error_bytes)
{
    ordered_json out{{"phase", name_of(transfer.phase, k_phase_names)},
                     {"progress",
                      {{"completed_bytes", std::min(transfer.completed_bytes, transfer.total_bytes)},
                       {"total_bytes", transfer.total_bytes}}}};
    bool truncated = false;
    if (transfer.last_error) {
        // The error is cut to at most max_error_bytes, and error_truncated reports whether
        // anything was cut.
        std::string_view shown = utf8_prefix_bytes(*transfer.last_error, max_error_bytes);
        truncated = shown.size() < transfer.last_error->size();
        out["last_error"] = shown;
        out["last_error_at_ms"] = transfer.last_error_at_ms.value_or(0);
    }
    out["error_truncated"] = truncated;
    return out;
}

std::string availability(const Record& record, const ProjectionContext& context)
{
    ordered_json out{{"schema_version", 1}, {"record_id", record.id}};
    if (!record.versions.empty())
        out["current_version"] = record.versions.back().id;
    out["residency"] = residency_json(record, context.size);
    out["policy"] = name_of(context.policy, k_policy_names);
    out["policy_inherited"] = context.policy_inherited;
    if (record.replicas.known)
        out["replicas"] = {{"state", "known"}, {"durable", record.replicas.durable}, {"reachable", record.replicas.reachable}};
    else
        out["replicas"] = {{"state", "unknown"}};
    ordered_json freshness{{"metadata_observed_at_ms", record.updated_at_ms}};
    if (record.verified_at_ms)
        freshness["local_verified_at_ms"] = *record.verified_at_ms;
    if (record.replicas.observed_at_ms)
        freshness["replicas_observed_at_ms"] = *record.replicas.observed_at_ms;
    out["freshness"] = std::move(freshness);
    // The error is the only text of unbounded length, and escaping can make it six times longer
    // in JSON: cut it shorter until the whole value fits.
    for (size_t max_error_bytes = k_max_error_bytes;; max_error_bytes /= 2) {
        if (record.transfer)
            out["transfer"] = transfer_json(*record.transfer, max_error_bytes);
        std::string value = compact(out);
        // Each pass halves the error limit. Once it reaches 0, the value is returned even if it is
        // still over the bound.
        if (value.size() <= k_availability_bound || max_error_bytes == 0)
            return value;
    }
}

std::optional<std::string> metadata(const Record& record)
{
    if (record.is_folder || !record.media)
        return std::nullopt;
    const Media& m = *record.media;
    ordered_json properties{{"schema_version", 1}};
    // Media fields go in only when set, so absent properties are left out rather than written as
    // null.
    auto put = [&](const char* key, const auto& value) {
        if (value)
            properties[key] = *value;
    };
    put("image_width", m.image_width);
    put("image_height", m.image_height);
    put("duration_ms", m.duration_ms);
    put("page_count", m.page_count);
    put("codec", m.codec);
    put("container", m.container);
    return compact({{"schema_version", 1}, {"record_id", record.id}, {"properties", std::move(properties)}});
}

ordered_json grant_json(const Grant& grant, uint64_t now)
{
    // A grant counts as expired from its expiry time itself: expires_at_ms equal to now is already
    // expired.
    bool expired = grant.expires_at_ms && *grant.expires_at_ms <= now;
    bool exhausted = grant.max_redemptions && grant.redemptions >= *grant.max_redemptions;
    // Revoked outranks expired, which outranks exhausted. For example, a revoked grant past its
    // expiry shows "revoked" while expired is still true.
    const char* status = grant.revoked ? "revoked" : expired ? "expired" : exhausted ? "exhausted" : "active";
    // An empty person key marks a bearer link.
    ordered_json subject = grant.person_key.empty() ? ordered_json{{"kind", "bearer_link"}}
                                                    : ordered_json{{"kind", "person"}, {"person", grant.person_key}};
    ordered_json out{{"grant_id", grant.id}, {"subject", std::move(subject)}, {"permission", grant.permission}};
    if (grant.expires_at_ms)
        out["expires_at_ms"] = *grant.expires_at_ms;
    out["revoked"] = grant.revoked;
    out["expired"] = expired;
    out["used"] = grant.redemptions > 0;
    out["exhausted"] = exhausted;
    out["status"] = status;
    out["redemptions"] = grant.redemptions;
    if (grant.max_redemptions)
        out["max_redemptions"] = *grant.max_redemptions;
    return out;
}

std::optional<std::string> share(const Record& record, uint64_t now)
{
    if (record.grants.empty())
        return std::nullopt;
    ordered_json grants = ordered_json::array();
    // Only the first k_max_share_grants grants are considered, in the record's order.
    for (size_t i = 0; i < std::min(record.grants.size(), k_max_share_grants); ++i)
        grants.push_back(grant_json(record.grants[i], now));
    ordered_json out{{"schema_version", 1}, {"record_id", record.id}, {"observed_at_ms", now}, {"grants", grants}};
    std::string value = compact(out);
    // Grants are small, but a bound is a bound: drop the last ones until the value fits.
    while (value.size() > k_share_bound && !out["grants"].empty()) {
        out["grants"].erase(out["grants"].size() - 1);
        value = compact(out);
    }
    return value;
}

ordered_json version_json(const Version& version, const std::string& record_id)
{
    ordered_json provenance{{"kind", version.provenance}};
    if (version.provenance == "Restore")
        provenance["version_id"] = version.restored_version;
    ordered_json out{{"id", version.id},
                     {"record_id", record_id},
                     {"parents", version.parents},
                     {"actor", actor_json(version.actor)},
                     {"timestamp_ms", version.timestamp_ms}};
    // Here an empty hash leaves the key out, where version_value in the history reads writes null.
    if (!version.content_hash.empty())
        out["content_hash"] = version.content_hash;
    out["metadata_hash"] = version.metadata_hash;
    out["provenance"] = std::move(provenance);
    return out;
}

ordered_json conflict_json(const Conflict& conflict, const std::string& record_id)
{
    ordered_json out{{"id", conflict.id},
                     {"record_id", record_id},
                     {"versions", conflict.versions},
                     {"status", conflict.resolution ? "Resolved" : "Open"}};
    if (const auto& r = conflict.resolution) {
        out["resolution"] = {{"strategy", r->strategy},
                             {"result", r->result},
                             {"actor", actor_json(r->actor)},
                             {"timestamp_ms", r->timestamp_ms}};
    }
    return out;
}

// The versions no other version names as a parent, the newest last.
std::vector<std::string> heads_of(const std::vector<Version>& versions)
{
    std::set<std::string> parents;
    for (const Version& version : versions)
        parents.insert(version.parents.begin(), version.parents.end());
    std::vector<std::string> heads;
    for (const Version& version : versions) {
        if (!parents.contains(version.id))
            heads.push_back(version.id);
    }
    // Past k_max_history_heads, the oldest heads are dropped and the newest kept.
    if (heads.size() > k_max_history_heads)
        heads.erase(heads.begin(), heads.end() - k_max_history_heads);
    return heads;
}

std::optional<std::string> history(const Record& record)
{
    if (record.versions.empty())
        return std::nullopt;
    // The newest versions and conflicts are the ones a reader wants; older ones are left out
    // and the truncation is said.
    size_t first_version = record.versions.size() - std::min(record.versions.size(), k_max_history_versions);
    size_t first_conflict = record.conflicts.size() - std::min(record.conflicts.size(), k_max_history_conflicts);
    for (;;) {
        ordered_json versions = ordered_json::array();
        for (size_t i = first_version; i < record.versions.size(); ++i)
            versions.push_back(version_json(record.versions[i], record.id));
        ordered_json conflicts = ordered_json::array();
        for (size_t i = first_conflict; i < record.conflicts.size(); ++i)
            conflicts.push_back(conflict_json(record.conflicts[i], record.id));
        std::string value = compact({{"schema_version", 1},
                                     {"record_id", record.id},
                                     {"total_versions", record.versions.size()},
                                     {"versions_truncated", first_version > 0},
                                     {"heads", heads_of(record.versions)},
                                     {"versions", std::move(versions)},
                                     {"conflicts_truncated", first_conflict > 0},
                                     {"conflicts", std::move(conflicts)}});
        if (value.size() <= k_history_bound)
            return value;
        // Long display texts can push twelve versions over the bound; give up the oldest
        // conflict or version, whichever list is longer, until it fits.
        size_t shown_conflicts = record.conflicts.size() - first_conflict;
        size_t shown_versions = record.versions.size() - first_version;
        // Ties drop a conflict first. For example, 3 conflicts and 3 versions shown loses a
        // conflict. With no conflicts and one version left still too large, there is no value at
        // all; total_versions always gives the full count.
        if (shown_conflicts > 0 && shown_conflicts >= shown_versions)
            ++first_conflict;
        else if (shown_versions > 1)
            ++first_version;
        else
            return std::nullopt;
    }
}

}

std::vector<std::string_view> published_names(const Record& record)
{
    // Every record carries its id and availability; files also carry content hash and sync state.
    std::vector<std::string_view> names{k_record_id_attr};
    if (!record.is_folder)
        names.insert(names.end(), {k_content_hash_attr, k_sync_attr});
    names.push_back(k_availability_attr);
    if (!record.is_folder && record.media)
        names.push_back(k_metadata_attr);
    if (!record.grants.empty())
        names.push_back(k_share_attr);
    if (!record.versions.empty())
        names.push_back(k_history_attr);
    if (!record.is_folder && !record.thumb.empty())
        names.push_back(k_thumb_attr);
    return names;
}

std::optional<std::string> projection_value(std::string_view name, const Record& record, const ProjectionContext& context)
{
    if (name == k_record_id_attr) {
        auto bytes = uuid_bytes(record.id);
        // The id is published as its 16 raw UUID bytes, not as text. An id that does not parse
        // gives no value.
        return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
    }
    if (name == k_content_hash_attr)
        return record.is_folder || !is_hex_of(record.content_hash, 32) ? std::nullopt : from_hex(record.content_hash);
    if (name == k_sync_attr)
        return record.is_folder ? std::nullopt : std::optional(sync_text(record));
    if (name == k_availability_attr)
        return availability(record, context);
    if (name == k_metadata_attr)
        return metadata(record);
    // Share status is judged against the context's now_ms, so a grant can turn expired between
    // reads without the record changing.
    if (name == k_share_attr)
        return share(record, context.now_ms);
    if (name == k_history_attr)
        return history(record);
    if (name == k_thumb_attr && !record.is_folder && !record.thumb.empty())
        return record.thumb;
    // Any other name gives no value.
    return std::nullopt;
}

}
