/*
 * Runs the Trash commands as background jobs: move to Trash, restore, purge, permanent delete and
 * emptying the Trash. Each job claims the paths it touches, and the trash jobs also claim the
 * Trash's parent folder. Deleting inside the Trash asks to purge; deleting elsewhere moves the
 * entries to Trash. A successful move puts the selection on a neighbouring entry and records an
 * undoable Trash operation. Restore, purge and empty first drop the Trash controller's own undo.
 */
#include "files_app/file_explorer_widget.hpp"

#include "files_app/operation_undo.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>

namespace files::app {

using kavo_actions::Json;
using std::filesystem::path;

// ---- Trash -----------------------------------------------------------------------------------

void FileExplorerWidget::delete_entries(std::vector<path> paths)
{
    if (paths.empty())
        return;
    // Inside the Trash a delete means a purge, which is first put to the user as a confirmation.
    if (in_trash()) {
        apply(TrashController::confirm_purge(paths));
        return;
    }
    start_trash_move(std::move(paths), false);
}

namespace {

jobs::JobClaims trash_claims(const std::vector<path>& paths)
{
    jobs::JobClaims claims;
    claims.trees = paths;
    // The Trash folder's parent is claimed too, so no other job changes the Trash while this one
    // runs.
    if (auto trash = TrashController::folder())
        claims.trees.push_back(trash->parent_path());
    return claims;
}

}

// Where the focus goes once these entries are gone: to the first entry after them that stays, else
// to the last one before them, so that Delete can be pressed again on the next item.
std::optional<path> FileExplorerWidget::entry_after(const std::vector<path>& leaving) const
{
    const auto& entries = pane().folder().entries();
    // Each check is a linear search of `leaving`.
    auto goes = [&](size_t i) { return std::find(leaving.begin(), leaving.end(), entries[i].path.fs()) != leaving.end(); };
    // Example: with entries A B C D, leaving {B, C} gives last_going 2 and returns D. Leaving {C,
    // D} gives last_going 3; nothing follows it, so the backward scan from index 2 skips C and
    // returns B.
    std::optional<size_t> last_going;
    for (size_t i = 0; i < entries.size(); ++i)
        if (goes(i))
            last_going = i;
    if (!last_going)
        return std::nullopt;
    for (size_t i = *last_going + 1; i < entries.size(); ++i)
        if (!goes(i))
            return entries[i].path.fs();
    // `i-- > 0` counts down from last_going − 1 to 0 without the unsigned index wrapping.
    for (size_t i = *last_going; i-- > 0;)
        if (!goes(i))
            return entries[i].path.fs();
    return std::nullopt;
}

void FileExplorerWidget::start_trash_move(std::vector<path> paths, bool redo)
{
    std::string title = i18n::t_args("files-job-trashing", {i18n::count_arg("count", paths.size())});
    auto claims = trash_claims(paths);
    // Worked out now, while the leaving entries are still listed.
    auto next = entry_after(paths);
    start_job(std::move(title), std::move(claims), [this, paths, redo, next](jobs::JobProgress&) {
        // Held in a shared_ptr so the result made by the work can be read by the Finish callback.
        auto moved = std::make_shared<TrashController::Moved>(TrashController::move_to_trash(paths));
        return jobs::Finish([this, moved, paths, redo, next] {
            apply(m_trash.moved(*moved));
            // If nothing was moved, the selection stays put and no history is recorded.
            if (moved->moved == 0)
                return;
            if (auto index = next ? pane().folder().index_of(*next) : std::nullopt)
                pane().folder().selection().move_to(*index, false);
            // The operation's sources are all the paths asked for, not only the ones moved.
            jobs::Operation operation{jobs::OperationKind::Trash, {}, {}, paths, {}, {}};
            // A redo goes through redone rather than record, so the history treats it as a redo.
            if (redo)
                m_undo.redone(std::move(operation));
            else
                record_operation(std::move(operation));
        });
    });
}

void FileExplorerWidget::start_trash_job(std::string title, std::vector<path> paths, std::function<Outcome()> work)
{
    // The Trash's own undo is forgotten before restoring, purging or emptying.
    m_trash.forget_undo();
    start_job(std::move(title), trash_claims(paths), [this, work = std::move(work)](jobs::JobProgress&) {
        auto outcome = std::make_shared<Outcome>(work());
        return jobs::Finish([this, outcome] { apply(std::move(*outcome)); });
    });
}

void FileExplorerWidget::restore_entries(std::vector<path> paths)
{
    std::string title = i18n::t_args("files-job-restoring", {i18n::count_arg("count", paths.size())});
    start_trash_job(std::move(title), paths, [paths] { return TrashController::restore(paths); });
}

void FileExplorerWidget::purge_entries(std::vector<path> paths)
{
    std::string title = i18n::t_args("files-job-deleting", {i18n::count_arg("count", paths.size())});
    start_trash_job(std::move(title), paths, [paths] { return TrashController::purge(paths); });
}

void FileExplorerWidget::delete_permanently(std::vector<path> paths)
{
    if (paths.empty())
        return;
    // Nothing of an archive's or a remote account's is a local file of its own to delete.
    if (is_inside_archive() || browsing_remote()) {
        set_failure(i18n::t(is_inside_archive() ? "files-archive-read-only" : "files-remote-local-commands"));
        return;
    }
    apply(TrashController::confirm_delete(paths));
}

void FileExplorerWidget::delete_entries_permanently(std::vector<path> paths)
{
    std::string title = i18n::t_args("files-job-deleting", {i18n::count_arg("count", paths.size())});
    // Not a Trash operation: a move to Trash that can still be undone stays undoable.
    jobs::JobClaims claims;
    // Only the deleted paths are claimed, not the Trash, and forget_undo is not called.
    claims.trees = paths;
    start_job(std::move(title), std::move(claims), [this, paths](jobs::JobProgress&) {
        auto outcome = std::make_shared<Outcome>(TrashController::delete_permanently(paths));
        return jobs::Finish([this, outcome] { apply(std::move(*outcome)); });
    });
}

void FileExplorerWidget::empty_trash()
{
    // No paths are passed, so the job claims only the Trash folder's parent.
    start_trash_job(i18n::t("files-job-emptying-trash"), {}, [] { return TrashController::empty_confirmed(); });
}

}
