#pragma once

#include "command/outcome.hpp"
#include "window/trash_controller.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/undo_history.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

class WindowHost;

// The window's side of the Trash: every step runs as a job that holds the items and the Trash,
// and its Outcome is applied on the window's thread. A move to Trash goes into the history of
// operations; restoring, purging and emptying cannot be undone and drop the exact undo of the
// last move, which the Undo beside the status offers.
class TrashOperations {
public:
    TrashOperations(WindowHost& host, jobs::UndoHistory& history) : m_host(host), m_history(history) {}
    TrashOperations(const TrashOperations&) = delete;
    TrashOperations& operator=(const TrashOperations&) = delete;

    // The Delete key: moves the items to the Trash; items of the Trash itself are asked about
    // and deleted for good.
    void delete_entries(std::vector<std::filesystem::path> paths);
    // Shift+Delete: asks whether to delete the items for good, without passing through the
    // Trash. Nothing of an archive's or a remote account's is a local file to delete.
    void delete_permanently(std::vector<std::filesystem::path> paths);
    // What the confirmation sheets confirmed.
    void delete_entries_permanently(std::vector<std::filesystem::path> paths);
    void purge_entries(std::vector<std::filesystem::path> paths);
    void empty_trash();
    void restore_entries(std::vector<std::filesystem::path> paths);
    // The confirmation to empty the Trash, or the failure to read it.
    Outcome empty_trash_confirmation() const;

    // A move done again by redo is recorded as redone, not as a new operation (which would
    // clear what is left to redo).
    enum class Recording { New, Redone };
    void start_trash_move(std::vector<std::filesystem::path> paths, Recording recording);

    // The exact undo of the last move to Trash, while nothing else changed what it put there.
    Outcome undo_move() { return m_trash.undo(); }
    bool undo_available() const { return m_trash.undo_available(); }
    // Screenshots: a move to Trash that can be undone.
    void set_undo(std::vector<std::filesystem::path> trashed) { m_trash.set_undo(std::move(trashed)); }

private:
    // Where the focus goes once these entries are gone.
    std::optional<std::filesystem::path> entry_after(const std::vector<std::filesystem::path>& leaving) const;
    void start_trash_job(std::string title, std::vector<std::filesystem::path> paths, std::function<Outcome()> work);

    WindowHost& m_host;
    jobs::UndoHistory& m_history;
    // The Trash entries the last move to Trash created, while undo can restore exactly them.
    TrashController m_trash;
};

}
