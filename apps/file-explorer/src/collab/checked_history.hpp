#pragma once

#include "model/projections.hpp"

#include "kavo_collab/history_read_query.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace files::collab {

// The platform's checked history: a restore is asked for against a review of the file's history
// that the platform handed out before, so that it applies only to the history the user saw; each
// request carries an intent id, and the platform's outcome for it is read back by that id.

inline constexpr std::string_view k_history_review_attr = "user.jux.history-review";
inline constexpr std::string_view k_history_restore_attr = "user.jux.history-restore";
inline constexpr std::string_view k_history_result_prefix = "user.jux.history-result.";
inline constexpr size_t k_history_review_bound = 61440;
inline constexpr size_t k_history_result_bound = 61440;
inline constexpr size_t k_history_restore_bound = 1024;
inline constexpr size_t k_history_page_bound = 61440;
inline constexpr size_t k_history_content_bound = 49152;
// A frontier names the heads of the history; the projection publishes at most 8.
inline constexpr size_t k_frontier_max = 8;
inline constexpr size_t k_history_page_max_versions = 64;

struct FileRestoreReviewV1 {
    uint16_t schema_version = 1;
    Uuid workspace_id{};
    Uuid mount_lifetime{};
    Uuid record_id{};
    std::vector<Uuid> frontier;
    bool operator==(const FileRestoreReviewV1&) const = default;
};

struct PriorReference {
    uint64_t observed_revision = 0;
    std::optional<Hash> legacy_content_representative;
    bool operator==(const PriorReference&) const = default;
};

struct FileRestoreReceiptV1 {
    uint16_t schema_version = 1;
    Uuid intent_id{};
    Uuid workspace_id{};
    Uuid mount_lifetime{};
    Uuid record_id{};
    Uuid selected_version{};
    uint64_t prior_revision = 0;
    PriorReference prior_reference;
    uint64_t restored_revision = 0;
    // The intent an undo or redo took back.
    std::optional<Uuid> compensates;
    bool operator==(const FileRestoreReceiptV1&) const = default;
};

// What a restore request asks: restore a version, undo an applied restore, or redo an undo.
enum class RestoreOperationKind : uint8_t { Restore, Undo, Redo };
struct RestoreOperation {
    RestoreOperationKind kind = RestoreOperationKind::Restore;
    // The version (Restore), the restore intent (Undo) or the undo intent (Redo).
    Uuid target{};
    bool operator==(const RestoreOperation&) const = default;
};

struct RestoreRequestV1 {
    uint16_t schema_version = 1;
    Uuid intent_id{};
    FileRestoreReviewV1 review;
    RestoreOperation operation;
    bool operator==(const RestoreRequestV1&) const = default;
};

struct CheckedHistoryReviewResponseV1 {
    Uuid intent_id{};
    FileRestoreReviewV1 review;
    bool operator==(const CheckedHistoryReviewResponseV1&) const = default;
};

enum class CheckedOutcomeKind : uint8_t {
    Applied,
    Unchanged,
    RecoveryPending,
    ReviewRequired,
    NotVisible,
    ReadOnly,
    PendingWrites,
    UnsupportedOwner,
    Unavailable,
    InvalidRequest,
};

struct CheckedHistoryOutcomeV1 {
    CheckedOutcomeKind kind = CheckedOutcomeKind::Unavailable;
    std::optional<FileRestoreReceiptV1> receipt;  // Applied
    std::optional<Uuid> intent_id;                // RecoveryPending
    std::optional<std::string> mapping;           // UnsupportedOwner
    bool operator==(const CheckedHistoryOutcomeV1&) const = default;
};

struct CheckedHistoryResponseV1 {
    uint16_t schema_version = 1;
    CheckedHistoryOutcomeV1 outcome;
    bool operator==(const CheckedHistoryResponseV1&) const = default;
};

inline constexpr std::string_view k_unsupported_owner_text = "The filesystem has no checked restore mapping for this content owner";

// The outcome word ("applied", "not_visible", …) and back.
std::string_view outcome_word(CheckedOutcomeKind kind);
std::optional<CheckedOutcomeKind> outcome_kind(std::string_view word);
CheckedHistoryOutcomeV1 simple_outcome(CheckedOutcomeKind kind);

// The outcome an operating-system error of the checked history's attributes stands for.
CheckedHistoryOutcomeV1 outcome_for_errno(int errnum);

// Readers: the record, or nothing when the value is over its bound, no JSON object, of another
// schema version, or fails a check (a frontier of more than 8 heads, a mapping that is no short
// printable text, an outcome word not listed).
std::optional<CheckedHistoryReviewResponseV1> parse_review_response(std::string_view value);
std::optional<CheckedHistoryResponseV1> parse_history_response(std::string_view value);

