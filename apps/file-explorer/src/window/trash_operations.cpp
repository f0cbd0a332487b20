/*
 * Turns the window's Delete, Shift+Delete, restore, purge and empty commands into jobs that claim
 * the items they touch, so they wait behind any running job holding those items. Each job's work
 * calls one of TrashController's static steps off the window's thread and returns a Finish that
 * applies the Outcome on it. A move to Trash also feeds the controller's undo record, moves the
 * selection on and enters the operation history. Restoring, purging and emptying go through
 * start_trash_job, which drops that undo record first; permanent deletion outside the Trash keeps
 * it.
 */
#include "window/trash_operations.hpp"
#include "window/window_parts.hpp"

#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_trash/trash.hpp"
#include "pane/pane.hpp"

#include <algorithm>
#include <memory>

namespace files::app {

using std::filesystem::path;

namespace {

// The claims add the parent of the Trash folder, when it is found, to the items themselves, so two
// Trash jobs never run over the Trash at once.
jobs::JobClaims trash_claims(const std::vector<path>& paths)
{
    jobs::JobClaims claims;
    claims.trees = paths;
    if (auto trash = TrashController::folder())
        claims.trees.push_back(trash->parent_path());
    return claims;
}

}

void TrashOperations::delete_entries(std::vector<path> paths)
{
    if (paths.empty())
        return;
    // Items already in the Trash cannot be moved there again: Delete asks to purge them, and
    // nothing is removed until the sheet is confirmed.
    if (TrashController::contains(m_host.shown_folder().current_dir())) {
        m_host.apply(TrashController::confirm_purge(paths));
        return;
    }
    start_trash_move(std::move(paths), Recording::New);
}

// Where the focus goes once these entries are gone: to the first entry after them that stays, else
// to the last one before them, so that Delete can be pressed again on the next item.
std::optional<path> TrashOperations::entry_after(const std::vector<path>& leaving) const
{
    const auto& entries = m_host.shown_folder().entries();
    // A linear search of `leaving` for each entry, so the cost grows with entries times items
    // leaving.
    auto goes = [&](size_t i) { return std::find(leaving.begin(), leaving.end(), entries[i].path.fs()) != leaving.end(); };
    std::optional<size_t> last_going;
    for (size_t i = 0; i < entries.size(); ++i)
        if (goes(i))
            last_going = i;
    // None of the items is listed here, so there is no entry to move the focus to.
    if (!last_going)
        return std::nullopt;
    // Example: entries a, b, c, d with b and c leaving gives last_going 2 and returns d.
    for (size_t i = *last_going + 1; i < entries.size(); ++i)
        if (!goes(i))
            return entries[i].path.fs();
    // Example: entries a, b, c, d with c and d leaving finds nothing after index 3, then checks 2
    // and 1 and returns b.
    for (size_t i = *last_going; i-- > 0;)
        if (!goes(i))
            return entries[i].path.fs();
    return std::nullopt;
}

void TrashOperations::start_trash_move(std::vector<path> paths, Recording recording)
{
    std::string title = i18n::t_args("files-job-trashing", {i18n::count_arg("count", paths.size())});
    auto claims = trash_claims(paths);
    // Found before the job starts, while the shown folder still lists the items that will go.
    auto next = entry_after(paths);
    m_host.start_job(std::move(title), std::move(claims), [this, paths, recording, next](jobs::JobProgress&) {
        auto moved = std::make_shared<TrashController::Moved>(TrashController::move_to_trash(paths));
        return jobs::Finish([this, moved, paths, recording, next] {
            // Applied even when nothing moved, so failures and a cancellation still reach the
            // status.
            m_host.apply(m_trash.moved(*moved));
            if (moved->moved == 0)
                return;
            auto& folder = m_host.shown_folder();
            // The chosen entry may have gone meanwhile; then the selection stays as it is.
            if (auto index = next ? folder.index_of(*next) : std::nullopt)
                folder.selection().move_to(*index, false);
            // The history keeps the paths as given, not the Trash entries they became.
            jobs::Operation operation{jobs::OperationKind::Trash, {}, {}, paths, {}, {}};
            if (recording == Recording::Redone)
                m_history.redone(std::move(operation));
            else
                m_history.record(std::move(operation));
        });
    });
}

void TrashOperations::start_trash_job(std::string title, std::vector<path> paths, std::function<Outcome()> work)
{
    // Done on the window's thread before the job is queued, so an Undo offered now cannot restore
    // items this job is about to change.
    m_trash.forget_undo();
    m_host.start_job(std::move(title), trash_claims(paths), [this, work = std::move(work)](jobs::JobProgress&) {
        auto outcome = std::make_shared<Outcome>(work());
        return jobs::Finish([this, outcome] { m_host.apply(std::move(*outcome)); });
    });
}

void TrashOperations::restore_entries(std::vector<path> paths)
{
    std::string title = i18n::t_args("files-job-restoring", {i18n::count_arg("count", paths.size())});
    start_trash_job(std::move(title), paths, [paths] { return TrashController::restore(paths); });
}

void TrashOperations::purge_entries(std::vector<path> paths)
{
    std::string title = i18n::t_args("files-job-deleting", {i18n::count_arg("count", paths.size())});
    start_trash_job(std::move(title), paths, [paths] { return TrashController::purge(paths); });
}

void TrashOperations::delete_permanently(std::vector<path> paths)
{
    if (paths.empty())
        return;
    const auto& folder = m_host.shown_folder();
    bool in_archive = folder.archive().has_value();
    // An archive's entries or a remote account's have no local file, so the failure is shown and
    // no sheet is asked.
    if (in_archive || folder.presenting()) {
        m_host.set_failure(i18n::t(in_archive ? "files-archive-read-only" : "files-remote-local-commands"));
        return;
    }
    // Only asks; the deletion runs once the sheet's confirmation calls delete_entries_permanently.
    m_host.apply(TrashController::confirm_delete(paths));
}

void TrashOperations::delete_entries_permanently(std::vector<path> paths)
{
    std::string title = i18n::t_args("files-job-deleting", {i18n::count_arg("count", paths.size())});
    // Not a Trash operation: a move to Trash that can still be undone stays undoable.
    jobs::JobClaims claims;
    // Only the items are claimed, not the Trash.
    claims.trees = paths;
    m_host.start_job(std::move(title), std::move(claims), [this, paths](jobs::JobProgress&) {
        auto outcome = std::make_shared<Outcome>(TrashController::delete_permanently(paths));
        return jobs::Finish([this, outcome] { m_host.apply(std::move(*outcome)); });
    });
}

void TrashOperations::empty_trash()
{
    // No paths, so the job claims only the Trash's parent folder.
    start_trash_job(i18n::t("files-job-emptying-trash"), {}, [] { return TrashController::empty_confirmed(); });
}

// Counted from the Trash itself, which is what emptying purges: the command also comes from the
// main menu, the sidebar and scripts while another folder is shown.
Outcome TrashOperations::empty_trash_confirmation() const
{
    // Read at once on the calling thread, to count the items the sheet will name.
    auto items = kavo_trash::list_trashed();
    if (!items) {
        Outcome outcome;
        outcome.status = i18n::t_args("files-empty-trash-failed", {i18n::arg("error", items.error().text)});
        outcome.failed = true;
        return outcome;
    }
    return m_trash.empty(items->size());
}

}
