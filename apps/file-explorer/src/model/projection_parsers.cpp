/*
 * Turns the raw values of extended attributes into projection records. Each JSON parser bounds the
 * size, parses a root object and reads its members through a JsonFields that collects failures; it
 * then checks the rules that span members and gives nullopt if anything failed. Enumerations are
 * looked up by exact name in fixed tables. Nested objects are read by helpers that return nullopt,
 * and the outer JsonFields takes that over as its own failure through require. Values that are not
 * JSON get only checks of size and form.
 */
#include "model/projection_parsers.hpp"

#include "kavo_collab/json_fields.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace files::collab {

using kavo_collab::JsonDocument;
using kavo_collab::JsonFields;
using kavo_collab::JsonRef;

namespace {

// Every JSON parser reads all members first and then rejects any schema_version other than this
// one.
constexpr uint16_t k_schema_version = 1;

// The JSON document of a value within its bound, or nothing; the fields of its root object.
std::optional<JsonDocument> bounded_document(std::string_view value, size_t bound)
{
    // Checked before parsing, so an over-long value costs no parse at all.
    if (value.size() > bound)
        return std::nullopt;
    auto parsed = kavo_collab::parse_json(value);
    // A parse error and a root that is an array or a scalar both give nothing.
    if (!parsed || !parsed->root().is_object())
        return std::nullopt;
    return parsed;
}

// The enumerator whose name the text is, or nothing.
template<typename E, size_t N>
std::optional<E> named(std::string_view name, const std::array<std::pair<std::string_view, E>, N>& names)
{
    // A linear search over a few names. The comparison is exact and case-sensitive, so "edit"
    // matches no permission, only "Edit".
    for (const auto& [n, e] : names)
        if (n == name)
            return e;
    return std::nullopt;
}

// The names must match the stored text exactly: these and the permissions are capitalised, while
// the phases, policies and statuses are lower case.
constexpr std::array<std::pair<std::string_view, ProvenanceKind>, 7> k_provenance{{
    {"Create", ProvenanceKind::Create},
    {"Edit", ProvenanceKind::Edit},
    {"Rename", ProvenanceKind::Rename},
    {"Move", ProvenanceKind::Move},
    {"Delete", ProvenanceKind::Delete},
    {"Restore", ProvenanceKind::Restore},
    {"ConflictResolution", ProvenanceKind::ConflictResolution},
}};

constexpr std::array<std::pair<std::string_view, TransferPhase>, 5> k_phases{{
    {"idle", TransferPhase::Idle},
    {"queued", TransferPhase::Queued},
    {"downloading", TransferPhase::Downloading},
    {"uploading", TransferPhase::Uploading},
    {"verifying", TransferPhase::Verifying},
}};

constexpr std::array<std::pair<std::string_view, StoragePolicy>, 2> k_policies{{
    {"automatic", StoragePolicy::Automatic},
    {"pinned", StoragePolicy::Pinned},
}};

constexpr std::array<std::pair<std::string_view, SharePermission>, 2> k_permissions{{
    {"View", SharePermission::View},
    {"Edit", SharePermission::Edit},
}};

constexpr std::array<std::pair<std::string_view, GrantStatus>, 4> k_grant_statuses{{
    {"active", GrantStatus::Active},
    {"expired", GrantStatus::Expired},
    {"revoked", GrantStatus::Revoked},
    {"exhausted", GrantStatus::Exhausted},
}};

// Reads an enumeration member: fails the object when it is missing or not one of the names.
template<typename E, size_t N>
E enum_member(JsonFields& f, std::string_view key, const std::array<std::pair<std::string_view, E>, N>& names)
{
    auto value = named(f.text(key), names);
    f.require(value.has_value());
    // The first enumerator is only a placeholder. The object has already failed, so every caller
    // here checks ok() and discards the result.
    return value.value_or(names.front().second);
}

// The provenance is tagged by "kind"; a variant without a payload may also be a plain string.
std::optional<FileProvenance> provenance_from(JsonRef value)
{
    if (value.is_string()) {
        auto kind = named(value.string(), k_provenance);
        // A bare string carries no payload, and Restore needs a version_id. So "Restore" as a
        // string is refused, while "Edit" gives Edit with no version.
        if (!kind || *kind == ProvenanceKind::Restore)
            return std::nullopt;
        return FileProvenance{*kind, std::nullopt};
    }
    JsonFields f(value);
    FileProvenance p;
    p.kind = enum_member(f, "kind", k_provenance);
    // Only Restore reads version_id; for any other kind, a version_id member is left unread.
    if (p.kind == ProvenanceKind::Restore)
        p.version_id = f.uuid("version_id");
    if (!f.ok())
        return std::nullopt;
    return p;
}

}