// Encoders. The restore request in the order the platform reads it.
std::string encode_review(const FileRestoreReviewV1& review);
std::string encode_restore_request(const RestoreRequestV1& request);
std::string encode_history_response(const CheckedHistoryResponseV1& response);
std::string encode_review_response(const CheckedHistoryReviewResponseV1& response);

// History reads.
enum class HistoryReadError : uint8_t { Stale, NotVisible, MissingVersion, InvalidRequest, Unavailable, TooLarge, NoContent };
std::string_view read_error_word(HistoryReadError error);
std::optional<HistoryReadError> read_error_from_word(std::string_view word);
// What a read error says, for the content preview.
std::string read_error_text(HistoryReadError error);

struct FileHistoryReadScopeV1 {
    Uuid workspace_id{};
    Uuid mount_lifetime{};
    Uuid record_id{};
    std::vector<Uuid> frontier;
    bool operator==(const FileHistoryReadScopeV1&) const = default;
};

struct FileHistoryPageV1 {
    FileHistoryReadScopeV1 scope;
    std::vector<HistoryVersion> versions;  // newest first
    uint32_t total_versions = 0;
    std::vector<Uuid> heads;
    uint64_t current_revision = 0;
    std::optional<Uuid> next_after;
    bool operator==(const FileHistoryPageV1&) const = default;
};

struct FileHistoryVersionValue {
    FileHistoryReadScopeV1 scope;
    HistoryVersion version;
    bool operator==(const FileHistoryVersionValue&) const = default;
};

using FileHistoryReadValueV1 = std::variant<FileHistoryPageV1, FileHistoryVersionValue>;

// {"schema_version":1,"result":{"Ok":VALUE}} or {"schema_version":1,"result":{"Err":"Stale"}}.
// Every version of a page or value belongs to its scope's record; a page lists at most 64.
std::expected<FileHistoryReadValueV1, HistoryReadError> parse_history_read(std::string_view value);
std::string encode_history_read(const std::expected<FileHistoryReadValueV1, HistoryReadError>& result);

// The file a history is shown for: its record and where it is.
struct HistoryTarget {
    Uuid record_id{};
    std::filesystem::path path;
};

// The operations the history mode calls. Each runs where it is called and blocks on the
// platform's file system.
// The review of the file's history as it stands; an outcome when it cannot be read.
std::expected<CheckedHistoryReviewResponseV1, CheckedHistoryOutcomeV1> read_review(const HistoryTarget& target);

// The intent the platform already holds: its result is not in yet.
struct RestoreStillApplying {
    Uuid intent_id{};
    FileRestoreReviewV1 review;
    bool operator==(const RestoreStillApplying&) const = default;
};
using RestoreReply = std::variant<CheckedHistoryOutcomeV1, RestoreStillApplying>;

// Asks for the restore on an open descriptor of the file and reads its outcome. A request that
// is not schema 1 or whose review is of another record is invalid_request without asking.
RestoreReply restore_intent(const HistoryTarget& target, const RestoreRequestV1& request);
// The same on a descriptor the caller opened.
RestoreReply restore_intent_on(int fd, const HistoryTarget& target, const RestoreRequestV1& request);
// What follows the set of the restore request that ended with `set_errno` (0 for success): the
// result read back, the intent handed back as still being applied (EALREADY: the platform holds
// it already), or the outcome the error stands for.
RestoreReply reply_after_set(int set_errno, const HistoryTarget& target, const RestoreRequestV1& request);
// The platform's outcome for an intent.
CheckedHistoryOutcomeV1 read_result(const std::filesystem::path& path, const Uuid& intent_id);
// The outcome for an intent the platform was still applying: nothing while it publishes none yet,
// so that it is read again later.
std::optional<CheckedHistoryOutcomeV1> read_result_when_in(const std::filesystem::path& path, const Uuid& intent_id);

// One page of the history, newest first.
std::expected<FileHistoryPageV1, HistoryReadError> read_history_page(const std::filesystem::path& path, std::optional<Uuid> after);
// A version's recorded content, at most 49152 bytes.
std::expected<std::string, HistoryReadError> read_recorded_content(const std::filesystem::path& path, const Uuid& version_id);

// The read-only preview of a version's recorded content: the text itself, or what stands in
// its place. `read` is called only when the version has a content reference.
std::string content_preview_text(const HistoryVersion& version,
                                 const std::function<std::expected<std::string, HistoryReadError>()>& read);
// The text for content read: media, empty or the text.
std::string content_preview_of(std::string_view content);

}
