#pragma once

#include "kavo_collab/uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The documents a workspace root publishes about the collaborative records below it, in the three
// generations the platform has used: a single projection (v1), a manifest with pages found by
// offset (v2), and a manifest with pages found by cursor (v3). Each reader takes the raw value
// of one extended attribute and gives the document, or nothing when the value is over its bound,
// is no JSON object or fails any check; a document is never accepted in part.
namespace files::record_index {

using kavo_collab::Uuid;

inline constexpr std::string_view k_projection_attr = "user.kavo.record-index";
inline constexpr std::string_view k_manifest_v2_attr = "user.kavo.record-index.v2";
inline constexpr std::string_view k_manifest_v3_attr = "user.kavo.record-index.v3";

inline constexpr size_t k_projection_bound = 61440;
inline constexpr size_t k_projection_max_records = 256;
// Manifests and pages of both paged generations.
inline constexpr size_t k_page_bound = 49152;
inline constexpr uint64_t k_page_entries = 32;

struct RecordIndexEntry {
    Uuid record_id{};
    // Relative to the root, beginning with "/", made only of normal name components.
    std::string path;
    bool is_dir = false;
    bool operator==(const RecordIndexEntry&) const = default;
};

struct RecordIndexProjection {
    bool truncated = false;
    std::vector<RecordIndexEntry> records;
};

struct RecordIndexManifestV2 {
    std::string revision;
    uint64_t records = 0;
};

struct RecordIndexPageV2 {
    uint64_t offset = 0;
    std::optional<uint64_t> next_offset;
    std::vector<RecordIndexEntry> records;
};

struct RecordIndexManifestV3 {
    std::string revision;
    std::string initial_cursor;
};

struct RecordIndexPageV3 {
    std::optional<std::string> next_cursor;
    std::vector<RecordIndexEntry> records;
};

// At most 256 records.
std::optional<RecordIndexProjection> parse_projection(std::string_view value);
// revision is 64 hexadecimal digits; page_entries is 32.
std::optional<RecordIndexManifestV2> parse_manifest_v2(std::string_view value);
// The page read at `offset` of the manifest's revision. Its revision and offset are the ones
// asked for; a next_offset that does not lie beyond the page's own offset is refused, so that a
// walk always moves forward.
std::optional<RecordIndexPageV2> parse_page_v2(std::string_view value, const RecordIndexManifestV2& manifest, uint64_t offset);
// revision is 64 hexadecimal digits; initial_cursor is UUID text; page_entries is 32.
std::optional<RecordIndexManifestV3> parse_manifest_v3(std::string_view value);
// Its revision is the manifest's; next_cursor, when present, is UUID text.
std::optional<RecordIndexPageV3> parse_page_v3(std::string_view value, const RecordIndexManifestV3& manifest);

// The attribute names of the pages: the manifest's name, ".", the revision, "." and the offset
// or cursor.
std::string page_v2_attr(std::string_view revision, uint64_t offset);
std::string page_v3_attr(std::string_view revision, std::string_view cursor);

// "/" followed by one or more normal components: none empty, ".", ".." or holding a NUL.
bool is_record_path(std::string_view path);
// The root joined with the record's path after its leading "/".
std::filesystem::path absolute_record_path(const std::filesystem::path& root, std::string_view path);

}
