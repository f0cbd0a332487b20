#include "files_app/file_explorer_widget.hpp"

#include "files_app/properties_sheet.hpp"

namespace files::app {

namespace {

std::optional<collab::StorageAction> storage_action_of(CommandKind kind)
{
    switch (kind) {
    case CommandKind::KeepOffline: return collab::StorageAction::KeepOffline;
    case CommandKind::AutomaticStorage: return collab::StorageAction::UseAutomaticStorage;
    case CommandKind::FreeLocalSpace: return collab::StorageAction::FreeLocalSpace;
    case CommandKind::RetryTransfer: return collab::StorageAction::RetryDownload;
    default: return std::nullopt;
    }
}

}

void FileExplorerWidget::start_storage_action(CommandKind kind, const std::vector<size_t>& indices)
{
    auto action = storage_action_of(kind);
    if (!action)
        return;
    std::vector<const model::DirectoryEntry*> selection;
    for (size_t i : indices)
        if (i < pane().folder().entries().size())
            selection.push_back(&pane().folder().entries()[i]);
    if (auto now = m_availability.start(*action, selection, m_operations))
        apply(std::move(*now));
}

void FileExplorerWidget::evict_destructive(std::vector<std::filesystem::path> paths)
{
    if (auto now = m_availability.start_destructive(std::move(paths), m_operations))
        apply(std::move(*now));
}

std::expected<kavo_actions::Json, std::string> FileExplorerWidget::show_availability(const std::vector<size_t>& indices)
{
    if (indices.size() != 1 || indices.front() >= pane().folder().entries().size() || !pane().folder().entries()[indices.front()].availability)
        return std::unexpected("file operation could not be applied");
    open_sheet(availability_sheet(pane().folder().entries()[indices.front()]));
    return kavo_actions::Json(nullptr);
}

void FileExplorerWidget::take_finished_storage_change()
{
    auto done = m_availability.take();
    if (!done)
        return;
    // The platform has taken the requests; what it changed at once (a pin, an eviction) shows
    // now, the rest with the refreshes that follow. The refresh keeps the selection and comes
    // before the outcome, whose status it would not clear anyway; like the timed refresh it
    // waits while rows must stay where they are (a name field open, a drag under way).
    if (!rename_open() && !m_drag.active())
        poll_folder();
    apply(std::move(*done));
}

}