// Reads every member into v and checks f.ok() once at the end, so a failure in any member, nested
// object or provenance gives nothing.
std::optional<HistoryVersion> history_version_from_json(JsonRef value)
{
    JsonFields f(value);
    HistoryVersion v;
    v.id = f.uuid("id");
    v.record_id = f.uuid("record_id");
    v.parents = f.uuids("parents", k_version_max_parents);
    if (auto actor = f.object("actor")) {
        // The actor has its own JsonFields, and require folds its failure into the version's.
        JsonFields a(*actor);
        v.actor.person = a.text("person");
        v.actor.device = a.text("device");
        f.require(a.ok());
    }
    v.timestamp_ms = f.u64("timestamp_ms");
    // content_hash may be absent, but metadata_hash may not; both are 32 bytes when present.
    v.content_hash = f.opt_hex_bytes<32>("content_hash");
    v.metadata_hash = f.hex_bytes<32>("metadata_hash");
    // Provenance may be a string or an object, so it is fetched as any value and handed to
    // provenance_from.
    if (auto provenance = f.any("provenance")) {
        auto p = provenance_from(*provenance);
        f.require(p.has_value());
        v.provenance = p.value_or(FileProvenance{});
    }
    if (!f.ok())
        return std::nullopt;
    return v;
}

