/*
 * Reads and writes the platform's checked-history records, JSON texts held in extended attributes
 * of a file. Each parser reads its fields through JsonFields, adds checks of its own with
 * f.require and tests f.ok() once at the end; the encoders fill ordered_json objects, so keys come
 * out in the order they are set. The public operations read an attribute into a bounded buffer,
 * parse it, and turn errno values into outcome kinds or HistoryReadError values. A restore sets
 * the request attribute on an open descriptor, then reads the result attribute named by the
 * request's intent id.
 */
#include "collab/checked_history.hpp"

#include "model/projection_parsers.hpp"

#include "kavo_collab/file_properties.hpp"
#include "kavo_collab/json_fields.hpp"
#include "kavo_services/hex.hpp"
#include "kavo_services/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace files::collab {

using kavo_collab::JsonFields;
using kavo_collab::JsonRef;
using json = nlohmann::ordered_json;

namespace {

// The only schema version the review, receipt, response and read parsers accept; a record of any
// other version is rejected as a whole.
constexpr uint16_t k_schema_version = 1;
// Length bound handed to is_short_printable_text for the mapping text of an UnsupportedOwner
// outcome.
constexpr size_t k_mapping_max = 512;

// outcome_word indexes this table by size_t(kind), so its order must follow CheckedOutcomeKind's
// declaration: ReadOnly is 5, and k_outcomes[5] is "read_only". Reordering either side silently
// swaps words.
constexpr std::array<std::pair<std::string_view, CheckedOutcomeKind>, 10> k_outcomes{{
    {"applied", CheckedOutcomeKind::Applied},
    {"unchanged", CheckedOutcomeKind::Unchanged},
    {"recovery_pending", CheckedOutcomeKind::RecoveryPending},
    {"review_required", CheckedOutcomeKind::ReviewRequired},
    {"not_visible", CheckedOutcomeKind::NotVisible},
    {"read_only", CheckedOutcomeKind::ReadOnly},
    {"pending_writes", CheckedOutcomeKind::PendingWrites},
    {"unsupported_owner", CheckedOutcomeKind::UnsupportedOwner},
    {"unavailable", CheckedOutcomeKind::Unavailable},
    {"invalid_request", CheckedOutcomeKind::InvalidRequest},
}};

// Indexed by size_t(error) in read_error_word, so the order must follow HistoryReadError's
// declaration. Unlike the outcome words, these words are capitalized.
constexpr std::array<std::pair<std::string_view, HistoryReadError>, 7> k_read_errors{{
    {"Stale", HistoryReadError::Stale},
    {"NotVisible", HistoryReadError::NotVisible},
    {"MissingVersion", HistoryReadError::MissingVersion},
    {"InvalidRequest", HistoryReadError::InvalidRequest},
    {"Unavailable", HistoryReadError::Unavailable},
    {"TooLarge", HistoryReadError::TooLarge},
    {"NoContent", HistoryReadError::NoContent},
}};

std::string hex(const Hash& hash) { return kavo_services::to_hex(hash); }
std::string id(const Uuid& uuid) { return kavo_collab::uuid_text(uuid); }

// Keeps the list's order; an empty list becomes an empty JSON array, not null.
json ids(const std::vector<Uuid>& list)
{
    json out = json::array();
    for (const Uuid& u : list)
        out.push_back(id(u));
    return out;
}

// The size is checked before parsing, so an oversized value is never parsed. A root that is an
// array or scalar is refused like text that is not JSON.
std::optional<kavo_collab::JsonDocument> bounded_object(std::string_view value, size_t bound)
{
    if (value.size() > bound)
        return std::nullopt;
    auto parsed = kavo_collab::parse_json(value);
    if (!parsed || !parsed->root().is_object())
        return std::nullopt;
    return parsed;
}

// Every field is read before the one f.ok() test; the schema version is compared after it, so a
// well-formed review of another version is still refused.
std::optional<FileRestoreReviewV1> review_from(JsonRef value)
{
    JsonFields f(value);
    FileRestoreReviewV1 r;
    r.schema_version = f.u16("schema_version");
    r.workspace_id = f.uuid("workspace_id");
    r.mount_lifetime = f.uuid("mount_lifetime");
    r.record_id = f.uuid("record_id");
    r.frontier = f.uuids("frontier", k_frontier_max);
    if (!f.ok() || r.schema_version != k_schema_version)
        return std::nullopt;
    return r;
}

// prior_reference is read through its own JsonFields, and f.require(p.ok()) carries any failure
// inside it to f, so one bad nested field rejects the whole receipt.
std::optional<FileRestoreReceiptV1> receipt_from(JsonRef value)
{
    JsonFields f(value);
    FileRestoreReceiptV1 r;
    r.schema_version = f.u16("schema_version");
    r.intent_id = f.uuid("intent_id");
    r.workspace_id = f.uuid("workspace_id");
    r.mount_lifetime = f.uuid("mount_lifetime");
    r.record_id = f.uuid("record_id");
    r.selected_version = f.uuid("selected_version");
    r.prior_revision = f.u64("prior_revision");
    if (auto prior = f.object("prior_reference")) {
        JsonFields p(*prior);
        r.prior_reference.observed_revision = p.u64("observed_revision");
        r.prior_reference.legacy_content_representative = p.opt_hex_bytes<32>("legacy_content_representative");
        f.require(p.ok());
    }
    r.restored_revision = f.u64("restored_revision");
    r.compensates = f.opt_uuid("compensates");
    if (!f.ok() || r.schema_version != k_schema_version)
        return std::nullopt;
    return r;
}

// The outcome word decides which extra field is read; an unknown word returns at once.
// simple_outcome supplies the defaults, and the parsed mapping text then replaces the default one
// for UnsupportedOwner.
std::optional<CheckedHistoryOutcomeV1> outcome_from(JsonRef value)
{
    JsonFields f(value);
    auto kind = outcome_kind(f.text("outcome"));
    if (!f.require(kind.has_value()))
        return std::nullopt;
    CheckedHistoryOutcomeV1 o = simple_outcome(*kind);
    switch (*kind) {
    case CheckedOutcomeKind::Applied:
        // A receipt that fails receipt_from turns the whole outcome into nothing through
        // f.require.
        if (auto receipt = f.object("receipt")) {
            o.receipt = receipt_from(*receipt);
            f.require(o.receipt.has_value());
        }
        break;
    case CheckedOutcomeKind::RecoveryPending: o.intent_id = f.uuid("intent_id"); break;
    case CheckedOutcomeKind::UnsupportedOwner:
        o.mapping = f.text("mapping");
        // A mapping longer than k_mapping_max (512) or not printable fails the outcome.
        f.require(kavo_collab::is_short_printable_text(*o.mapping, k_mapping_max));
        break;
    default: break;
    }
    if (!f.ok())
        return std::nullopt;
    return o;
}

// Keys are written in the same order review_from reads them; the frontier keeps its order.
json review_json(const FileRestoreReviewV1& r)
{
    json out;
    out["schema_version"] = r.schema_version;
    out["workspace_id"] = id(r.workspace_id);
    out["mount_lifetime"] = id(r.mount_lifetime);
    out["record_id"] = id(r.record_id);
    out["frontier"] = ids(r.frontier);
    return out;
}

json receipt_json(const FileRestoreReceiptV1& r)
{
    json out;
    out["schema_version"] = r.schema_version;
    out["intent_id"] = id(r.intent_id);
    out["workspace_id"] = id(r.workspace_id);
    out["mount_lifetime"] = id(r.mount_lifetime);
    out["record_id"] = id(r.record_id);
    out["selected_version"] = id(r.selected_version);
    out["prior_revision"] = r.prior_revision;
    json prior;
    prior["observed_revision"] = r.prior_reference.observed_revision;
    // Written as null when absent, so the key is present in every encoded receipt.
    prior["legacy_content_representative"] =
        r.prior_reference.legacy_content_representative ? json(hex(*r.prior_reference.legacy_content_representative)) : json(nullptr);
    out["prior_reference"] = std::move(prior);
    out["restored_revision"] = r.restored_revision;
    out["compensates"] = r.compensates ? json(id(*r.compensates)) : json(nullptr);
    return out;
}

// Writes only the field that belongs to the kind; a missing receipt or intent id is left out,
// while UnsupportedOwner always gets a mapping, falling back to k_unsupported_owner_text.
json outcome_json(const CheckedHistoryOutcomeV1& o)
{
    json out;
    out["outcome"] = outcome_word(o.kind);
    if (o.kind == CheckedOutcomeKind::Applied && o.receipt)
        out["receipt"] = receipt_json(*o.receipt);
    if (o.kind == CheckedOutcomeKind::RecoveryPending && o.intent_id)
        out["intent_id"] = id(*o.intent_id);
    if (o.kind == CheckedOutcomeKind::UnsupportedOwner)
        out["mapping"] = o.mapping.value_or(std::string(k_unsupported_owner_text));
    return out;
}

// The same fields as a review but with no schema version of its own; the enclosing read carries
// it.
std::optional<FileHistoryReadScopeV1> scope_from(JsonRef value)
{
    JsonFields f(value);
    FileHistoryReadScopeV1 s;
    s.workspace_id = f.uuid("workspace_id");
    s.mount_lifetime = f.uuid("mount_lifetime");
    s.record_id = f.uuid("record_id");
    s.frontier = f.uuids("frontier", k_frontier_max);
    if (!f.ok())
        return std::nullopt;
    return s;
}

json scope_json(const FileHistoryReadScopeV1& s)
{
    json out;
    out["workspace_id"] = id(s.workspace_id);
    out["mount_lifetime"] = id(s.mount_lifetime);
    out["record_id"] = id(s.record_id);
    out["frontier"] = ids(s.frontier);
    return out;
}

// k_kinds is indexed by the ProvenanceKind value, so its order has to follow that enum's.
// version_id is written only for a Restore that has one.
json version_json(const HistoryVersion& v)
{
    json out;
    out["id"] = id(v.id);
    out["record_id"] = id(v.record_id);
    out["parents"] = ids(v.parents);
    out["actor"] = {{"person", v.actor.person}, {"device", v.actor.device}};
    out["timestamp_ms"] = v.timestamp_ms;
    out["content_hash"] = v.content_hash ? json(hex(*v.content_hash)) : json(nullptr);
    out["metadata_hash"] = hex(v.metadata_hash);
    static constexpr std::string_view k_kinds[] = {"Create", "Edit", "Rename", "Move", "Delete", "Restore", "ConflictResolution"};
    json provenance;
    provenance["kind"] = k_kinds[size_t(v.provenance.kind)];
    if (v.provenance.kind == ProvenanceKind::Restore && v.provenance.version_id)
        provenance["version_id"] = id(*v.provenance.version_id);
    out["provenance"] = std::move(provenance);
    return out;
}

// A version listed under a scope must belong to its record and must not be its own parent.
bool belongs(const HistoryVersion& v, const FileHistoryReadScopeV1& scope)
{
    // Example: a version listing its own id among its parents, or one of another record, fails,
    // and the page or value holding it is refused.
    return v.record_id == scope.record_id && std::find(v.parents.begin(), v.parents.end(), v.id) == v.parents.end();
}

// Reads kind and scope first and stops if either failed; then "Version" builds a single value,
// "Page" a page, and any other kind is refused.
std::optional<FileHistoryReadValueV1> read_value_from(JsonRef value)
{
    JsonFields f(value);
    std::string kind = f.text("kind");
    std::optional<FileHistoryReadScopeV1> scope;
    if (auto s = f.object("scope")) {
        scope = scope_from(*s);
        f.require(scope.has_value());
    }
    if (!f.ok())
        return std::nullopt;
    if (kind == "Version") {
        auto v = f.object("version");
        auto version = v ? history_version_from_json(*v) : std::nullopt;
        if (!f.ok() || !version || !belongs(*version, *scope))
            return std::nullopt;
        return FileHistoryVersionValue{std::move(*scope), std::move(*version)};
    }
    if (kind != "Page")
        return std::nullopt;
    FileHistoryPageV1 page;
    page.scope = std::move(*scope);
    // The count is checked against k_history_page_max_versions (64) before any item is parsed, so
    // an oversized list is never walked.
    if (auto list = f.array("versions"); list && f.require(list->size() <= k_history_page_max_versions)) {
        for (JsonRef item : list->items()) {
            auto version = history_version_from_json(item);
            // One version outside the scope rejects the whole page, not just that entry.
            if (!version || !belongs(*version, page.scope))
                return std::nullopt;
            page.versions.push_back(std::move(*version));
        }
    }
    page.total_versions = f.u32("total_versions");
    page.heads = f.uuids("heads", k_frontier_max);
    page.current_revision = f.u64("current_revision");
    page.next_after = f.opt_uuid("next_after");
    // A page cannot list more versions than its total: 3 listed with total_versions 2 is refused.
    if (!f.ok() || page.total_versions < page.versions.size())
        return std::nullopt;
    return page;
}

// An attribute's value within its bound, or the errno of the read (E2BIG when it is longer).
std::expected<std::string, int> read_attribute(const std::filesystem::path& path, const std::string& name, size_t bound)
{
    auto buffer = std::make_unique_for_overwrite<char[]>(bound + 1);
    ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), buffer.get(), bound + 1);
    if (n < 0)
        return std::unexpected(errno == ERANGE ? E2BIG : errno);
    if (size_t(n) > bound)
        return std::unexpected(E2BIG);
    // Only the n bytes the kernel wrote are copied out of the uninitialized buffer.
    return std::string(buffer.get(), size_t(n));
}

