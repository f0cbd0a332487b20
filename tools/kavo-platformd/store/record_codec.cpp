/*
 * Converts between the JSON texts that seed and persist the platform's records and the in-memory
 * Record, Settings and Workspace structures, in both directions. Reading goes through
 * apply_record_fields, apply_settings and apply_workspace. These call small readers (text, u64,
 * uuid, hex and the per-type *_of helpers) that throw Invalid on the first bad member, and guarded
 * turns that throw, or a JSON library exception, into the returned error text. Writing goes
 * through record_to_json and state_to_json, which build insertion-ordered objects that for most
 * members use the names and forms the readers take back, with byte content and thumbnails carried
 * as hexadecimal digits. canonical_record_path normalises the map keys records are stored under,
 * and next_version builds the version that a change made through the mount appends.
 */
#include "store/record_codec.hpp"

#include "store/record_names.hpp"
#include "store/values.hpp"

#include "kavo_services/hex.hpp"
#include "kavo_services/utf8.hpp"

#include <limits>
#include <stdexcept>

namespace kavo_platformd {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Display texts stay short enough that twelve versions and eight conflicts fit the history
// projection's bound.
constexpr size_t k_max_display_bytes = 128;
// Bounds a codec or container name read into Media.
constexpr size_t k_max_media_text_bytes = 64;
// At most this many parents per version; uuid_list rejects a longer list instead of cutting it.
constexpr size_t k_max_parents = 8;
// A conflict lists between two and this many versions; conflict_of checks the lower end itself.
constexpr size_t k_max_conflict_versions = 8;
// The largest value one extended attribute can carry.
constexpr size_t k_max_thumb_bytes = 65536;

// Thrown inside this file only; the apply functions turn it into their failure text.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Looks a key up without throwing: nullptr when absent, else a pointer into object that stays
// valid only while object is alive and unchanged. Unlike at(), it does not throw, so it is the
// test used for optional members.
const json* member(const json& object, std::string_view key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void require_object(const json& value, std::string_view what)
{
    if (!value.is_object())
        throw Invalid(std::string(what) + " must be an object");
}

// Checks the byte length before UTF-8 validity, so an overlong value is reported as too long even
// when it is also malformed. The default bound is unlimited, which content and error texts use.
std::string text(const json& value, std::string_view what, size_t max_bytes = std::numeric_limits<size_t>::max())
{
    if (!value.is_string())
        throw Invalid(std::string(what) + " must be a string");
    const auto& s = value.get_ref<const std::string&>();
    if (s.size() > max_bytes)
        throw Invalid(std::string(what) + " is longer than " + std::to_string(max_bytes) + " bytes");
    if (!kavo_services::is_valid_utf8(s))
        throw Invalid(std::string(what) + " is not UTF-8");
    return s;
}

// Accepts only values the JSON library stores as unsigned integers: a negative number, a float
// such as 1.5 or a quoted number fails, with the member's name in the message.
uint64_t u64(const json& value, std::string_view what)
{
    if (!value.is_number_unsigned())
        throw Invalid(std::string(what) + " must be an unsigned integer");
    return value.get<uint64_t>();
}

// Narrows only after the 64-bit check: 4294967295 passes, while 4294967296 throws instead of
// wrapping to 0.
uint32_t u32(const json& value, std::string_view what)
{
    uint64_t v = u64(value, what);
    if (v > std::numeric_limits<uint32_t>::max())
        throw Invalid(std::string(what) + " is larger than 32 bits");
    return uint32_t(v);
}

bool boolean(const json& value, std::string_view what)
{
    if (!value.is_boolean())
        throw Invalid(std::string(what) + " must be true or false");
    return value.get<bool>();
}

// Lower-cases the accepted text so an id given in upper or mixed case compares equal to the
// lower-case form of the same id wherever records, parents and conflicts refer to it. Text that
// uuid_bytes rejects throws, and so does the nil UUID.
std::string uuid(const json& value, std::string_view what)
{
    std::string s = text(value, what);
    if (!uuid_bytes(s) || is_nil_uuid(s))
        throw Invalid(std::string(what) + " must be a UUID other than the nil UUID");
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The count is checked before any item is read, so a list of nine parents fails on its length even
// if an entry is also malformed. Duplicate ids are kept.
std::vector<std::string> uuid_list(const json& value, std::string_view what, size_t max_count)
{
    if (!value.is_array() || value.size() > max_count)
        throw Invalid(std::string(what) + " must be a list of at most " + std::to_string(max_count) + " UUIDs");
    std::vector<std::string> ids;
    for (const json& item : value)
        ids.push_back(uuid(item, what));
    return ids;
}

// bytes counts decoded bytes, so 32 asks for 64 digits; the digits are then lower-cased, matching
// the header's form for hashes and keys.
std::string hex(const json& value, std::string_view what, size_t bytes)
{
    std::string s = text(value, what);
    if (!is_hex_of(s, bytes))
        throw Invalid(std::string(what) + " must be " + std::to_string(bytes * 2) + " hexadecimal digits");
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Maps a name to its enum through the given table; the text has no length bound, but value_named
// must find it in names or the read fails.
template<typename E, size_t N>
E enumerated(const json& value, std::string_view what, const NameTable<E, N>& names)
{
    auto parsed = value_named(text(value, what), names);
    if (!parsed)
        throw Invalid(std::string(what) + " has an unknown value");
    return *parsed;
}

// Like enumerated, but keeps the text itself, for fields such as provenance, strategy and
// permission that records store as strings. The unknown value is quoted back in the message.
template<size_t N>
std::string one_of(const json& value, std::string_view what, const std::array<std::string_view, N>& names)
{
    std::string s = text(value, what);
    if (!is_one_of(s, names))
        throw Invalid(std::string(what) + " has an unknown value \"" + s + "\"");
    return s;
}

// A missing member and an explicit null are both treated as absent, so callers can chain value_or
// for a default. The key is passed to read as the member name used in error texts.
template<typename T, typename Read>
std::optional<T> optional_member(const json& object, std::string_view key, Read read)
{
    const json* value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    return read(*value, key);
}

// Starts from fallback and overrides only the members present, so a version that names only a
// person keeps the fallback's device; with the default workspace that device is "This device".
// Each text is held to k_max_display_bytes.
Actor actor_of(const json& object, const Actor& fallback)
{
    Actor actor = fallback;
    if (const json* person = member(object, "person"))
        actor.person = text(*person, "person", k_max_display_bytes);
    if (const json* device = member(object, "device"))
        actor.device = text(*device, "device", k_max_display_bytes);
    return actor;
}

// Fills what the JSON omits with a fresh id, no parents, the self actor, the current time and
// "Edit".
Version version_of(const json& value, const std::string& record_id, const Actor& self)
{
    require_object(value, "a version");
    Version version;
    version.id = member(value, "id") ? uuid(value["id"], "version id") : new_uuid();
    if (const json* parents = member(value, "parents"))
        version.parents = uuid_list(*parents, "parents", k_max_parents);
    // A version whose own id, given or generated, appears among its parents is rejected.
    if (std::find(version.parents.begin(), version.parents.end(), version.id) != version.parents.end())
        throw Invalid("version " + version.id + " lists itself as a parent");
    version.actor = actor_of(value, self);
    version.timestamp_ms = optional_member<uint64_t>(value, "timestamp_ms", u64).value_or(now_ms());
    version.provenance = member(value, "provenance") ? one_of(value["provenance"], "provenance", k_provenances)
                                                     : std::string("Edit");
    // restored_version is read with at(), so a Restore without it fails with the library's
    // message, which guarded passes on.
    if (version.provenance == "Restore")
        version.restored_version = uuid(value.at("restored_version"), "restored_version");
    version.content_hash = optional_member<std::string>(value, "content_hash", [](const json& v, std::string_view w) {
                               return hex(v, w, 32);
                           }).value_or("");
    // Without a given metadata_hash, the value is the SHA-256 of record_id, a newline and the
    // version id. It therefore depends on the id the record already holds, which is why
    // apply_record_fields reads id before versions.
    version.metadata_hash = member(value, "metadata_hash") ? hex(value["metadata_hash"], "metadata_hash", 32)
                                                           : sha256_hex(record_id + "\n" + version.id);
    if (const json* content = member(value, "content"))
        version.content = text(*content, "content");
    // content_hex is read after content and replaces it when both appear; it lets content that is
    // not UTF-8 travel inside JSON.
    if (const json* content = member(value, "content_hex")) {
        version.content = from_hex(text(*content, "content_hex"));
        if (!version.content)
            throw Invalid("content_hex must be hexadecimal digits");
    }
    // A given content_hash is kept as it is even alongside content; a hash is computed from the
    // content only when none was given.
    if (version.content && version.content_hash.empty())
        version.content_hash = sha256_hex(*version.content);
    return version;
}

// status defaults to "Open", and only "Resolved" carries a resolution. Its strategy and result are
// required, while its actor and time default the same way a version's do.
Conflict conflict_of(const json& value, const Actor& self)
{
    require_object(value, "a conflict");
    Conflict conflict;
    conflict.id = member(value, "id") ? uuid(value["id"], "conflict id") : new_uuid();
    conflict.versions = uuid_list(value.at("versions"), "conflict versions", k_max_conflict_versions);
    // A list of one or zero versions fails here; the upper limit of k_max_conflict_versions was
    // already enforced by uuid_list.
    if (conflict.versions.size() < 2)
        throw Invalid("a conflict needs at least two versions");
    std::string status = member(value, "status") ? text(value["status"], "status") : std::string("Open");
    if (status == "Resolved") {
        const json& resolution = value.at("resolution");
        require_object(resolution, "resolution");
        conflict.resolution = Resolution{
            .strategy = one_of(resolution.at("strategy"), "strategy", k_strategies),
            .result = uuid(resolution.at("result"), "resolution result"),
            .actor = actor_of(resolution, self),
            .timestamp_ms = optional_member<uint64_t>(resolution, "timestamp_ms", u64).value_or(now_ms()),
        };
    } else if (status != "Open") {
        throw Invalid("conflict status must be \"Open\" or \"Resolved\"");
    }
    if (const json* preflight = member(value, "preflight")) {
        require_object(*preflight, "preflight");
        MergePreflight p;
        // value() with a default treats a missing safe as false, but a safe that is not a boolean
        // makes the library throw a type error, which guarded reports.
        p.safe = preflight->value("safe", false);
        // explanation is required; diff_summary defaults to an empty text, and merged_content has
        // no length bound.
        p.explanation = text(preflight->at("explanation"), "explanation", 512);
        p.diff_summary = member(*preflight, "diff_summary") ? text(preflight->at("diff_summary"), "diff_summary", 1024) : std::string();
        if (const json* merged = member(*preflight, "merged_content"))
            p.merged_content = text(*merged, "merged_content");
        conflict.preflight = std::move(p);
    }
    return conflict;
}

// The subject kind decides the key. "person" requires a 32-byte hex key, "bearer_link" leaves
// person_key empty, which is how grant_to_json tells the two apart, and any other kind fails.
// permission defaults to "View".
Grant grant_of(const json& value)
{
    require_object(value, "a grant");
    Grant grant;
    grant.id = member(value, "grant_id") ? uuid(value["grant_id"], "grant_id") : new_uuid();
    const json& subject = value.at("subject");
    require_object(subject, "subject");
    std::string kind = text(subject.at("kind"), "subject kind");
    if (kind == "person")
        grant.person_key = hex(subject.at("person"), "subject person", 32);
    else if (kind != "bearer_link")
        throw Invalid("subject kind must be \"person\" or \"bearer_link\"");
    grant.permission = member(value, "permission") ? one_of(value["permission"], "permission", k_permissions)
                                                   : std::string("View");
    grant.expires_at_ms = optional_member<uint64_t>(value, "expires_at_ms", u64);
    grant.revoked = optional_member<bool>(value, "revoked", boolean).value_or(false);
    grant.redemptions = optional_member<uint32_t>(value, "redemptions", u32).value_or(0);
    grant.max_redemptions = optional_member<uint32_t>(value, "max_redemptions", u32);
    return grant;
}

// The string "unknown" gives default Replicas, with known false and zero counts; any other string
// fails as not an object. Known counts read without a time are stamped with the current time, so
// reading the same text twice can give different times.
Replicas replicas_of(const json& value)
{
    if (value.is_string() && value.get_ref<const std::string&>() == "unknown")
        return {};
    require_object(value, "replicas");
    return Replicas{
        .known = true,
        .durable = u32(value.at("durable"), "durable"),
        .reachable = u32(value.at("reachable"), "reachable"),
        .observed_at_ms = optional_member<uint64_t>(value, "observed_at_ms", u64).value_or(now_ms()),
    };
}

// phase defaults to Idle and the byte counts to zero. completed_bytes above total_bytes is
// rejected, so 0 of 0 passes but 5 of 4 does not. waited_ms and credit_millibytes are never read,
// so a transfer parsed here starts with both at zero.
Transfer transfer_of(const json& value)
{
    require_object(value, "transfer");
    Transfer transfer;
    if (const json* phase = member(value, "phase"))
        transfer.phase = enumerated(*phase, "phase", k_phase_names);
    transfer.completed_bytes = optional_member<uint64_t>(value, "completed_bytes", u64).value_or(0);
    transfer.total_bytes = optional_member<uint64_t>(value, "total_bytes", u64).value_or(0);
    if (transfer.completed_bytes > transfer.total_bytes)
        throw Invalid("completed_bytes exceeds total_bytes");
    transfer.last_error = optional_member<std::string>(value, "last_error",
                                                       [](const json& v, std::string_view w) { return text(v, w); });
    // last_error_at_ms is read only when there is an error; otherwise it stays unset, even if
    // given.
    if (transfer.last_error)
        transfer.last_error_at_ms = optional_member<uint64_t>(value, "last_error_at_ms", u64).value_or(now_ms());
    return transfer;
}

// Every field is optional and may be null; an empty object still yields a present Media with
// nothing set.
Media media_of(const json& value)
{
    require_object(value, "media");
    auto media_text = [](const json& v, std::string_view w) { return text(v, w, k_max_media_text_bytes); };
    return Media{
        .image_width = optional_member<uint32_t>(value, "image_width", u32),
        .image_height = optional_member<uint32_t>(value, "image_height", u32),
        .duration_ms = optional_member<uint64_t>(value, "duration_ms", u64),
        .page_count = optional_member<uint32_t>(value, "page_count", u32),
        .codec = optional_member<std::string>(value, "codec", media_text),
        .container = optional_member<std::string>(value, "container", media_text),
    };
}

// No count limit applies here. Items are read in order, and the first failing one aborts the whole
// list before the caller's field is assigned.
template<typename T, typename Read>
std::vector<T> list_of(const json& value, std::string_view what, Read read)
{
    if (!value.is_array())
        throw Invalid(std::string(what) + " must be a list");
    std::vector<T> items;
    for (const json& item : value)
        items.push_back(read(item));
    return items;
}

// Turns the first Invalid or JSON library exception into the error text; any other exception
// propagates. The apply functions write into their target as they go, so members applied before
// the throw stay applied.
template<typename Apply>
std::expected<void, std::string> guarded(Apply apply)
{
    try {
        apply();
        return {};
    } catch (const Invalid& e) {
        return std::unexpected(std::string(e.what()));
    } catch (const json::exception& e) {
        // at() on a missing member, mostly: the library names the member.
        return std::unexpected(std::string(e.what()));
    }
}

// Takes object by value and returns it, so callers move the object in and back out.
ordered_json actor_to_json(ordered_json object, const Actor& actor)
{
    object["person"] = actor.person;
    object["device"] = actor.device;
    return object;
}

// Writes the members version_of reads, with content always as content_hex so that bytes which are
// not UTF-8 survive. restored_version and content_hash are left out when empty, and version_of
// reads their absence back as empty.
ordered_json version_to_json(const Version& version)
{
    ordered_json out{{"id", version.id}, {"parents", version.parents}};
    out = actor_to_json(std::move(out), version.actor);
    out["timestamp_ms"] = version.timestamp_ms;
    out["provenance"] = version.provenance;
    if (!version.restored_version.empty())
        out["restored_version"] = version.restored_version;
    if (!version.content_hash.empty())
        out["content_hash"] = version.content_hash;
    out["metadata_hash"] = version.metadata_hash;
    if (version.content)
        out["content_hex"] = kavo_services::to_hex(std::span(reinterpret_cast<const uint8_t*>(version.content->data()), version.content->size()));
    return out;
}

// status is derived from whether a resolution exists, matching the header's rule that a resolution
// is present exactly when the conflict is resolved. diff_summary is always written, even when
// empty.
ordered_json conflict_to_json(const Conflict& conflict)
{
    ordered_json out{{"id", conflict.id}, {"versions", conflict.versions}};
    out["status"] = conflict.resolution ? "Resolved" : "Open";
    if (const auto& r = conflict.resolution) {
        ordered_json resolution{{"strategy", r->strategy}, {"result", r->result}};
        resolution = actor_to_json(std::move(resolution), r->actor);
        resolution["timestamp_ms"] = r->timestamp_ms;
        out["resolution"] = std::move(resolution);
    }
    if (const auto& p = conflict.preflight) {
        out["preflight"] = {{"safe", p->safe}, {"explanation", p->explanation}, {"diff_summary", p->diff_summary}};
        if (p->merged_content)
            out["preflight"]["merged_content"] = *p->merged_content;
    }
    return out;
}

// An empty person_key is written as a bearer_link subject, mirroring grant_of. revoked and
// redemptions are always written, the optional limits only when set.
ordered_json grant_to_json(const Grant& grant)
{
    ordered_json subject = grant.person_key.empty() ? ordered_json{{"kind", "bearer_link"}}
                                                    : ordered_json{{"kind", "person"}, {"person", grant.person_key}};
    ordered_json out{{"grant_id", grant.id}, {"subject", subject}, {"permission", grant.permission}};
    if (grant.expires_at_ms)
        out["expires_at_ms"] = *grant.expires_at_ms;
    out["revoked"] = grant.revoked;
    out["redemptions"] = grant.redemptions;
    if (grant.max_redemptions)
        out["max_redemptions"] = *grant.max_redemptions;
    return out;
}

// Leaves key out entirely when value is empty, so optional_member on the reading side sees the
// member as absent rather than null.
template<typename T>
void put_optional(ordered_json& out, const char* key, const std::optional<T>& value)
{
    if (value)
        out[key] = *value;
}

}

// Members the header marks as not kept in the store are not written: history_results,
// history_faults, and a transfer's waited_ms and credit_millibytes. resident_bytes appears only
// for a partial record, and unknown replicas are written as the string "unknown", the form
// replicas_of accepts.
ordered_json record_to_json(const std::string& path, const Record& record)
{
    ordered_json out{{"path", path}, {"id", record.id}, {"folder", record.is_folder}};
    if (!record.content_hash.empty())
        out["content_hash"] = record.content_hash;
    out["residency"] = name_of(record.residency, k_residency_names);
    if (record.residency == Residency::Partial)
        out["resident_bytes"] = record.resident_bytes;
    out["policy"] = name_of(record.policy, k_policy_names);
    if (record.replicas.known) {
        out["replicas"] = {{"durable", record.replicas.durable}, {"reachable", record.replicas.reachable}};
        put_optional(out["replicas"], "observed_at_ms", record.replicas.observed_at_ms);
    } else {
        out["replicas"] = "unknown";
    }
    if (const auto& t = record.transfer) {
        ordered_json transfer{{"phase", name_of(t->phase, k_phase_names)},
                              {"completed_bytes", t->completed_bytes},
                              {"total_bytes", t->total_bytes}};
        put_optional(transfer, "last_error", t->last_error);
        put_optional(transfer, "last_error_at_ms", t->last_error_at_ms);
        out["transfer"] = std::move(transfer);
    }
    if (const auto& m = record.media) {
        ordered_json media = ordered_json::object();
        put_optional(media, "image_width", m->image_width);
        put_optional(media, "image_height", m->image_height);
        put_optional(media, "duration_ms", m->duration_ms);
        put_optional(media, "page_count", m->page_count);
        put_optional(media, "codec", m->codec);
        put_optional(media, "container", m->container);
        out["media"] = std::move(media);
    }
    if (!record.thumb.empty())
        out["thumb_hex"] = kavo_services::to_hex(
            std::span(reinterpret_cast<const uint8_t*>(record.thumb.data()), record.thumb.size()));
    // The three lists are written even when empty, so a reader of this output sees empty arrays
    // rather than missing members.
    out["versions"] = ordered_json::array();
    for (const Version& version : record.versions)
        out["versions"].push_back(version_to_json(version));
    out["conflicts"] = ordered_json::array();
    for (const Conflict& conflict : record.conflicts)
        out["conflicts"].push_back(conflict_to_json(conflict));
    out["grants"] = ordered_json::array();
    for (const Grant& grant : record.grants)
        out["grants"].push_back(grant_to_json(grant));
    out["updated_at_ms"] = record.updated_at_ms;
    put_optional(out, "verified_at_ms", record.verified_at_ms);
    return out;
}

// Records come out in the map's path order, with the root "" first.
ordered_json state_to_json(const State& state)
{
    ordered_json people = ordered_json::array();
    for (const Person& person : state.workspace.people)
        people.push_back({{"name", person.name}, {"root_public_key", person.root_public_key}});
    ordered_json devices = ordered_json::array();
    for (const Device& device : state.workspace.devices)
        devices.push_back({{"name", device.name}, {"person", device.person}, {"public_key", device.public_key}});
    ordered_json records = ordered_json::array();
    for (const auto& [path, record] : state.records)
        records.push_back(record_to_json(path, record));
    return ordered_json{
        {"settings",
         {{"download_bytes_per_second", state.settings.download_bytes_per_second},
          {"queue_delay_ms", state.settings.queue_delay_ms}}},
        {"workspace",
         {{"people", std::move(people)},
          {"devices", std::move(devices)},
          {"self", {{"person", state.workspace.self.person}, {"device", state.workspace.self.device}}}}},
        {"records", std::move(records)},
    };
}

// Splits on '/', drops empty and "." components and rejoins the rest. A leading '/' is rejected,
// and so is any ".." component, even in "a/../b". For example "./a//b/" becomes "a/b", while ""
// and "." both become "", the root's key.
std::expected<std::string, std::string> canonical_record_path(std::string_view path)
{
    if (path.starts_with('/'))
        return std::unexpected("the path \"" + std::string(path) + "\" must be relative");
    std::string canonical;
    // start may reach path.size() exactly, so a final empty component is visited. end is clamped
    // because find returns npos when no '/' follows.
    for (size_t start = 0; start <= path.size();) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view component = path.substr(start, end - start);
        if (component == "..")
            return std::unexpected("the path \"" + std::string(path) + "\" leaves the workspace");
        if (!component.empty() && component != ".") {
            if (!canonical.empty())
                canonical += '/';
            canonical += component;
        }
        start = end + 1;
    }
    return canonical;
}

// Applies only the members present onto an existing record, so a partial object updates it in
// place. id is read first because version_of uses record.id for default metadata hashes.
// content_hash is ignored for a folder, judged by is_folder as the record already holds it, since
// this function never sets that flag.
std::expected<void, std::string> apply_record_fields(Record& record, const json& value, const Actor& self)
{
    return guarded([&] {
        require_object(value, "a record");
        if (const json* id = member(value, "id"))
            record.id = uuid(*id, "id");
        if (const json* hash = member(value, "content_hash"); hash && !record.is_folder)
            record.content_hash = hex(*hash, "content_hash", 32);
        if (const json* residency = member(value, "residency"))
            record.residency = enumerated(*residency, "residency", k_residency_names);
        if (const json* resident = member(value, "resident_bytes"))
            record.resident_bytes = u64(*resident, "resident_bytes");
        if (const json* policy = member(value, "policy"))
            record.policy = enumerated(*policy, "policy", k_policy_names);
        if (const json* replicas = member(value, "replicas"))
            record.replicas = replicas_of(*replicas);
        if (const json* transfer = member(value, "transfer"))
            record.transfer = transfer->is_null() ? std::nullopt : std::optional(transfer_of(*transfer));
        if (const json* media = member(value, "media"))
            record.media = media->is_null() ? std::nullopt : std::optional(media_of(*media));
        if (const json* thumb = member(value, "thumb_hex")) {
            auto bytes = from_hex(text(*thumb, "thumb_hex"));
            // Rejects both a failed decode and more than 65536 decoded bytes, which is 131072
            // digits.
            if (!bytes || bytes->size() > k_max_thumb_bytes)
                throw Invalid("thumb_hex must be at most 65536 bytes in hexadecimal digits");
            record.thumb = std::move(*bytes);
        }
        if (const json* versions = member(value, "versions")) {
            record.versions = list_of<Version>(*versions, "versions",
                                               [&](const json& v) { return version_of(v, record.id, self); });
        }
        if (const json* conflicts = member(value, "conflicts"))
            record.conflicts = list_of<Conflict>(*conflicts, "conflicts", [&](const json& v) { return conflict_of(v, self); });
        if (const json* grants = member(value, "grants"))
            record.grants = list_of<Grant>(*grants, "grants", grant_of);
        if (const json* updated = member(value, "updated_at_ms"))
            record.updated_at_ms = u64(*updated, "updated_at_ms");
        // Unlike the other members, verified_at_ms is assigned every time: when the member is
        // absent or null, it keeps its previous value.
        record.verified_at_ms = optional_member<uint64_t>(value, "verified_at_ms", u64).or_else([&] {
            return record.verified_at_ms;
        });
    });
}

// Only members present change; download_bytes_per_second must be at least 1, while a
// queue_delay_ms of zero is accepted.
std::expected<void, std::string> apply_settings(Settings& settings, const json& value)
{
    return guarded([&] {
        require_object(value, "settings");
        if (const json* speed = member(value, "download_bytes_per_second")) {
            settings.download_bytes_per_second = u64(*speed, "download_bytes_per_second");
            if (settings.download_bytes_per_second == 0)
                throw Invalid("download_bytes_per_second must be at least 1");
        }
        if (const json* delay = member(value, "queue_delay_ms"))
            settings.queue_delay_ms = u64(*delay, "queue_delay_ms");
    });
}

// people and devices replace the whole lists when present. self merges onto the current self, so
// naming only a device keeps the current person.
std::expected<void, std::string> apply_workspace(Workspace& workspace, const json& value)
{
    return guarded([&] {
        require_object(value, "workspace");
        if (const json* people = member(value, "people")) {
            workspace.people = list_of<Person>(*people, "people", [](const json& p) {
                require_object(p, "a person");
                return Person{text(p.at("name"), "person name", k_max_display_bytes),
                              hex(p.at("root_public_key"), "root_public_key", 32)};
            });
        }
        if (const json* devices = member(value, "devices")) {
            workspace.devices = list_of<Device>(*devices, "devices", [](const json& d) {
                require_object(d, "a device");
                return Device{text(d.at("name"), "device name", k_max_display_bytes),
                              text(d.at("person"), "device person", k_max_display_bytes),
                              hex(d.at("public_key"), "public_key", 32)};
            });
        }
        if (const json* self = member(value, "self")) {
            require_object(*self, "self");
            workspace.self = actor_of(*self, workspace.self);
        }
    });
}

// Builds the version that a change appends but does not add it to the record. Its only parent is
// the current last version, and a first version has none. content_hash is the record's as it
// stands at the call, so a content change must update the record first. metadata_hash is the
// SHA-256 of the record id, a newline and metadata_source. For versions [v1, v2], the new parents
// are [v2.id].
Version next_version(const Record& record, std::string provenance, const Actor& actor, std::string metadata_source)
{
    Version version;
    version.id = new_uuid();
    if (!record.versions.empty())
        version.parents.push_back(record.versions.back().id);
    version.actor = actor;
    version.timestamp_ms = now_ms();
    version.provenance = std::move(provenance);
    version.content_hash = record.content_hash;
    version.metadata_hash = sha256_hex(record.id + "\n" + metadata_source);
    return version;
}

}
