#pragma once

#include "jobs/tree_print.hpp"

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace files::jobs {

// AddFavourite and RemoveFavourite change the sidebar, no file: the window takes them back
// itself, and undo_operation and redo_operation refuse them.
enum class OperationKind { Rename, Move, Copy, NewFolder, NewFile, Extract, Compress, Trash, AddFavourite, RemoveFavourite };

// The catalog key of the operation's name ("Rename", "Move to Trash").
const char* operation_name_key(OperationKind kind);

// What one operation of the user did, enough to take it back exactly and to do it again.
struct Operation {
    struct Moved {
        std::filesystem::path from;
        std::filesystem::path to;
    };
    struct Created {
        std::filesystem::path item;
        TreePrint print;
    };

    OperationKind kind = OperationKind::Rename;
    // Rename and Move: each item, where it was and where it went.
    std::vector<Moved> moved;
    // Copy, NewFolder, NewFile, Extract, Compress: the items it made.
    std::vector<Created> created;
    // What it was made from (copied items, the template, the archive, the compressed items), and
    // the folder it went into; Trash: the items as they were before they went there.
    std::vector<std::filesystem::path> sources;
    std::filesystem::path destination;
    // NewFolder: the name asked for.
    std::string name;
    // AddFavourite and RemoveFavourite: the folder is `destination`, and this is where it stood
    // in the list of favourites.
    size_t position = 0;
};

// Prints each created item; an item that cannot be printed is left out, so undo never claims it.
std::vector<Operation::Created> created_items(const std::vector<std::filesystem::path>& items);

// The window's last operations, newest last, with the ones undone waiting to be redone.
class UndoHistory {
public:
    static constexpr size_t k_limit = 50;

    // A new operation; whatever waited to be redone is gone.
    void record(Operation operation);
    const Operation* next_undo() const { return m_done.empty() ? nullptr : &m_done.back(); }
    const Operation* next_redo() const { return m_undone.empty() ? nullptr : &m_undone.back(); }
    // The operation was undone: it waits to be redone.
    void undone();
    // The operation was redone as `again` (new prints, new names).
    void redone(Operation again);
    // An undo or redo that cannot be done exactly any more drops the entry.
    void drop_undo() { if (!m_done.empty()) m_done.pop_back(); }
    void drop_redo() { if (!m_undone.empty()) m_undone.pop_back(); }
    size_t size() const { return m_done.size(); }

private:
    std::deque<Operation> m_done;
    std::vector<Operation> m_undone;
};

}
