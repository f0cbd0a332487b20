#pragma once

#include "kavo_services/error.hpp"
#include "model/directory_entry.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace files::model {

// The items of `folder` in the order the system enumerates them, without "." and "..", neither
// filtered nor sorted. Each item's own status is read without following symbolic links; an item
// whose status cannot be read is a file of size 0 without a time. A link is marked as one, and
// as broken when its target does not exist, which costs a link (and only a link) one more status
// read. Fails only when the folder cannot be opened, with the system's error text ("Permission
// denied") and its errno.
// `collaborative` says that the folder lies inside a workspace root; only then are the
// collaborative fields read.
std::expected<EntryList, kavo_services::Error> list_directory(const std::filesystem::path& folder, bool collaborative);

// A folder's entries as the explorer shows them.
struct SortedListing {
    EntryList entries;                       // without the dropped ones, in order
    std::vector<std::string> dropped_names;  // the hidden names left out, lossy UTF-8, in enumeration order
};

// The same entries as list_directory followed by sort_entries(entries, sort_by, sort_order,
// hidden). The order is worked out from the names and statuses before any entry exists, so a
// dropped item never becomes an entry and no entry moves once it is built.
std::expected<SortedListing, kavo_services::Error> list_directory_sorted(const std::filesystem::path& folder,
                                                                         bool collaborative, SortBy sort_by,
                                                                         SortOrder sort_order, HiddenNames hidden);

// The entry of the one item `raw_name` of the open folder `dir_fd` (whose path is `folder`), built
// as list_directory builds it, or nothing when the item does not exist (any more).
std::optional<DirectoryEntry> read_entry(const std::filesystem::path& folder, int dir_fd, std::string_view raw_name,
                                         bool collaborative);

}
