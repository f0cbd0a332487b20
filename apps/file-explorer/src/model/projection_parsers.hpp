#pragma once

#include "model/projections.hpp"

#include "kavo_collab/json_document.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files::collab {

// The largest value each projection may have. A value over its bound is never parsed.
inline constexpr size_t k_metadata_bound = 2048;
inline constexpr size_t k_history_bound = 16384;
inline constexpr size_t k_share_bound = 16384;
inline constexpr size_t k_availability_bound = 2048;
inline constexpr size_t k_merge_preflight_bound = 4096;
inline constexpr size_t k_share_control_bound = 4096;
// The sync state is one word; a value this long is no word, whatever space surrounds it.
inline constexpr size_t k_sync_bound = 256;
// The thumbnail service takes platform thumbnails up to this size.
inline constexpr size_t k_thumbnail_bound = size_t(1) << 20;
// The largest bound above: a buffer one byte longer tells every over-long value apart.
inline constexpr size_t k_largest_json_bound = k_history_bound;

inline constexpr size_t k_history_max_versions = 12;
inline constexpr size_t k_history_max_heads = 8;
inline constexpr size_t k_history_max_conflicts = 8;
inline constexpr size_t k_version_max_parents = 8;
inline constexpr size_t k_share_max_grants = 32;
inline constexpr size_t k_merge_explanation_max = 512;
inline constexpr size_t k_merge_diff_summary_max = 1024;

// Each parser takes the raw value of one extended attribute and gives the record, or nullopt
// when the value is longer than its bound, is no JSON object, has a schema_version other than 1,
// or fails a check of its record. None of them throws or reads past the value.

// record_id is not nil; the properties pass FilePropertiesV1::validate.
std::optional<MetadataProjection> parse_metadata(std::string_view value);
// record_id is a UUID; at most 12 versions, 8 heads and 8 conflicts; total_versions is not below
// the number of versions; every version belongs to the record, has at most 8 parents and is not
// its own parent; every conflict belongs to the record and passes FileConflictV1::validate.
std::optional<HistoryProjection> parse_history(std::string_view value);
// At most 32 grants.
std::optional<ShareProjection> parse_share(std::string_view value);
// A transfer's last_error and last_error_at_ms come together; its completed bytes do not exceed
// its total.
std::optional<AvailabilityProjection> parse_availability(std::string_view value);
// conflict_id is not nil and is the id the attribute was read for; explanation 1 to 512 bytes,
// diff_summary at most 1024.
std::optional<MergePreflightProjectionV1> parse_merge_preflight(std::string_view value, const Uuid& conflict_id);

// One version as the history projection and the history reads write it; nothing when a member
// is missing or of the wrong type, or it has more than 8 parents. Does not check its record.
std::optional<HistoryVersion> history_version_from_json(kavo_collab::JsonRef value);

// "local", "projected" or "downloading" once surrounding white space is trimmed; anything else,
// and anything that is not UTF-8, is no sync state.
std::optional<SyncState> parse_sync_state(std::string_view value);
// Exactly 16 bytes.
std::optional<Uuid> parse_record_id(std::string_view value);
// Exactly 32 bytes.
std::optional<Hash> parse_content_hash(std::string_view value);
// At least one byte, at most k_thumbnail_bound.
std::optional<std::string> parse_thumbnail(std::string_view value);
// 1 to 4096 bytes of UTF-8 naming an absolute path (and no NUL byte, which no path holds).
std::optional<std::filesystem::path> parse_share_control(std::string_view value);

}
