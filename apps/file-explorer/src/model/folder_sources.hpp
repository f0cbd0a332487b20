#pragma once

#include "model/directory_entry.hpp"

#include "kavo_services/error.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace files::model {

// What the folder model learns from the file operations and the archives, which sit above it:
// how a folder inside an archive file is found and listed, and which names are the work areas
// of interrupted operations. A member left empty means none: every path is a folder of the file
// system, and no name is a leftover.
struct FolderSources {
    using ArchivePath = std::pair<std::filesystem::path, std::filesystem::path>;

    // The archive file a path runs through and the folder inside it; nothing for a folder of
    // the file system.
    std::function<std::optional<ArchivePath>(const std::filesystem::path& path)> split_archive_path;
    // The children of a folder inside an archive, read-only, in archive order.
    std::function<std::expected<EntryList, kavo_services::Error>(const std::filesystem::path& archive,
                                                                 const std::filesystem::path& inner_folder)>
        list_archive_folder;
    // Whether a name has the form of an interrupted operation's work area.
    std::function<bool(std::string_view name)> may_be_leftover;
};

}
