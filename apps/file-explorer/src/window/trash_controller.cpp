#include "window/trash_controller.hpp"

#include "fileops/names.hpp"
#include "fileops/remove_tree.hpp"
#include "i18n/catalog.hpp"
#include "jobs/job_progress.hpp"
#include "kavo_services/app_dirs.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/paths.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_trash/trash.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <iterator>
#include <set>

namespace files::app {

namespace {

// The entries of the Trash folder now; nothing when it cannot be read.
std::optional<std::set<std::filesystem::path>> trash_snapshot()
{
    auto trash = TrashController::folder();
    if (!trash)
        return std::nullopt;
    std::set<std::filesystem::path> entries;
    DIR* dir = ::opendir(trash->c_str());
    // A Trash that was never used has no folder yet: it is empty, not unknown, so the first
    // move to Trash of a new user can still be undone.
    if (!dir)
        return errno == ENOENT ? std::optional(entries) : std::nullopt;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name(d->d_name);
        if (name != "." && name != "..")
            entries.insert(*trash / std::string(name));
    }
    ::closedir(dir);
    return entries;
}

using kavo_services::Error;

// The Trash's records of these entries of its folder; an entry without a usable record is a
// failure ("path: reason") of its own.
std::expected<std::vector<kavo_trash::TrashedItem>, Error> trashed_items_for(const std::vector<std::filesystem::path>& paths,
                                                                            std::vector<std::string>& failures)
{
    auto all = KAVO_TRY(kavo_trash::list_trashed());
    std::vector<kavo_trash::TrashedItem> chosen;
    for (auto& item : all)
        if (std::find(paths.begin(), paths.end(), item.files_path) != paths.end())
            chosen.push_back(std::move(item));
    for (const auto& path : paths)
        if (std::none_of(chosen.begin(), chosen.end(), [&](const auto& item) { return item.files_path == path; }))
            failures.push_back(kavo_services::lossy_utf8(path) + ": " + kavo_trash::why_not_listed(path).text);
    return chosen;
}

// Runs a Trash operation on the records of `paths`, one record at a time so that a cancelled
// job stops between them; the failures of every item, those without a record included, come
// back one by one. Counts what was done; `cancelled` tells whether it stopped early.
template <typename Operation>
std::expected<size_t, Error> on_items(std::vector<kavo_trash::TrashedItem> items, Operation operation,
                                      std::vector<std::string>& failures, bool& cancelled)
{
    jobs::JobProgress* progress = jobs::current_progress();
    if (progress)
        progress->set_items_total(items.size());
    size_t done = 0;
    std::optional<Error> first_error;
    for (auto& item : items) {
        if (jobs::cancel_requested()) {
            cancelled = true;
            break;
        }
        if (progress)
            progress->set_current(item.original_path);
        size_t failed_before = failures.size();
        auto result = operation(std::vector<kavo_trash::TrashedItem>{std::move(item)}, &failures);
        if (result)
            done += *result;
        else if (failures.size() == failed_before && !first_error)
            first_error = result.error();
        if (progress)
            progress->item_done();
    }
    if (done == 0 && failures.empty() && first_error)
        return std::unexpected(*first_error);
    return done;
}

template <typename Operation>
std::expected<size_t, Error> on_records(const std::vector<std::filesystem::path>& paths, Operation operation,
                                        std::vector<std::string>& failures, bool& cancelled)
{
    auto items = KAVO_TRY(trashed_items_for(paths, failures));
    return on_items(std::move(items), operation, failures, cancelled);
}

// Restores items where they were trashed from, and an item whose name was taken there since
// beside what took it, under the first free numbered name ("notes 2.txt"), as a copy would be.
std::expected<size_t, Error> restore_beside(const std::vector<kavo_trash::TrashedItem>& items, std::vector<std::string>* failures)
{
    const kavo_trash::RestoreName numbered = [](const kavo_trash::TrashedItem& item, unsigned attempt) -> std::optional<std::string> {
        if (attempt > fileops::k_last_numbered_name)
            return std::nullopt;
        return fileops::numbered_name(fileops::NameParts::split(item.original_path.filename()), attempt);
    };
    return kavo_trash::restore(items, numbered, failures);
}

std::expected<size_t, Error> purge_everything(std::vector<std::string>& failures, bool& cancelled, size_t& total)
{
    auto items = KAVO_TRY(kavo_trash::list_trashed());
    total = items.size();
    return on_items(std::move(items), kavo_trash::purge, failures, cancelled);
}


Outcome status(std::string text, bool reload = false) { return Outcome{reload, std::nullopt, std::nullopt, std::move(text)}; }

Outcome failure(std::string text)
{
    Outcome outcome = status(std::move(text));
    outcome.failed = true;
    return outcome;
}

Outcome failed(const char* key, std::vector<std::string> failures)
{
    Outcome outcome = status(i18n::t_args(key, {i18n::arg("error", join_failures(failures))}), true);
    outcome.failures = std::move(failures);
    return outcome;
}

Outcome cancelled_status(const char* key, size_t done, size_t total)
{
    return status(i18n::t_args(key, {i18n::count_arg("done", done), i18n::count_arg("total", total)}), true);
}

}

