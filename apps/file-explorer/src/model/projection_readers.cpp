/*
 * Reads the extended attributes of a path into one reused buffer and feeds each value to its
 * parser. A ProjectionReaders holds one XattrReader, so its reads share one allocation, while each
 * free read_ function makes a fresh reader for one read. read_share_control reads from the
 * innermost workspace root that holds the path, not from the path itself.
 */
#include "model/projection_readers.hpp"

#include "model/projection_parsers.hpp"
#include "model/xattr_names.hpp"
#include "model/workspace_roots.hpp"

#include <sys/xattr.h>

namespace files::collab {

// Sized to the largest JSON bound plus one, so no JSON projection read needs a further allocation.
XattrReader::XattrReader() : m_buffer(new char[k_largest_json_bound + 1]), m_capacity(k_largest_json_bound + 1) { }

std::optional<std::string_view> XattrReader::read(const char* path, const char* name, size_t bound)
{
    // The buffer only grows; a smaller bound keeps the larger buffer.
    if (bound + 1 > m_capacity) {
        m_buffer.reset(new char[bound + 1]);
        m_capacity = bound + 1;
    }
    // ERANGE (the value is longer than the buffer) and a value that fills the buffer are both
    // over the bound; neither is looked at further.
    ssize_t n = ::lgetxattr(path, name, m_buffer.get(), bound + 1);
    // lgetxattr reads a symlink's own attributes, not its target's. With bound 2048, a 2049-byte
    // value fills the 2049 bytes asked for and is refused, and a 4000-byte one gives ERANGE, so n
    // < 0.
    if (n < 0 || size_t(n) > bound)
        return std::nullopt;
    // The view points into m_buffer and holds only until the next read on this reader.
    return std::string_view(m_buffer.get(), size_t(n));
}

namespace {

// The value through `parse`, or nothing when there is no value to parse. `name` views a
// NUL-terminated text (a literal or a std::string).
template<typename Parse>
auto parsed(XattrReader& reader, const char* path, std::string_view name, size_t bound, Parse parse)
    -> decltype(parse(std::string_view()))
{
    // name.data() is passed as a C string, which is why name must be NUL-terminated.
    auto value = reader.read(path, name.data(), bound);
    if (!value)
        return std::nullopt;
    return parse(*value);
}

}

std::optional<MetadataProjection> ProjectionReaders::metadata(const char* path)
{
    return parsed(xattrs, path, k_metadata_attr, k_metadata_bound, parse_metadata);
}

std::optional<HistoryProjection> ProjectionReaders::history(const char* path)
{
    return parsed(xattrs, path, k_history_attr, k_history_bound, parse_history);
}

std::optional<ShareProjection> ProjectionReaders::share(const char* path)
{
    return parsed(xattrs, path, k_share_attr, k_share_bound, parse_share);
}

std::optional<AvailabilityProjection> ProjectionReaders::availability(const char* path)
{
    return parsed(xattrs, path, k_availability_attr, k_availability_bound, parse_availability);
}

std::optional<SyncState> ProjectionReaders::sync_state(const char* path)
{
    return parsed(xattrs, path, k_sync_attr, k_sync_bound, parse_sync_state);
}

std::optional<Uuid> ProjectionReaders::record_id(const char* path)
{
    // The bound is the exact size of the id, so a longer value is refused here and a shorter one
    // fails in the parser.
    return parsed(xattrs, path, k_record_id_attr, Uuid().size(), parse_record_id);
}

std::optional<Hash> ProjectionReaders::content_hash(const char* path)
{
    return parsed(xattrs, path, k_content_hash_attr, Hash().size(), parse_content_hash);
}

// Each of these builds a reader, and with it a buffer one byte longer than the largest JSON bound,
// for a single read.
std::optional<MetadataProjection> read_metadata(const std::filesystem::path& path) { return ProjectionReaders().metadata(path.c_str()); }
std::optional<HistoryProjection> read_history(const std::filesystem::path& path) { return ProjectionReaders().history(path.c_str()); }
std::optional<ShareProjection> read_share(const std::filesystem::path& path) { return ProjectionReaders().share(path.c_str()); }
std::optional<AvailabilityProjection> read_availability(const std::filesystem::path& path)
{
    return ProjectionReaders().availability(path.c_str());
}
std::optional<SyncState> read_sync_state(const std::filesystem::path& path) { return ProjectionReaders().sync_state(path.c_str()); }
std::optional<Uuid> read_record_id(const std::filesystem::path& path) { return ProjectionReaders().record_id(path.c_str()); }
std::optional<Hash> read_content_hash(const std::filesystem::path& path) { return ProjectionReaders().content_hash(path.c_str()); }

std::optional<std::string> read_thumbnail(const std::filesystem::path& path)
{
    // The thumbnail bound exceeds the default buffer, so read replaces it with 1,048,577 bytes.
    XattrReader reader;
    return parsed(reader, path.c_str(), k_thumb_attr, k_thumbnail_bound, parse_thumbnail);
}

std::optional<MergePreflightProjectionV1> read_merge_preflight(const std::filesystem::path& path, const Uuid& conflict_id)
{
    // Each conflict has its own attribute, named by the prefix followed by the conflict id's text.
    std::string name = std::string(k_merge_preflight_prefix) + kavo_collab::uuid_text(conflict_id);
    XattrReader reader;
    return parsed(reader, path.c_str(), name, k_merge_preflight_bound,
                  [&](std::string_view value) { return parse_merge_preflight(value, conflict_id); });
}

std::optional<std::filesystem::path> read_share_control(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots)
{
    const std::filesystem::path* containing = nullptr;
    // The longest containing root wins, so with roots /w and /w/team, a path under /w/team reads
    // the attribute of /w/team. A path under no root gives nothing.
    for (const auto& root : roots)
        if (model::is_inside_roots(path, {root}) && (!containing || root.native().size() > containing->native().size()))
            containing = &root;
    if (!containing)
        return std::nullopt;
    XattrReader reader;
    return parsed(reader, containing->c_str(), k_share_control_attr, k_share_control_bound, parse_share_control);
}

}
