#include "kavo_trash/trash.hpp"

#include "item_mover.hpp"
#include "kavo_services/app_dirs.hpp"
#include "kavo_services/utf8.hpp"
#include "trash_info.hpp"
#include "trash_listing.hpp"
#include "trash_location.hpp"
#include "trashed_item_ops.hpp"
#include "unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kavo_trash {

namespace {

using kavo_services::Error;
using kavo_services::lossy_utf8;

std::expected<std::filesystem::path, Error> trash_one(TrashLocator& locator, const std::filesystem::path& given)
{
    ItemToTrash item = KAVO_TRY(locate_item(given));
    TrashRoot root = KAVO_TRY(locator.root_for(item.real_path, item.status.st_dev));
    KAVO_TRY(check_outside_trash(item, root));
    return move_into_trash(item, root);
}

Error trash_failure(const std::filesystem::path& given, Error reason, size_t done)
{
    Error failure = std::move(reason).with_context(lossy_utf8(given));
    if (done == 1)
        failure.text += " (the item before it is in the Trash)";
    else if (done > 1)
        failure.text += " (the " + std::to_string(done) + " items before it are in the Trash)";
    return failure;
}

// Runs `step` on every item, also after failures, and counts the successes; failures are
// listed as "path: reason".
template<typename Step, typename PathOf>
std::expected<size_t, Error> for_each_item(const std::vector<TrashedItem>& items, Step step, PathOf path_of,
                                           std::vector<std::string>* each_failure)
{
    size_t done = 0;
    std::string failures;
    for (const auto& item : items) {
        auto outcome = step(item);
        if (outcome) {
            ++done;
            continue;
        }
        std::string failure = lossy_utf8(path_of(item)) + ": " + outcome.error().text;
        if (!failures.empty())
            failures += "; ";
        failures += failure;
        if (each_failure)
            each_failure->push_back(std::move(failure));
    }
    if (!failures.empty())
        return std::unexpected(Error::text_only(std::move(failures)));
    return done;
}

}

std::optional<std::filesystem::path> home_trash()
{
    auto data = kavo_services::AppDirs::data_dir();
    if (!data)
        return std::nullopt;
    return *data / "Trash";
}

std::expected<std::vector<std::filesystem::path>, Error> trash_paths(const std::vector<std::filesystem::path>& paths)
{
    TrashLocator locator;
    std::vector<std::filesystem::path> created;
    for (const auto& path : paths) {
        auto moved = trash_one(locator, path);
        if (!moved)
            return std::unexpected(trash_failure(path, std::move(moved.error()), created.size()));
        created.push_back(std::move(*moved));
    }
    return created;
}

std::expected<std::vector<TrashedItem>, Error> list_trashed()
{
    std::vector<TrashedItem> items;
    for (const auto& root : existing_trash_roots()) {
        auto listed = list_trash_root(root, items);
        // Another file system's trash that cannot be read hides only its own items; the home
        // trash is the one the user relies on, so its failure is reported.
        if (!listed && !root.top_dir)
            return std::unexpected(listed.error());
    }
    return items;
}

Error why_not_listed(const std::filesystem::path& files_path)
{
    auto root = home_trash_root();
    std::string name = files_path.filename().native();
    if (!root || name.empty() || name == "." || name == ".." || files_path.parent_path() != root->files())
        return Error::text_only("this is not an item of the Trash");
    struct stat st {};
    if (::lstat(files_path.c_str(), &st) != 0)
        return Error::from_errno(errno);
    UniqueFd info(::open(root->info().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!info)
        return Error::from_errno(errno, lossy_utf8(root->info()));
    auto record = read_trash_info(info.get(), name + ".trashinfo");
    if (!record)
        return Error::text_only(record.error());
    if (!original_path_of(*root, record->path))
        return Error::text_only("its record in the Trash has a relative Path");
    return Error::text_only("it is no longer in the Trash");
}

std::expected<size_t, Error> restore(const std::vector<TrashedItem>& items, std::vector<std::string>* each_failure)
{
    const RestoreName own_name = [](const TrashedItem& item, unsigned attempt) -> std::optional<std::string> {
        if (attempt > 1)
            return std::nullopt;
        return item.original_path.filename().native();
    };
    return restore(items, own_name, each_failure);
}

std::expected<size_t, Error> restore(const std::vector<TrashedItem>& items, const RestoreName& name_for,
                                     std::vector<std::string>* each_failure)
{
    auto step = [&](const TrashedItem& item) { return restore_item(item, name_for); };
    return for_each_item(items, step, [](const TrashedItem& item) { return item.original_path; }, each_failure);
}

std::expected<size_t, Error> purge(const std::vector<TrashedItem>& items, std::vector<std::string>* each_failure)
{
    return for_each_item(items, purge_item, [](const TrashedItem& item) { return item.files_path; }, each_failure);
}

}