// ENOENT, ENODATA, E2BIG and EINVAL have their own errors; any other errno becomes Unavailable.
HistoryReadError read_error_for_errno(int errnum)
{
    switch (errnum) {
    case ENOENT: return HistoryReadError::NotVisible;
    case ENODATA: return HistoryReadError::NoContent;
    case E2BIG: return HistoryReadError::TooLarge;
    case EINVAL: return HistoryReadError::InvalidRequest;
    default: return HistoryReadError::Unavailable;
    }
}

}

std::string_view outcome_word(CheckedOutcomeKind kind) { return k_outcomes[size_t(kind)].first; }

// Linear, exact and case-sensitive match; "Applied" is not "applied".
std::optional<CheckedOutcomeKind> outcome_kind(std::string_view word)
{
    for (auto [w, k] : k_outcomes)
        if (w == word)
            return k;
    return std::nullopt;
}

// Only UnsupportedOwner gets a default field, the fixed mapping text; every other kind carries no
// extra field.
CheckedHistoryOutcomeV1 simple_outcome(CheckedOutcomeKind kind)
{
    CheckedHistoryOutcomeV1 o;
    o.kind = kind;
    if (kind == CheckedOutcomeKind::UnsupportedOwner)
        o.mapping = std::string(k_unsupported_owner_text);
    return o;
}