namespace {

std::optional<ProjectedTransfer> transfer_from(JsonRef value)
{
    JsonFields f(value);
    ProjectedTransfer t;
    t.phase = enum_member(f, "phase", k_phases);
    if (auto progress = f.object("progress")) {
        JsonFields p(*progress);
        t.progress.completed_bytes = p.u64("completed_bytes");
        t.progress.total_bytes = p.u64("total_bytes");
        f.require(p.ok());
    }
    // last_error and last_error_at_ms are read independently; the rule that they come together is
    // checked in parse_availability.
    t.last_error = f.opt_text("last_error");
    t.last_error_at_ms = f.opt_u64("last_error_at_ms");
    t.error_truncated = f.boolean("error_truncated");
    if (!f.ok())
        return std::nullopt;
    return t;
}

std::optional<Residency> residency_from(JsonRef value)
{
    JsonFields f(value);
    Residency r;
    std::string state = f.text("state");
    // Only the member that belongs to the state is read: resident_bytes for partial and bytes for
    // resident. Any other state fails the object.
    if (state == "not_resident") {
        r.state = Residency::State::NotResident;
    } else if (state == "partial") {
        r.state = Residency::State::Partial;
        r.resident_bytes = f.u64("resident_bytes");
    } else if (state == "resident") {
        r.state = Residency::State::Resident;
        r.bytes = f.u64("bytes");
    } else {
        f.fail();
    }
    if (!f.ok())
        return std::nullopt;
    return r;
}

std::optional<ReplicaEvidence> replicas_from(JsonRef value)
{
    JsonFields f(value);
    ReplicaEvidence r;
    std::string state = f.text("state");
    // "unknown" leaves known false and the counts at their defaults; any state other than known or
    // unknown fails.
    if (state == "known") {
        r.known = true;
        r.durable = f.u32("durable");
        r.reachable = f.u32("reachable");
    } else if (state != "unknown") {
        f.fail();
    }
    if (!f.ok())
        return std::nullopt;
    return r;
}

std::optional<ShareGrantProjection> grant_from(JsonRef value)
{
    JsonFields f(value);
    ShareGrantProjection g;
    g.grant_id = f.uuid("grant_id");
    if (auto subject = f.object("subject")) {
        JsonFields s(*subject);
        std::string kind = s.text("kind");
        // A person subject carries a 32-byte key and a bearer link carries none; any other kind
        // fails the subject, and so the grant.
        if (kind == "person")
            g.subject.person = s.hex_bytes<32>("person");
        else if (kind != "bearer_link")
            s.fail();
        f.require(s.ok());
    }
    g.permission = enum_member(f, "permission", k_permissions);
    g.expires_at_ms = f.opt_u64("expires_at_ms");
    // The flags and status are read independently; nothing here ties status to revoked, expired or
    // exhausted.
    g.revoked = f.boolean("revoked");
    g.expired = f.boolean("expired");
    g.used = f.boolean("used");
    g.exhausted = f.boolean("exhausted");
    g.status = enum_member(f, "status", k_grant_statuses);
    g.redemptions = f.u32("redemptions");
    g.max_redemptions = f.opt_u32("max_redemptions");
    if (!f.ok())
        return std::nullopt;
    return g;
}

// Reads every item of an array member with `item_from`, at most `limit` of them; fails the object
// when the member is missing, too long, or one item fails.
template<typename T, typename ItemFrom>
std::vector<T> list_member(JsonFields& f, std::string_view key, size_t limit, ItemFrom item_from)
{
    std::vector<T> out;
    auto list = f.array(key);
    // require returns its condition, so a list over the limit returns empty here and the object
    // has already failed.
    if (!list || !f.require(list->size() <= limit))
        return out;
    // Reserved only after the limit check, so at most limit elements are reserved.
    out.reserve(list->size());
    for (JsonRef item : list->items()) {
        std::optional<T> parsed = item_from(item);
        // One bad item empties the whole list and fails the object.
        if (!f.require(parsed.has_value()))
            return {};
        out.push_back(std::move(*parsed));
    }
    return out;
}

bool is_unicode_space(std::string_view s, size_t at, size_t& length)
{
    auto c = static_cast<unsigned char>(s[at]);
    // '\t' through '\r' covers tab, newline, vertical tab, form feed and carriage return.
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        length = 1;
        return true;
    }
    // The White_Space code points beyond ASCII, in their UTF-8 form.
    static constexpr std::string_view k_spaces[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    };
    for (std::string_view space : k_spaces) {
        // Each listed space begins with a lead byte, so in valid UTF-8 a match can begin only at
        // the start of a code point.
        if (s.substr(at).starts_with(space)) {
            length = space.size();
            return true;
        }
    }
    return false;
}

std::string_view trim_unicode_space(std::string_view s)
{
    size_t length = 0;
    while (!s.empty() && is_unicode_space(s, 0, length))
        s.remove_prefix(length);
    // From the end: try each code point start.
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        // Every space here is one to three bytes long, so one that ends the text starts 1, 2 or 3
        // bytes from the end. A two-byte no-break space at the end is found at back 2.
        for (size_t back = 1; back <= std::min<size_t>(3, s.size()); ++back) {
            size_t at = s.size() - back;
            // A one-byte space that starts two bytes from the end does not end the text. Without
            // this check, removing back bytes would also cut the byte after it.
            if (is_unicode_space(s, at, length) && at + length == s.size()) {
                s.remove_suffix(back);
                trimmed = true;
                break;
            }
        }
    }
    return s;
}

}

// Counts conflicts by their status alone.
size_t HistoryProjection::open_conflicts() const
{
    return size_t(std::count_if(conflicts.begin(), conflicts.end(),
                                [](const auto& c) { return c.status == kavo_collab::ConflictStatus::Open; }));
}