std::optional<std::filesystem::path> TrashController::folder()
{
    auto data = kavo_services::AppDirs::data_dir();
    if (!data)
        return std::nullopt;
    return (*data / "Trash" / "files").lexically_normal();
}

bool TrashController::contains(const std::filesystem::path& path)
{
    auto trash = folder();
    return trash && kavo_services::path_is_within(path, *trash);
}

Outcome TrashController::confirm_delete(const std::vector<std::filesystem::path>& paths)
{
    Outcome outcome = confirm_purge(paths);
    if (outcome.sheet && outcome.sheet->confirm)
        outcome.sheet->confirm->kind = ConfirmKind::DeleteEntries;
    return outcome;
}

Outcome TrashController::delete_permanently(const std::vector<std::filesystem::path>& paths)
{
    jobs::JobProgress* progress = jobs::current_progress();
    if (progress)
        progress->set_items_total(paths.size());
    std::vector<std::string> failures;
    size_t deleted = 0;
    for (const auto& path : paths) {
        // A cancel stops between items: what is gone is gone, the rest stays whole.
        if (jobs::cancel_requested())
            return cancelled_status("files-delete-cancelled", deleted, paths.size());
        if (auto removed = fileops::remove_tree(path, fileops::LockedFolders::Leave); removed)
            ++deleted;
        else
            failures.push_back(kavo_services::lossy_utf8(path) + ": " + removed.error().text);
        if (progress)
            progress->item_done();
    }
    if (!failures.empty())
        return failed("files-delete-failed", std::move(failures));
    return status(i18n::t_args("files-permanently-deleted", {i18n::count_arg("count", deleted)}), true);
}

Outcome TrashController::confirm_purge(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty())
        return {};
    // Nothing is deleted before the user confirms; one item is named, so the user sees
    // exactly what is about to go for good.
    Sheet sheet;
    sheet.title = i18n::t_args("files-permanent-delete-title", {i18n::count_arg("count", paths.size()),
                                                                i18n::arg("name", kavo_services::lossy_utf8(paths.front().filename()))});
    sheet.summary = i18n::t_args("files-permanent-delete-summary", {i18n::count_arg("count", paths.size())});
    sheet.details = {i18n::t("files-permanent-delete-loss")};
    sheet.confirm = ConfirmAction{ConfirmKind::PurgeEntries, i18n::t("files-permanent-delete-confirm"), paths, {}, {}};
    return Outcome{false, std::nullopt, std::move(sheet), std::nullopt};
}

TrashController::Moved TrashController::move_to_trash(const std::vector<std::filesystem::path>& paths)
{
    Moved result;
    result.total = paths.size();
    jobs::JobProgress* progress = jobs::current_progress();
    if (progress)
        progress->set_items_total(paths.size());
    auto before = trash_snapshot();
    std::optional<std::string> whole_failure;
    for (const auto& path : paths) {
        if (jobs::cancel_requested()) {
            result.cancelled = true;
            break;
        }
        if (progress)
            progress->set_current(path);
        auto trashed = kavo_trash::trash_paths({path});
        if (trashed)
            ++result.moved;
        else
            result.failures.push_back(kavo_services::lossy_utf8(path) + ": " + trashed.error().text);
        if (progress)
            progress->item_done();
    }
    auto after = trash_snapshot();
    if (before && after) {
        // Only what this move added, and only when it added exactly one entry per item moved:
        // anything else means another program changed the Trash at the same time.
        std::vector<std::filesystem::path> added;
        std::set_difference(after->begin(), after->end(), before->begin(), before->end(), std::back_inserter(added));
        if (added.size() == result.moved && result.moved > 0)
            result.added = std::move(added);
    }
    return result;
}

