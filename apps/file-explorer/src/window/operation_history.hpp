#pragma once

#include "jobs/undo_history.hpp"

#include <optional>
#include <string>

namespace files::app {

class TrashOperations;
class WindowHost;

// Undo and redo of the window's operations (Primary+Z, Primary+Shift+Z and the menu items that
// name them). Renames, moves, copies and creations are taken back on a job that holds their
// items, and only while nothing running holds them; a move to Trash is taken back exactly by
// the Trash; a favourite change takes effect at once.
class OperationHistory {
public:
    OperationHistory(WindowHost& host, jobs::UndoHistory& history, TrashOperations& trash)
        : m_host(host), m_history(history), m_trash(trash)
    {
    }
    OperationHistory(const OperationHistory&) = delete;
    OperationHistory& operator=(const OperationHistory&) = delete;

    void record(jobs::Operation operation) { m_history.record(std::move(operation)); }
    void undo_last();
    void redo_last();
    // "Undo Rename" and the like; nothing when there is nothing to take back or do again.
    std::optional<std::string> undo_label() const;
    std::optional<std::string> redo_label() const;
    // The Undo beside the status after a move to Trash.
    void undo_trash();

private:
    void undo_trash_move();
    void redo_trash_move(const jobs::Operation& operation, const std::string& name);

    WindowHost& m_host;
    jobs::UndoHistory& m_history;
    TrashOperations& m_trash;
};

}