// Counts by the status member as given, not by the revoked, expired or exhausted flags.
size_t ShareProjection::active_grants() const
{
    return size_t(std::count_if(grants.begin(), grants.end(), [](const auto& g) { return g.status == GrantStatus::Active; }));
}

std::optional<MetadataProjection> parse_metadata(std::string_view value)
{
    auto document = bounded_document(value, k_metadata_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    MetadataProjection m;
    m.schema_version = f.u16("schema_version");
    m.record_id = f.uuid("record_id");
    if (auto properties = f.object("properties")) {
        auto p = kavo_collab::FilePropertiesV1::from_json(*properties);
        // The properties are moved in only when they parsed; otherwise the object has failed and m
        // is discarded.
        if (f.require(p.has_value()))
            m.properties = std::move(*p);
    }
    // The record id must not be nil, and the properties must pass their own validation after the
    // JSON is read.
    if (!f.ok() || m.schema_version != k_schema_version || kavo_collab::is_nil(m.record_id) || !m.properties.validate())
        return std::nullopt;
    return m;
}

std::optional<HistoryProjection> parse_history(std::string_view value)
{
    auto document = bounded_document(value, k_history_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    HistoryProjection h;
    h.schema_version = f.u16("schema_version");
    h.record_id = f.uuid("record_id");
    h.total_versions = f.u32("total_versions");
    h.versions_truncated = f.boolean("versions_truncated");
    h.heads = f.uuids("heads", k_history_max_heads);
    h.versions = list_member<HistoryVersion>(f, "versions", k_history_max_versions, history_version_from_json);
    h.conflicts_truncated = f.boolean("conflicts_truncated");
    h.conflicts = list_member<kavo_collab::FileConflictV1>(f, "conflicts", k_history_max_conflicts, kavo_collab::FileConflictV1::from_json);
    // total_versions counts all versions while the list may be truncated, so it may exceed the
    // list's size but not fall below it: 30 total with 12 listed passes, and 5 total with 12
    // listed fails.
    if (!f.ok() || h.schema_version != k_schema_version || h.total_versions < h.versions.size())
        return std::nullopt;
    for (const HistoryVersion& v : h.versions) {
        // A version that names itself among its parents refuses the whole history.
        bool own_parent = std::find(v.parents.begin(), v.parents.end(), v.id) != v.parents.end();
        if (v.record_id != h.record_id || own_parent)
            return std::nullopt;
    }
    // Every conflict must belong to this record and pass its own validation; one failure refuses
    // the whole history.
    for (const auto& c : h.conflicts)
        if (c.record_id != h.record_id || !c.validate())
            return std::nullopt;
    return h;
}

std::optional<ShareProjection> parse_share(std::string_view value)
{
    auto document = bounded_document(value, k_share_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    ShareProjection s;
    s.schema_version = f.u16("schema_version");
    s.record_id = f.uuid("record_id");
    s.observed_at_ms = f.u64("observed_at_ms");
    s.grants = list_member<ShareGrantProjection>(f, "grants", k_share_max_grants, grant_from);
    if (!f.ok() || s.schema_version != k_schema_version)
        return std::nullopt;
    return s;
}

std::optional<AvailabilityProjection> parse_availability(std::string_view value)
{
    auto document = bounded_document(value, k_availability_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    AvailabilityProjection a;
    a.schema_version = f.u16("schema_version");
    a.record_id = f.uuid("record_id");
    // current_version may be absent.
    a.current_version = f.opt_uuid("current_version");
    if (auto residency = f.object("residency")) {
        auto r = residency_from(*residency);
        if (f.require(r.has_value()))
            a.residency = *r;
    }
    // An absent transfer leaves a.transfer empty; a transfer that is present but bad fails the
    // object.
    if (auto transfer = f.opt_object("transfer")) {
        a.transfer = transfer_from(*transfer);
        f.require(a.transfer.has_value());
    }
    a.policy = enum_member(f, "policy", k_policies);
    a.policy_inherited = f.boolean("policy_inherited");
    if (auto replicas = f.object("replicas")) {
        auto r = replicas_from(*replicas);
        if (f.require(r.has_value()))
            a.replicas = *r;
    }
    if (auto freshness = f.object("freshness")) {
        JsonFields fr(*freshness);
        a.freshness.metadata_observed_at_ms = fr.opt_u64("metadata_observed_at_ms");
        a.freshness.local_verified_at_ms = fr.opt_u64("local_verified_at_ms");
        a.freshness.replicas_observed_at_ms = fr.opt_u64("replicas_observed_at_ms");
        f.require(fr.ok());
    }
    if (!f.ok() || a.schema_version != k_schema_version)
        return std::nullopt;
    // An error text without its time, or a time without its text, is refused, and so is more
    // completed than total, such as 10 of 8 bytes.
    if (const auto& t = a.transfer) {
        if (t->last_error.has_value() != t->last_error_at_ms.has_value())
            return std::nullopt;
        if (t->progress.completed_bytes > t->progress.total_bytes)
            return std::nullopt;
    }
    return a;
}

std::optional<MergePreflightProjectionV1> parse_merge_preflight(std::string_view value, const Uuid& conflict_id)
{
    auto document = bounded_document(value, k_merge_preflight_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    MergePreflightProjectionV1 m;
    m.schema_version = f.u16("schema_version");
    m.conflict_id = f.uuid("conflict_id");
    m.safe = f.boolean("safe");
    m.explanation = f.text("explanation");
    m.diff_summary = f.text("diff_summary");
    // The id in the value must equal the caller's conflict_id, so a value stored for another
    // conflict is refused.
    if (!f.ok() || m.schema_version != k_schema_version || kavo_collab::is_nil(m.conflict_id) || m.conflict_id != conflict_id)
        return std::nullopt;
    // The explanation must not be empty; the diff summary may be.
    if (m.explanation.empty() || m.explanation.size() > k_merge_explanation_max || m.diff_summary.size() > k_merge_diff_summary_max)
        return std::nullopt;
    return m;
}

std::optional<SyncState> parse_sync_state(std::string_view value)
{
    // The UTF-8 check comes first, so trim_unicode_space works only on whole code points.
    if (value.size() > k_sync_bound || !kavo_services::is_valid_utf8(value))
        return std::nullopt;
    std::string_view word = trim_unicode_space(value);
    if (word == "local")
        return SyncState::Local;
    if (word == "projected")
        return SyncState::Projected;
    if (word == "downloading")
        return SyncState::Downloading;
    return std::nullopt;
}

std::optional<Uuid> parse_record_id(std::string_view value)
{
    // The attribute holds the id's raw bytes, not its text form; they are copied as they are.
    Uuid id;
    if (value.size() != id.size())
        return std::nullopt;
    std::copy(value.begin(), value.end(), id.begin());
    return id;
}

std::optional<Hash> parse_content_hash(std::string_view value)
{
    // Like the record id: exactly the hash's size in raw bytes, with no hex decoding.
    Hash hash;
    if (value.size() != hash.size())
        return std::nullopt;
    std::copy(value.begin(), value.end(), hash.begin());
    return hash;
}

std::optional<std::string> parse_thumbnail(std::string_view value)
{
    // An empty value is no thumbnail. The bytes are copied out because the reader's buffer is
    // reused.
    if (value.empty() || value.size() > k_thumbnail_bound)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> parse_share_control(std::string_view value)
{
    if (value.empty() || value.size() > k_share_control_bound || !kavo_services::is_valid_utf8(value))
        return std::nullopt;
    // Only an absolute path is taken. A NUL inside would cut the path short wherever it is passed
    // on as a C string.
    if (value.front() != '/' || value.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::filesystem::path(std::string(value));
}

}
