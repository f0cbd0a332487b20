/*
 * Carries out undo and redo over the operation history in m_undo. Favourite changes are stepped
 * directly. Trash moves go through the Trash controller's undo, or are redone as a fresh trash
 * move of the items that still exist. Every other operation runs as a job that claims its paths,
 * and is refused while another job holds any of them. When the job finishes, the listing is
 * reloaded, and undo moves the history on only if its top still matches what was undone. The
 * labels name the next operation each way.
 */
#include "files_app/file_explorer_widget.hpp"

#include "files_app/operation_undo.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>

namespace files::app {

using kavo_actions::Json;
using std::filesystem::path;

// ---- Undo and redo ---------------------------------------------------------------------------

void FileExplorerWidget::record_operation(jobs::Operation operation) { m_undo.record(std::move(operation)); }

void FileExplorerWidget::undo_trash()
{
    // The Undo beside the bubble and Primary+Z take back the same move to Trash.
    if (const jobs::Operation* top = m_undo.next_undo(); top && top->kind == jobs::OperationKind::Trash) {
        undo_last();
        return;
    }
    apply(m_trash.undo());
}

std::optional<std::string> FileExplorerWidget::undo_label() const
{
    const jobs::Operation* next = m_undo.next_undo();
    if (!next)
        return std::nullopt;
    return i18n::t_args("files-menu-undo", {i18n::arg("operation", i18n::t(jobs::operation_name_key(next->kind)))});
}

std::optional<std::string> FileExplorerWidget::redo_label() const
{
    const jobs::Operation* next = m_undo.next_redo();
    if (!next)
        return std::nullopt;
    return i18n::t_args("files-menu-redo", {i18n::arg("operation", i18n::t(jobs::operation_name_key(next->kind)))});
}

namespace {

// Both ends of each move, each created item and each source are claimed as trees; the destination
// is claimed as a folder.
jobs::JobClaims history_claims(const jobs::Operation& operation)
{
    jobs::JobClaims claims;
    for (const auto& moved : operation.moved) {
        claims.trees.push_back(moved.from);
        claims.trees.push_back(moved.to);
    }
    for (const auto& created : operation.created)
        claims.trees.push_back(created.item);
    for (const auto& source : operation.sources)
        claims.trees.push_back(source);
    if (!operation.destination.empty())
        claims.folders.push_back(operation.destination);
    return claims;
}

}

void FileExplorerWidget::undo_last()
{
    const jobs::Operation* next = m_undo.next_undo();
    if (!next) {
        set_status(i18n::t("files-nothing-to-undo"));
        return;
    }
    std::string name = i18n::t(jobs::operation_name_key(next->kind));
    if (next->kind == jobs::OperationKind::AddFavourite || next->kind == jobs::OperationKind::RemoveFavourite) {
        // A copy is passed, since `next` points into the history that step_favourites changes.
        step_favourites(jobs::Operation(*next), true);
        return;
    }
    if (next->kind == jobs::OperationKind::Trash) {
        Outcome outcome = m_trash.undo();
        // Counts as restored only if the undo did not fail and the Trash has no undo left.
        bool restored = !outcome.failed && !m_trash.undo_available();
        // An undo the Trash can no longer do exactly is gone; a failed one may be tried again.
        if (restored)
            m_undo.undone();
        else if (!m_trash.undo_available())
            m_undo.drop_undo();
        apply(std::move(outcome));
        return;
    }
    jobs::Operation operation = *next;
    // Nothing else may change these items while they are put back.
    if (!m_jobs.free_for(history_claims(operation))) {
        set_failure(i18n::t("files-undo-busy"));
        return;
    }
    // Renames run as quick jobs.
    bool quick = operation.kind == jobs::OperationKind::Rename;
    std::string title = i18n::t_args("files-menu-undo", {i18n::arg("operation", name)});
    auto claims = history_claims(operation);
    start_job(std::move(title), std::move(claims), [this, operation, name](jobs::JobProgress&) {
        auto undone = jobs::undo_operation(operation);
        return jobs::Finish([this, undone, name, operation] {
            reload();
            // The undo refused because an item changed since the operation; the message names that
            // item's file name.
            if (!undone && undone.error().changed) {
                set_failure(i18n::t_args("files-undo-changed", {i18n::arg("operation", name),
                                                                i18n::arg("name", kavo_services::lossy_utf8(undone.error().changed->filename()))}));
                return;
            }
            if (!undone) {
                set_failure(i18n::t_args("files-undo-failed", {i18n::arg("operation", name), i18n::arg("error", undone.error().error)}));
                return;
            }
            // The history may have moved on while this ran; only the entry undone is moved over.
            if (const jobs::Operation* top = m_undo.next_undo(); top && top->kind == operation.kind
                && top->destination == operation.destination && top->sources == operation.sources)
                m_undo.undone();
            set_status(i18n::t_args("files-undone", {i18n::arg("operation", name)}));
        });
    }, quick);
}

void FileExplorerWidget::redo_last()
{
    const jobs::Operation* next = m_undo.next_redo();
    if (!next) {
        set_status(i18n::t("files-nothing-to-redo"));
        return;
    }
    std::string name = i18n::t(jobs::operation_name_key(next->kind));
    jobs::Operation operation = *next;
    if (operation.kind == jobs::OperationKind::AddFavourite || operation.kind == jobs::OperationKind::RemoveFavourite) {
        step_favourites(operation, false);
        return;
    }
    if (operation.kind == jobs::OperationKind::Trash) {
        // Only sources that still exist are moved again. symlink_status counts a dangling link as
        // existing.
        std::vector<path> existing;
        for (const path& item : operation.sources)
            if (std::filesystem::symlink_status(item).type() != std::filesystem::file_type::not_found)
                existing.push_back(item);
        // With none left, the redo entry is dropped and the failure reported.
        if (existing.empty()) {
            m_undo.drop_redo();
            set_failure(i18n::t_args("files-redo-failed", {i18n::arg("operation", name), i18n::arg("error", i18n::t("files-nothing-to-redo"))}));
            return;
        }
        start_trash_move(std::move(existing), true);
        return;
    }
    if (!m_jobs.free_for(history_claims(operation))) {
        set_failure(i18n::t("files-undo-busy"));
        return;
    }
    bool quick = operation.kind == jobs::OperationKind::Rename;
    std::string title = i18n::t_args("files-menu-redo", {i18n::arg("operation", name)});
    auto claims = history_claims(operation);
    start_job(std::move(title), std::move(claims), [this, operation, name](jobs::JobProgress&) {
        // The redo yields a fresh operation, and redone puts it back onto the undo side of the
        // history.
        auto again = std::make_shared<std::expected<jobs::Operation, std::string>>(jobs::redo_operation(operation));
        return jobs::Finish([this, again, name] {
            reload();
            if (!*again) {
                set_failure(i18n::t_args("files-redo-failed", {i18n::arg("operation", name), i18n::arg("error", again->error())}));
                return;
            }
            m_undo.redone(std::move(**again));
            set_status(i18n::t_args("files-redone", {i18n::arg("operation", name)}));
        });
    }, quick);
}

}