Outcome TrashController::moved(const Moved& result)
{
    // A move of which nothing arrived leaves the record of an earlier one as it was.
    if (result.moved == 0 && !result.failures.empty() && !result.cancelled) {
        Outcome outcome = failure(i18n::t_args("files-delete-failed", {i18n::arg("error", join_failures(result.failures))}));
        outcome.failures = result.failures;
        return outcome;
    }
    if (result.moved > 0)
        m_undo = result.added;
    if (result.cancelled)
        return cancelled_status("files-trash-cancelled", result.moved, result.total);
    if (!result.failures.empty()) {
        Outcome outcome = failed("files-delete-failed", result.failures);
        outcome.reload = true;
        return outcome;
    }
    return status(i18n::t_args("files-moved-to-trash", {i18n::count_arg("count", result.moved)}), true);
}

Outcome TrashController::purge(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::string> failures;
    bool cancelled = false;
    auto purged = on_records(paths, kavo_trash::purge, failures, cancelled);
    if (purged && cancelled)
        return cancelled_status("files-delete-cancelled", *purged, paths.size());
    if (!purged)
        return failure(i18n::t_args("files-delete-failed", {i18n::arg("error", purged.error().text)}));
    if (!failures.empty())
        return failed("files-delete-failed", std::move(failures));
    return status(i18n::t_args("files-permanently-deleted", {i18n::count_arg("count", std::min(*purged, paths.size()))}), true);
}

Outcome TrashController::undo()
{
    auto unavailable = [this] {
        m_undo.reset();
        return failure(i18n::t("files-undo-trash-unavailable"));
    };
    if (!m_undo)
        return unavailable();
    auto snapshot = trash_snapshot();
    if (!snapshot)
        return unavailable();
    for (const auto& entry : *m_undo)
        if (!snapshot->contains(entry))
            return unavailable();
    std::vector<std::string> failures;
    bool cancelled = false;
    // Undo puts each item back exactly where it was, or fails for it and may be tried again:
    // redoing the move to Trash takes the original paths again, which after a restore under
    // another name would be whatever took the name since.
    auto restored = on_records(*m_undo, [](const auto& items, auto* each) { return kavo_trash::restore(items, each); }, failures,
                               cancelled);
    if (restored && !failures.empty()) {
        // What came back leaves the record and what failed stays in it, so that the next undo
        // can still take back the rest exactly.
        if (auto after = trash_snapshot())
            std::erase_if(*m_undo, [&](const std::filesystem::path& entry) { return !after->contains(entry); });
        return failed("files-undo-trash-failed", std::move(failures));
    }
    // On a failure the record stays: the user may try again.
    if (!restored)
        return failure(i18n::t_args("files-undo-trash-failed", {i18n::arg("error", restored.error().text)}));
    if (*restored != m_undo->size())
        return unavailable();
    m_undo.reset();
    return status(i18n::t_args("files-undo-trash-restored", {i18n::count_arg("count", *restored)}), true);
}

Outcome TrashController::restore(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::string> failures;
    bool cancelled = false;
    auto restored = on_records(paths, restore_beside, failures, cancelled);
    if (restored && cancelled)
        return cancelled_status("files-restore-cancelled", *restored, paths.size());
    if (!restored)
        return failure(i18n::t_args("files-restore-failed", {i18n::arg("error", restored.error().text)}));
    if (!failures.empty())
        return failed("files-restore-failed", std::move(failures));
    return status(i18n::t_args("files-restored", {i18n::count_arg("count", *restored)}), true);
}

Outcome TrashController::empty(size_t count) const
{
    if (count == 0)
        return status(i18n::t("files-trash-already-empty"));
    Sheet sheet;
    sheet.title = i18n::t("files-empty-trash-title");
    sheet.summary = i18n::t_args("files-empty-trash-summary", {i18n::count_arg("count", count)});
    sheet.details = {i18n::t("files-permanent-delete-loss")};
    sheet.confirm = ConfirmAction{ConfirmKind::EmptyTrash, i18n::t("files-empty-trash-confirm"), {}, {}, {}};
    return Outcome{false, std::nullopt, std::move(sheet), std::nullopt};
}

Outcome TrashController::empty_confirmed()
{
    std::vector<std::string> failures;
    bool cancelled = false;
    size_t total = 0;
    auto purged = purge_everything(failures, cancelled, total);
    if (purged && cancelled)
        return cancelled_status("files-delete-cancelled", *purged, total);
    if (purged && !failures.empty())
        return failed("files-empty-trash-failed", std::move(failures));
    if (!purged)
        return failure(i18n::t_args("files-empty-trash-failed", {i18n::arg("error", purged.error().text)}));
    if (*purged == 0)
        return status(i18n::t("files-trash-already-empty"), true);
    return status(i18n::t_args("files-emptied-trash", {i18n::count_arg("count", *purged)}), true);
}

}
