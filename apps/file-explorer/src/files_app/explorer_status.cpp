#include "files_app/file_explorer_widget.hpp"

#include "fileops/leftovers.hpp"
#include "i18n/catalog.hpp"

namespace files::app {

CommandContext FileExplorerWidget::command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const
{
    CommandContext context{folder_situation(), selection, clipboard_has_entries(), trash_undo_available(), folder_is_directory};
    context.failures_listed = !m_offers.failures.empty();
    context.leftovers_found = !m_offers.leftovers.empty();
    return context;
}

void FileExplorerWidget::show_failures()
{
    if (m_offers.failures.empty())
        return;
    Sheet sheet;
    sheet.title = i18n::t("files-failures-title");
    sheet.summary = i18n::t_args("files-failures-summary", {i18n::count_arg("count", m_offers.failures.size())});
    sheet.details = m_offers.failures;
    open_sheet(std::move(sheet));
}

void FileExplorerWidget::find_leftovers()
{
    m_offers.leftovers = pane().folder().leftover_names().empty()
        ? std::vector<fileops::Leftover>{}
        : fileops::find_leftovers(pane().folder().current_dir(), pane().folder().leftover_names());
}

void FileExplorerWidget::recover_leftovers()
{
    if (m_offers.leftovers.empty())
        return;
    fileops::Recovery recovery = fileops::recover_leftovers(pane().folder().current_dir(), m_offers.leftovers);
    Outcome outcome;
    outcome.reload = true;
    if (!recovery.placed.empty())
        outcome.select = recovery.placed.front();
    if (recovery.failures.empty()) {
        outcome.status = i18n::t_args("files-leftovers-recovered", {i18n::count_arg("placed", recovery.placed.size()),
                                                                    i18n::count_arg("removed", recovery.removed)});
    } else {
        outcome.status = i18n::t_args("files-leftovers-recover-failed", {i18n::arg("failures", join_failures(recovery.failures))});
        outcome.failures = std::move(recovery.failures);
    }
    apply(std::move(outcome));
}

}
