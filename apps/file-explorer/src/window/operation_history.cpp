/*
 * Runs undo and redo for the window on top of jobs::UndoHistory. undo_last and redo_last each read
 * the next entry and send it by kind: favourite changes go to the places panel at once, moves to
 * Trash go to TrashOperations, and every other kind runs on a job started through the host,
 * claiming the entry's items, but only after the job manager reports them free. The job calls
 * undo_operation or redo_operation, and its Finish callback then reloads the navigator, reports
 * through the status or a failure, and only after that steps the history. Because the history may
 * change while the job runs, undo compares the top entry with its copy before marking it undone.
 */
#include "window/operation_history.hpp"
#include "window/window_parts.hpp"

#include "window/operation_undo.hpp"
#include "window/trash_operations.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

namespace files::app {

using std::filesystem::path;

namespace {

// Both ends of each move, each created item and each source are claimed as trees, because an undo
// or redo touches all of them; the destination is claimed as a folder only when there is one.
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

bool is_favourite_change(const jobs::Operation& operation)
{
    return operation.kind == jobs::OperationKind::AddFavourite || operation.kind == jobs::OperationKind::RemoveFavourite;
}

}

void OperationHistory::undo_trash()
{
    // The Undo beside the bubble and Primary+Z take back the same move to Trash.
    if (const jobs::Operation* top = m_history.next_undo(); top && top->kind == jobs::OperationKind::Trash) {
        undo_last();
        return;
    }
    m_host.apply(m_trash.undo_move());
}

std::optional<std::string> OperationHistory::undo_label() const
{
    const jobs::Operation* next = m_history.next_undo();
    if (!next)
        return std::nullopt;
    // The operation's translated name is put into the menu text.
    return i18n::t_args("files-menu-undo", {i18n::arg("operation", i18n::t(jobs::operation_name_key(next->kind)))});
}

std::optional<std::string> OperationHistory::redo_label() const
{
    const jobs::Operation* next = m_history.next_redo();
    if (!next)
        return std::nullopt;
    return i18n::t_args("files-menu-redo", {i18n::arg("operation", i18n::t(jobs::operation_name_key(next->kind)))});
}

void OperationHistory::undo_trash_move()
{
    Outcome outcome = m_trash.undo_move();
    // The entry counts as undone only when the undo did not fail and the Trash has nothing more to
    // undo.
    bool restored = !outcome.failed && !m_trash.undo_available();
    // An undo the Trash can no longer do exactly is gone; a failed one may be tried again.
    if (restored)
        m_history.undone();
    else if (!m_trash.undo_available())
        m_history.drop_undo();
    m_host.apply(std::move(outcome));
}

void OperationHistory::undo_last()
{
    const jobs::Operation* next = m_history.next_undo();
    if (!next) {
        m_host.set_status(i18n::t("files-nothing-to-undo"));
        return;
    }
    std::string name = i18n::t(jobs::operation_name_key(next->kind));
    if (is_favourite_change(*next)) {
        // Passed a copy of the entry; true means the favourite change is taken back.
        m_host.places().step_favourites(jobs::Operation(*next), true);
        return;
    }
    if (next->kind == jobs::OperationKind::Trash) {
        undo_trash_move();
        return;
    }
    // Copied, because `next` points into the history, which may change before the job finishes.
    jobs::Operation operation = *next;
    // Nothing else may change these items while they are put back.
    if (!m_host.window_jobs().manager().free_for(history_claims(operation))) {
        m_host.set_failure(i18n::t("files-undo-busy"));
        return;
    }
    // Only renames are started as quick.
    bool quick = operation.kind == jobs::OperationKind::Rename;
    std::string title = i18n::t_args("files-menu-undo", {i18n::arg("operation", name)});
    auto claims = history_claims(operation);
    // The operation and its name are captured by value, because the job runs after this call has
    // returned.
    m_host.start_job(std::move(title), std::move(claims), [this, operation, name](jobs::JobProgress&) {
        auto undone = jobs::undo_operation(operation);
        return jobs::Finish([this, undone, name, operation] {
            m_host.navigator().reload();
            // An item changed since the operation gets its own message naming the file; every
            // other failure reports its error text.
            if (!undone && undone.error().changed) {
                m_host.set_failure(i18n::t_args("files-undo-changed", {i18n::arg("operation", name),
                                                                       i18n::arg("name", kavo_services::lossy_utf8(undone.error().changed->filename()))}));
                return;
            }
            if (!undone) {
                m_host.set_failure(i18n::t_args("files-undo-failed", {i18n::arg("operation", name), i18n::arg("error", undone.error().error)}));
                return;
            }
            // The history may have moved on while this ran; only the entry undone is moved over.
            if (const jobs::Operation* top = m_history.next_undo(); top && top->kind == operation.kind
                && top->destination == operation.destination && top->sources == operation.sources)
                m_history.undone();
            m_host.set_status(i18n::t_args("files-undone", {i18n::arg("operation", name)}));
        });
    }, quick);
}

// Moves to the Trash again what of the operation still exists where it was.
void OperationHistory::redo_trash_move(const jobs::Operation& operation, const std::string& name)
{
    // Uses symlink_status, so a dangling link still counts as existing.
    std::vector<path> existing;
    for (const path& item : operation.sources)
        if (std::filesystem::symlink_status(item).type() != std::filesystem::file_type::not_found)
            existing.push_back(item);
    // When nothing is left to trash, the redo entry is dropped, so Redo does not keep offering it.
    if (existing.empty()) {
        m_history.drop_redo();
        m_host.set_failure(
            i18n::t_args("files-redo-failed", {i18n::arg("operation", name), i18n::arg("error", i18n::t("files-nothing-to-redo"))}));
        return;
    }
    // The Trash moves the items and records the result as redone.
    m_trash.start_trash_move(std::move(existing), TrashOperations::Recording::Redone);
}

void OperationHistory::redo_last()
{
    const jobs::Operation* next = m_history.next_redo();
    if (!next) {
        m_host.set_status(i18n::t("files-nothing-to-redo"));
        return;
    }
    std::string name = i18n::t(jobs::operation_name_key(next->kind));
    // Copied before any branch, since later steps may change the history that `next` points into.
    jobs::Operation operation = *next;
    if (is_favourite_change(operation)) {
        m_host.places().step_favourites(operation, false);
        return;
    }
    if (operation.kind == jobs::OperationKind::Trash) {
        redo_trash_move(operation, name);
        return;
    }
    if (!m_host.window_jobs().manager().free_for(history_claims(operation))) {
        m_host.set_failure(i18n::t("files-undo-busy"));
        return;
    }
    bool quick = operation.kind == jobs::OperationKind::Rename;
    std::string title = i18n::t_args("files-menu-redo", {i18n::arg("operation", name)});
    auto claims = history_claims(operation);
    m_host.start_job(std::move(title), std::move(claims), [this, operation, name](jobs::JobProgress&) {
        // Held in a shared pointer, so the Finish callback can later move the operation out of it
        // into the history.
        auto again = std::make_shared<std::expected<jobs::Operation, std::string>>(jobs::redo_operation(operation));
        return jobs::Finish([this, again, name] {
            m_host.navigator().reload();
            if (!*again) {
                m_host.set_failure(i18n::t_args("files-redo-failed", {i18n::arg("operation", name), i18n::arg("error", again->error())}));
                return;
            }
            // The history gets the operation as done this time, for example with the items it just
            // created.
            m_history.redone(std::move(**again));
            m_host.set_status(i18n::t_args("files-redone", {i18n::arg("operation", name)}));
        });
    }, quick);
}

}
