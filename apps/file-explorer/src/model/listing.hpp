#pragma once

#include "kavo_services/error.hpp"
#include "model/directory_entry.hpp"

#include <expected>
#include <filesystem>
#include <string>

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

}
