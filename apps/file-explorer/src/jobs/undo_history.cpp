/*
 * Holds undo state as two stacks. Done operations sit in a deque capped at k_limit, and the oldest
 * are dropped first when it overflows. Undone operations wait on a redo stack, which any newly
 * recorded operation clears.
 */
#include "jobs/undo_history.hpp"

namespace files::jobs {

using std::filesystem::path;

const char* operation_name_key(OperationKind kind)
{
    switch (kind) {
    case OperationKind::Rename: return "files-op-rename";
    case OperationKind::Move: return "files-op-move";
    case OperationKind::Copy: return "files-op-copy";
    case OperationKind::NewFolder: return "files-op-new-folder";
    case OperationKind::NewFile: return "files-op-new-file";
    case OperationKind::Extract: return "files-op-extract";
    case OperationKind::Compress: return "files-op-compress";
    case OperationKind::Trash: return "files-op-trash";
    case OperationKind::AddFavourite: return "files-op-add-favourite";
    case OperationKind::RemoveFavourite: return "files-op-remove-favourite";
    }
    // This is reached only for a value outside the enumerators.
    return "files-op-move";
}

std::vector<Operation::Created> created_items(const std::vector<path>& items)
{
    std::vector<Operation::Created> created;
    for (const path& item : items)
        if (auto print = print_tree(item))
            created.push_back({item, std::move(*print)});
    return created;
}

void UndoHistory::record(Operation operation)
{
    // A new operation starts a new branch of history, so older redo entries cannot be replayed on
    // top of it.
    m_undone.clear();
    m_done.push_back(std::move(operation));
    while (m_done.size() > k_limit)
        m_done.pop_front();
}

void UndoHistory::undone()
{
    if (m_done.empty())
        return;
    m_undone.push_back(std::move(m_done.back()));
    // The newest done operation becomes the top of the redo stack.
    m_done.pop_back();
}

void UndoHistory::redone(Operation again)
{
    // The top redo entry is the one just redone; it is replaced by `again`, which carries the new
    // prints and names.
    if (!m_undone.empty())
        m_undone.pop_back();
    m_done.push_back(std::move(again));
    while (m_done.size() > k_limit)
        m_done.pop_front();
}

}
