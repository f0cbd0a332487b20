#pragma once

#include "model/projections.hpp"
#include "i18n/local_date_time.hpp"
#include "model/entry_path.hpp"
#include "model/heap_optional.hpp"
#include "model/mime_type.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::model {

// Modification times are kept as the catalog's formatters take them.
using LocalDateTime = i18n::LocalDateTime;

enum class SortBy : uint8_t { Name = 0, Size = 1, Modified = 2, Type = 3 };
enum class SortOrder : uint8_t { Ascending = 0, Descending = 1 };
enum class ViewMode : uint8_t { List = 0, Grid = 1 };
// Dot-files are hidden. Inline, as a big listing asks it of every item more than once.
inline bool is_hidden_name(std::string_view name) { return name.starts_with('.'); }

// Whether entries with hidden names (is_hidden_name) stay in a list or are dropped from it.
enum class HiddenNames : uint8_t { Keep, Drop };
using SyncState = collab::SyncState;

// One item of a folder. Lists of entries are replaced as a whole.
struct DirectoryEntry {
    std::string name;            // lossy UTF-8 of the raw file name
    EntryPath path;              // raw bytes: the listed folder joined with the raw name
    MimeType mime_type;
    bool is_folder = false;      // the item's own status, links not followed
    bool is_symlink = false;     // the item itself is a symbolic link
    bool is_broken_link = false; // a symbolic link whose target does not exist
    // Collaborative, like the fields below; kept here, where it fills the gap after the flags.
    std::optional<SyncState> sync_state;
    uint64_t size = 0;
    std::optional<LocalDateTime> modified;

    // Collaborative fields: only inside workspace roots, so the large ones live on the heap.
    HeapOptional<collab::AvailabilityProjection> availability;
    HeapOptional<collab::MetadataProjection> metadata;
    HeapOptional<collab::ShareProjection> share;
    HeapOptional<collab::HistoryProjection> history;
    HeapOptional<std::array<uint8_t, 32>> content_hash;
    HeapOptional<std::array<uint8_t, 16>> record_id;

    // Every field, strings and paths byte for byte.
    bool operator==(const DirectoryEntry& o) const
    {
        return name == o.name && path == o.path && mime_type == o.mime_type && is_folder == o.is_folder
            && is_symlink == o.is_symlink && is_broken_link == o.is_broken_link && size == o.size && modified == o.modified
            && availability == o.availability && metadata == o.metadata && share == o.share && history == o.history
            && content_hash == o.content_hash && record_id == o.record_id && sync_state == o.sync_state;
    }
};

using EntryList = std::vector<DirectoryEntry>;

const char* to_string(SortBy);
const char* to_string(SortOrder);
const char* to_string(ViewMode);

}
