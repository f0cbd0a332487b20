/*
 * Builds the command context from the folder's situation, the selection, the clipboard and
 * Trash-undo state, adding whether the status lists failures and has found leftovers.
 */
#include "files_app/file_explorer_widget.hpp"

namespace files::app {

CommandContext FileExplorerWidget::command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const
{
    CommandContext context{folder_situation(), selection, clipboard_has_entries(), trash_undo_available(), folder_is_directory};
    context.failures_listed = m_status.lists_failures();
    context.leftovers_found = m_status.found_leftovers();
    return context;
}

}
