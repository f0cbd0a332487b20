#pragma once

#include "fileops/names.hpp"
#include "kavo_services/durability.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace files::fileops {

enum class TransferMode { Copy, Move };
using kavo_services::Durability;

// Removes the item at `path`: a folder with its whole tree, anything else (file, link) by
// unlinking it; links are never followed. An item that does not exist counts as removed.
std::expected<void, std::string> remove_path(const std::filesystem::path& path);

// Copies the item at `source` to `target`, which must not exist. The source is read only through
// folder handles and never through a link: a link is copied as a link with the same target text,
// a folder with its whole tree, a regular file with its exact content and permission bits
// (set-user-ID and set-group-ID only where the copy keeps the owner and the group); anything else,
// or an entry that changes type while it is copied, fails the copy. Every item keeps its access
// and modification times and its extended attributes that travel (item_attributes.hpp), a folder
// its mode and times once all its entries are in; what the target file system refuses of these
// (FAT keeps no permission bits) is lost without failing the copy. Nothing existing is replaced.
// On failure, whatever was copied so far stays at `target` for the caller to remove. Every
// written file is closed with its error checked; Synced also flushes each file, each folder of
// the copy and the folder that holds `target` to stable storage before it returns.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source, const std::filesystem::path& target,
                                           Durability durability = Durability::Unsynced);

// Renames `item` into `folder` (on the same file system) under the first free name among
// parts.full, "stem 2.ext" … "stem 9999.ext", never replacing anything; returns where it went.
std::expected<std::filesystem::path, std::string> place_under_free_name(const std::filesystem::path& item,
                                                                        const std::filesystem::path& folder,
                                                                        const NameParts& parts);

// Copies or moves one item into `destination_folder` and returns where it ended up: under its own
// name, or the first free numbered name ("notes 2.txt") when that is taken. Never replaces an
// item and never shows a partly written item under its final name: a copy is written into a
// hidden ".kavo-transfer-…" folder inside the destination and renamed into place. A move within
// one file system is a single rename; across file systems the copy is placed first, then the
// source is set aside in a hidden ".kavo-transfer-source-…" folder and deleted, so that after a
// crash at any point the item is listed in one of the two folders. Runs to completion on the
// calling thread.
std::expected<std::filesystem::path, std::string> transfer_item(const std::filesystem::path& source,
                                                                const std::filesystem::path& destination_folder,
                                                                TransferMode mode);

}