// EPERM, EACCES and EROFS all read as ReadOnly; EOPNOTSUPP means no mapping for the content owner;
// any errno not listed is Unavailable.
CheckedHistoryOutcomeV1 outcome_for_errno(int errnum)
{
    switch (errnum) {
    case ENOENT: return simple_outcome(CheckedOutcomeKind::NotVisible);
    case EPERM:
    case EACCES:
    case EROFS: return simple_outcome(CheckedOutcomeKind::ReadOnly);
    case EAGAIN: return simple_outcome(CheckedOutcomeKind::PendingWrites);
    case EBUSY: return simple_outcome(CheckedOutcomeKind::ReviewRequired);
    case EINVAL: return simple_outcome(CheckedOutcomeKind::InvalidRequest);
    case EOPNOTSUPP: return simple_outcome(CheckedOutcomeKind::UnsupportedOwner);
    default: return simple_outcome(CheckedOutcomeKind::Unavailable);
    }
}

// The response itself has no schema version; only the nested review's is checked, by review_from.
std::optional<CheckedHistoryReviewResponseV1> parse_review_response(std::string_view value)
{
    auto document = bounded_object(value, k_history_review_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    CheckedHistoryReviewResponseV1 r;
    r.intent_id = f.uuid("intent_id");
    if (auto review = f.object("review")) {
        auto parsed = review_from(*review);
        if (f.require(parsed.has_value()))
            r.review = std::move(*parsed);
    }
    if (!f.ok())
        return std::nullopt;
    return r;
}

// A response whose outcome fails outcome_from is refused as a whole, as is one of another schema
// version.
std::optional<CheckedHistoryResponseV1> parse_history_response(std::string_view value)
{
    auto document = bounded_object(value, k_history_result_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    CheckedHistoryResponseV1 r;
    r.schema_version = f.u16("schema_version");
    if (auto outcome = f.object("outcome")) {
        auto parsed = outcome_from(*outcome);
        if (f.require(parsed.has_value()))
            r.outcome = std::move(*parsed);
    }
    if (!f.ok() || r.schema_version != k_schema_version)
        return std::nullopt;
    return r;
}

std::string encode_review(const FileRestoreReviewV1& review) { return review_json(review).dump(); }

// The target id goes under a key named for the operation: restore_intent for undo, version_id for
// restore, undo_intent for redo. ordered_json keeps the top-level keys in the order
// schema_version, intent_id, review, operation.
std::string encode_restore_request(const RestoreRequestV1& request)
{
    json operation;
    switch (request.operation.kind) {
    case RestoreOperationKind::Undo:
        operation["operation"] = "undo";
        operation["restore_intent"] = id(request.operation.target);
        break;
    case RestoreOperationKind::Restore:
        operation["operation"] = "restore";
        operation["version_id"] = id(request.operation.target);
        break;
    case RestoreOperationKind::Redo:
        operation["operation"] = "redo";
        operation["undo_intent"] = id(request.operation.target);
        break;
    }
    json out;
    out["schema_version"] = request.schema_version;
    out["intent_id"] = id(request.intent_id);
    out["review"] = review_json(request.review);
    out["operation"] = std::move(operation);
    return out.dump();
}

std::string encode_history_response(const CheckedHistoryResponseV1& response)
{
    json out;
    out["schema_version"] = response.schema_version;
    out["outcome"] = outcome_json(response.outcome);
    return out.dump();
}

std::string encode_review_response(const CheckedHistoryReviewResponseV1& response)
{
    json out;
    out["intent_id"] = id(response.intent_id);
    out["review"] = review_json(response.review);
    return out.dump();
}

std::string_view read_error_word(HistoryReadError error) { return k_read_errors[size_t(error)].first; }

std::optional<HistoryReadError> read_error_from_word(std::string_view word)
{
    for (auto [w, e] : k_read_errors)
        if (w == word)
            return e;
    return std::nullopt;
}

// The 48 KiB in the TooLarge text is k_history_content_bound, 49152 bytes. The final return covers
// values outside the enum.
std::string read_error_text(HistoryReadError error)
{
    switch (error) {
    case HistoryReadError::Stale: return "the history changed while it was read";
    case HistoryReadError::NotVisible: return "the file is not visible here";
    case HistoryReadError::MissingVersion: return "that version is no longer recorded";
    case HistoryReadError::InvalidRequest: return "the platform refused the read";
    case HistoryReadError::Unavailable: return "the history is unavailable";
    case HistoryReadError::TooLarge: return "the content is larger than 48 KiB";
    case HistoryReadError::NoContent: return "no content is recorded for this version";
    }
    return "the history is unavailable";
}

// The result object must have exactly one key. {"Err":"Stale"} gives Stale, an Err word not listed
// gives InvalidRequest, "Ok" is parsed by read_value_from; two keys, a non-string Err or a bad Ok
// value all give InvalidRequest.
std::expected<FileHistoryReadValueV1, HistoryReadError> parse_history_read(std::string_view value)
{
    auto document = bounded_object(value, k_history_page_bound);
    if (!document)
        return std::unexpected(HistoryReadError::InvalidRequest);
    JsonFields f(document->root());
    uint16_t schema = f.u16("schema_version");
    auto result = f.object("result");
    if (!f.ok() || schema != k_schema_version || !result)
        return std::unexpected(HistoryReadError::InvalidRequest);
    if (result->size() == 1) {
        if (auto error = result->find("Err"); error && error->is_string()) {
            auto word = read_error_from_word(error->string());
            return std::unexpected(word.value_or(HistoryReadError::InvalidRequest));
        }
        if (auto ok = result->find("Ok")) {
            if (auto parsed = read_value_from(*ok))
                return std::move(*parsed);
        }
    }
    return std::unexpected(HistoryReadError::InvalidRequest);
}

// Always writes schema version 1. A page always gets a versions array, empty when there are none,
// and a null next_after on its last page.
std::string encode_history_read(const std::expected<FileHistoryReadValueV1, HistoryReadError>& result)
{
    json out;
    out["schema_version"] = 1;
    if (!result) {
        out["result"] = {{"Err", read_error_word(result.error())}};
        return out.dump();
    }
    json value;
    if (const auto* page = std::get_if<FileHistoryPageV1>(&*result)) {
        value["kind"] = "Page";
        value["scope"] = scope_json(page->scope);
        value["versions"] = json::array();
        for (const auto& v : page->versions)
            value["versions"].push_back(version_json(v));
        value["total_versions"] = page->total_versions;
        value["heads"] = ids(page->heads);
        value["current_revision"] = page->current_revision;
        value["next_after"] = page->next_after ? json(id(*page->next_after)) : json(nullptr);
    } else {
        const auto& v = std::get<FileHistoryVersionValue>(*result);
        value["kind"] = "Version";
        value["scope"] = scope_json(v.scope);
        value["version"] = version_json(v.version);
    }
    out["result"] = {{"Ok", std::move(value)}};
    return out.dump();
}

// A review over its bound is Unavailable; other read errors go through outcome_for_errno. A parsed
// review must name target.record_id.
std::expected<CheckedHistoryReviewResponseV1, CheckedHistoryOutcomeV1> read_review(const HistoryTarget& target)
{
    auto value = read_attribute(target.path, std::string(k_history_review_attr), k_history_review_bound);
    if (!value)
        return std::unexpected(value.error() == E2BIG ? simple_outcome(CheckedOutcomeKind::Unavailable) : outcome_for_errno(value.error()));
    auto review = parse_review_response(*value);
    // A review of another file is no review of this one.
    if (!review || review->review.record_id != target.record_id)
        return std::unexpected(simple_outcome(CheckedOutcomeKind::Unavailable));
    return std::move(*review);
}

CheckedHistoryOutcomeV1 read_result(const std::filesystem::path& path, const Uuid& intent_id)
{
    // Right after the request, a missing outcome is the platform's failure to give one.
    return read_result_when_in(path, intent_id).value_or(simple_outcome(CheckedOutcomeKind::Unavailable));
}

// The result attribute is k_history_result_prefix followed by the intent id's text. Only ENODATA
// yields nothing, so the caller can read again; other errors become outcomes and text that does
// not parse is Unavailable.
std::optional<CheckedHistoryOutcomeV1> read_result_when_in(const std::filesystem::path& path, const Uuid& intent_id)
{
    auto value = read_attribute(path, std::string(k_history_result_prefix) + id(intent_id), k_history_result_bound);
    if (!value && value.error() == ENODATA)
        return std::nullopt;
    if (!value)
        return value.error() == E2BIG ? simple_outcome(CheckedOutcomeKind::Unavailable) : outcome_for_errno(value.error());
    auto response = parse_history_response(*value);
    if (!response)
        return simple_outcome(CheckedOutcomeKind::Unavailable);
    return std::move(response->outcome);
}

// The schema and record checks run before encoding, and an encoded request over 1024 bytes is
// refused, so neither case reaches the platform. errno is captured right after fsetxattr, before
// any other call can change it.
RestoreReply restore_intent_on(int fd, const HistoryTarget& target, const RestoreRequestV1& request)
{
    if (request.schema_version != k_schema_version || request.review.schema_version != k_schema_version
        || request.review.record_id != target.record_id)
        return simple_outcome(CheckedOutcomeKind::InvalidRequest);
    std::string text = encode_restore_request(request);
    if (text.size() > k_history_restore_bound)
        return simple_outcome(CheckedOutcomeKind::InvalidRequest);
    int set_errno = ::fsetxattr(fd, k_history_restore_attr.data(), text.data(), text.size(), 0) == 0 ? 0 : errno;
    return reply_after_set(set_errno, target, request);
}

// EALREADY hands back the intent id and review, which read_result_when_in can later use to read
// the outcome; success reads the result straight away by path.
RestoreReply reply_after_set(int set_errno, const HistoryTarget& target, const RestoreRequestV1& request)
{
    if (set_errno == EALREADY)
        return RestoreStillApplying{request.intent_id, request.review};
    if (set_errno != 0)
        return outcome_for_errno(set_errno);
    return read_result(target.path, request.intent_id);
}

// O_NOFOLLOW makes a symbolic link at the path fail to open, and that errno maps through
// outcome_for_errno. The descriptor is closed only after the reply, including the result read by
// path, is complete.
RestoreReply restore_intent(const HistoryTarget& target, const RestoreRequestV1& request)
{
    int fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return outcome_for_errno(errno);
    RestoreReply reply = restore_intent_on(fd, target, request);
    ::close(fd);
    return reply;
}

// ENODATA here means the platform published no page and is reported as Unavailable, while
// read_recorded_content reports it as NoContent. A Version value where a page was asked for is
// InvalidRequest.
std::expected<FileHistoryPageV1, HistoryReadError> read_history_page(const std::filesystem::path& path, std::optional<Uuid> after)
{
    auto value = read_attribute(path, kavo_collab::FileHistoryReadQueryV1::page(after).xattr_name(), k_history_page_bound);
    if (!value)
        return std::unexpected(value.error() == ENODATA ? HistoryReadError::Unavailable : read_error_for_errno(value.error()));
    auto read = parse_history_read(*value);
    if (!read)
        return std::unexpected(read.error());
    if (auto* page = std::get_if<FileHistoryPageV1>(&*read))
        return std::move(*page);
    return std::unexpected(HistoryReadError::InvalidRequest);
}

// The raw recorded bytes, unparsed; anything over 49152 bytes is TooLarge.
std::expected<std::string, HistoryReadError> read_recorded_content(const std::filesystem::path& path, const Uuid& version_id)
{
    auto value = read_attribute(path, kavo_collab::FileHistoryReadQueryV1::content(version_id).xattr_name(), k_history_content_bound);
    if (!value)
        return std::unexpected(read_error_for_errno(value.error()));
    return std::move(*value);
}

// Empty content is checked first; content that is not valid UTF-8 or holds a NUL byte is treated
// as media and gets a fixed text instead.
std::string content_preview_of(std::string_view content)
{
    if (content.empty())
        return "Empty recorded content";
    if (!kavo_services::is_valid_utf8(content) || content.find('\0') != std::string_view::npos)
        return "This historical media format has no read-only Files preview";
    return std::string(content);
}

// A version without a content hash returns before read is called, so no attribute is read for it;
// a failed read shows read_error_text's wording after a fixed prefix.
std::string content_preview_text(const HistoryVersion& version, const std::function<std::expected<std::string, HistoryReadError>()>& read)
{
    if (!version.content_hash)
        return "This version has no recorded content reference";
    auto content = read();
    if (!content)
        return "Historical content unavailable: " + read_error_text(content.error());
    return content_preview_of(*content);
}

}
