#include "trashed_item_ops.hpp"

#include "directory_sizes.hpp"
#include "file_tree.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"
#include "trash_info.hpp"
#include "trash_location.hpp"
#include "unique_fd.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <system_error>

namespace kavo_trash {

namespace {

using kavo_services::Error;
using kavo_services::lossy_utf8;

// What restore and purge work with once an item has been confirmed.
struct ConfirmedItem {
    TrashRoot root;
    std::string name;
    UniqueFd files_fd;
    UniqueFd info_fd;
};

std::expected<ConfirmedItem, Error> confirm(const TrashedItem& item)
{
    auto root = trash_root_at(item.trash_root);
    std::string name = item.files_path.filename().native();
    bool consistent = root && !name.empty() && name != "." && name != ".." && item.files_path == root->files() / name
        && item.info_path == root->info() / (name + ".trashinfo");
    if (!consistent)
        return std::unexpected(Error::text_only("this is not an item of a Trash"));
    ConfirmedItem confirmed {*root, name, UniqueFd(::open(root->files().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                             UniqueFd(::open(root->info().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
    if (!confirmed.files_fd || !confirmed.info_fd)
        return std::unexpected(Error::from_errno(errno, lossy_utf8(item.trash_root)));
    auto record = read_trash_info(confirmed.info_fd.get(), name + ".trashinfo");
    auto original = record ? original_path_of(*root, record->path) : std::nullopt;
    if (!original || *original != item.original_path)
        return std::unexpected(Error::text_only("it is no longer in the Trash"));
    return confirmed;
}

// The item is where the user wanted it by now; leftovers of its bookkeeping are only noted, as
// an info file without its item is never listed.
void drop_bookkeeping(const ConfirmedItem& item)
{
    if (::unlinkat(item.info_fd.get(), (item.name + ".trashinfo").c_str(), 0) != 0 && errno != ENOENT)
        spdlog::warn("trash: {}", Error::from_errno(errno, lossy_utf8(item.root.info() / (item.name + ".trashinfo"))).text);
    if (auto forgotten = DirectorySizes(item.root.path).forget(item.name); !forgotten)
        spdlog::warn("trash: {}", forgotten.error());
}

}

std::expected<void, Error> restore_item(const TrashedItem& item, const RestoreName& name_for)
{
    ConfirmedItem confirmed = KAVO_TRY(confirm(item));
    std::filesystem::path folder = item.original_path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return std::unexpected(Error::from_errno(ec.value(), "cannot create " + lossy_utf8(folder)));
    for (unsigned attempt = 1;; ++attempt) {
        std::optional<std::string> name = name_for(item, attempt);
        // Both refusals keep their errno: a caller may tell a taken name from other failures.
        if (!name)
            return std::unexpected(Error {"another item already has this name", EEXIST});
        if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos)
            return std::unexpected(Error {"“" + lossy_utf8(std::string_view(*name)) + "” is no name for an item", EINVAL});
        std::filesystem::path target = folder / *name;
        if (::renameat2(confirmed.files_fd.get(), confirmed.name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EEXIST)
            continue;
        // Only a trash filled by a program that copied across devices gets here; putting such
        // an item back would be a copy, which restoring never makes.
        if (errno == EXDEV)
            return std::unexpected(Error {"its original folder is on another file system than its Trash", EXDEV});
        return std::unexpected(Error::from_errno(errno));
    }
    drop_bookkeeping(confirmed);
    return {};
}

std::expected<void, Error> purge_item(const TrashedItem& item)
{
    ConfirmedItem confirmed = KAVO_TRY(confirm(item));
    KAVO_TRY(remove_tree(confirmed.files_fd.get(), confirmed.name));
    drop_bookkeeping(confirmed);
    return {};
}

}
