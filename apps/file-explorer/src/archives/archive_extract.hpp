#pragma once

#include "jobs/tree_print.hpp"
#include "kavo_services/error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::fileops {

inline constexpr std::string_view k_member_not_found = "not found in the archive";
inline constexpr std::string_view k_member_name_twice = "another item of the same name is being copied";

// Extracts a ZIP, TAR or gzip-compressed TAR archive (chosen by extension) into `destination`,
// which must not exist yet; its missing ancestors are created. All or nothing: the members are
// written into a hidden folder next to the destination that takes the destination's name only
// when every member was written, and that is removed on any failure. Only plain files and
// folders are written, links are skipped, other types are counted and write nothing. Each file
// and folder keeps the modification time, the permission bits and the user's extended
// attributes its archive records (KeptAttributes: never set-ID or sticky bits, nothing the umask
// forbids, and a folder stays open to its owner); owners are not applied. Gives the paths of the
// extracted files under `destination`, in archive order.
std::expected<std::vector<std::filesystem::path>, kavo_services::Error> extract_archive(const std::filesystem::path& archive,
                                                                                        const std::filesystem::path& destination);

struct ExtractedArchive {
    // The one item the extraction placed beside the archive.
    std::filesystem::path item;
    // The extracted files below it, in archive order.
    std::vector<std::filesystem::path> files;
    // The item as the extraction left it, for taking the extraction back; made from what the
    // extraction wrote rather than by reading the tree again. None when the item could not be
    // looked at once placed.
    std::optional<jobs::TreePrint> print;
};

// Extracts an archive beside itself, as extract_archive does, as one new item: when everything
// in it lies in one top folder, that folder, under its own name or the first free numbered one
// ("src 2"); otherwise (several top items, a single file, nothing) a folder named after the
// archive (extraction_destination). Nothing there is replaced: the name is taken by a
// no-replace rename at the end, so a name taken meanwhile moves on to the next number.
std::expected<ExtractedArchive, kavo_services::Error> extract_archive(const std::filesystem::path& archive);

// Copies some members of an archive out into `folder`, which must exist. Each of `items` is a
// path inside the archive as browsing shows it (a file member, or a folder with everything
// below it) and becomes one new item in `folder`, under its own name or the first free numbered
// one ("notes 2.txt"); nothing there is replaced. The archive is read once, with the limits,
// the entry path rule and the writing rules of extract_archive, into a hidden extraction
// folder inside `folder`; an item leaves it only when every member of it was written, so each
// arrives whole or not at all. Items are expected to have distinct names, as the children of
// one folder do. Gives, for each item in order, its new path or why it failed; a failure of
// the archive itself fails every item.
std::vector<std::expected<std::filesystem::path, kavo_services::Error>> extract_members(const std::filesystem::path& archive,
                                                                                        const std::vector<std::filesystem::path>& items,
                                                                                        const std::filesystem::path& folder);

}
