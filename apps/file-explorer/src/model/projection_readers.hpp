#pragma once

#include "model/projections.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::collab {

// Reads one extended attribute of an item itself (a symbolic link is not followed: a link has
// no record of its own) into a buffer one byte longer than the caller's bound, so a longer value
// is told apart without reading it whole. A missing attribute, a read error and a value over the
// bound all give nothing. The buffer is reused from read to read: one reader per thread.
class XattrReader {
public:
    XattrReader();
    // The value, valid until the next read; nothing when absent, unreadable or over `bound`.
    std::optional<std::string_view> read(const char* path, const char* name, size_t bound);

private:
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
};

// One reader per projection: the record, or nothing. Each reads one attribute and never fails;
// a value that is missing, unreadable, over its bound or invalid is absent.
std::optional<MetadataProjection> read_metadata(const std::filesystem::path& path);
std::optional<HistoryProjection> read_history(const std::filesystem::path& path);
std::optional<ShareProjection> read_share(const std::filesystem::path& path);
std::optional<AvailabilityProjection> read_availability(const std::filesystem::path& path);
std::optional<SyncState> read_sync_state(const std::filesystem::path& path);
std::optional<Uuid> read_record_id(const std::filesystem::path& path);
std::optional<Hash> read_content_hash(const std::filesystem::path& path);
std::optional<std::string> read_thumbnail(const std::filesystem::path& path);
std::optional<MergePreflightProjectionV1> read_merge_preflight(const std::filesystem::path& path, const Uuid& conflict_id);
// The share service's socket path, read from the workspace root that contains `path` (the
// deepest one when roots nest); nothing when no root contains it.
std::optional<std::filesystem::path> read_share_control(const std::filesystem::path& path,
                                                       const std::vector<std::filesystem::path>& roots);

// The same readers over one XattrReader, for a listing that reads many items in a row.
struct ProjectionReaders {
    XattrReader xattrs;

    std::optional<MetadataProjection> metadata(const char* path);
    std::optional<HistoryProjection> history(const char* path);
    std::optional<ShareProjection> share(const char* path);
    std::optional<AvailabilityProjection> availability(const char* path);
    std::optional<SyncState> sync_state(const char* path);
    std::optional<Uuid> record_id(const char* path);
    std::optional<Hash> content_hash(const char* path);
};

}
