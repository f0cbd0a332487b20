#include "files_app/file_explorer_widget.hpp"

#include "collab/history_control.hpp"
#include "files_app/history_source.hpp"

namespace files::app {

namespace {

constexpr const char* k_not_applied = "file operation could not be applied";

std::optional<collab::Uuid> conflict_argument(std::string_view command, std::string_view prefix)
{
    if (!command.starts_with(prefix))
        return std::nullopt;
    return kavo_collab::parse_uuid(command.substr(prefix.size()));
}

}

const model::DirectoryEntry* FileExplorerWidget::single_selected_entry() const
{
    auto selected = m_folder.selection().selected();
    if (selected.size() != 1 || selected.front() >= m_folder.entries().size())
        return nullptr;
    return &m_folder.entries()[selected.front()];
}

std::expected<kavo_actions::Json, std::string> FileExplorerWidget::show_version_history(const std::vector<size_t>& indices)
{
    if (indices.size() != 1 || indices.front() >= m_folder.entries().size() || !m_folder.entries()[indices.front()].history)
        return std::unexpected(k_not_applied);
    open_history_panel(m_folder.entries()[indices.front()]);
    return kavo_actions::Json(nullptr);
}

void FileExplorerWidget::show_version_history_of(const std::filesystem::path& path, std::string version)
{
    if (auto index = m_folder.index_of(path)) {
        m_folder.selection().select_only(*index);
        open_history_panel(m_folder.entries()[*index], std::move(version));
    }
}

void FileExplorerWidget::open_history_panel(const model::DirectoryEntry& entry, std::optional<std::string> select_version)
{
    // A file the platform lists no record id for still names its record in its history.
    auto record = entry.record_id ? entry.record_id : entry.history ? std::optional(entry.history->record_id) : std::nullopt;
    if (!record)
        return;
    if (!m_history_source)
        m_history_source = std::make_shared<kavo_ui::FileHistorySource>(kavo_ui::FileHistorySource::open(history_registration(), file_history_operations()));
    if (!m_history_source->set_target({std::string(k_history_subject), kavo_collab::uuid_text(*record), entry.path}))
        return;
    m_history_panel = std::make_unique<kavo_ui::HistoryPanel>(history_texts(entry), m_history_source);
    m_history_panel->load(std::move(select_version));
    mark_dirty();
}

void FileExplorerWidget::close_history_panel()
{
    m_history_panel.reset();
    mark_dirty();
}

std::optional<kavo_ui::EventResult> FileExplorerWidget::route_to_history_panel(const kavo_ui::Event& e)
{
    auto handled = m_history_panel->handle_event(e);
    if (m_history_panel->take_restored() && !rename_open() && !m_drag.active())
        poll_folder();
    if (m_history_panel->take_close_request())
        close_history_panel();
    if (handled != kavo_ui::EventResult::Handled)
        return std::nullopt;
    mark_dirty();
    return handled;
}

void FileExplorerWidget::start_history_change(std::filesystem::path path, collab::HistoryControlRequest request)
{
    apply(m_version_history.start_change(std::move(path), request));
}

bool FileExplorerWidget::run_history_command(const std::string& command)
{
    bool keep = command.starts_with(k_resolve_keep_prefix);
    bool use_other = command.starts_with(k_resolve_other_prefix);
    bool review = command.starts_with(k_merge_review_prefix);
    if (command != k_restore_previous && !keep && !use_other && !review)
        return false;
    const model::DirectoryEntry* entry = single_selected_entry();
    if (!entry || !entry->history) {
        set_failure("file entry is no longer visible");
        return true;
    }
    if (command == k_restore_previous) {
        if (auto version = collab::restorable_version(*entry->history))
            start_history_change(entry->path, collab::RestoreVersion{*version});
        else
            set_failure(k_not_applied);
        return true;
    }
    auto id = conflict_argument(command, keep ? k_resolve_keep_prefix : use_other ? k_resolve_other_prefix : k_merge_review_prefix);
    auto conflicts = open_conflicts(*entry);
    auto conflict = std::find_if(conflicts.begin(), conflicts.end(), [&](const auto* c) { return id && c->id == *id; });
    if (conflict == conflicts.end()) {
        set_failure(k_not_applied);
        return true;
    }
    if (review) {
        open_sheet(m_version_history.open_merge_review(*entry, **conflict));
        return true;
    }
    auto sides = conflict_sides(*entry, **conflict);
    if (!sides) {
        set_failure(k_not_applied);
        return true;
    }
    auto strategy = keep ? kavo_collab::ConflictStrategy::KeepCurrent : kavo_collab::ConflictStrategy::UseOther;
    start_history_change(entry->path, collab::ResolveConflict{(*conflict)->id, strategy, keep ? sides->current : sides->other});
    return true;
}

void FileExplorerWidget::take_finished_history_change()
{
    if (auto done = m_version_history.take_change()) {
        // The platform recorded the change; the listing shows it without losing the selection.
        done->reload = false;
        if (!rename_open() && !m_drag.active())
            poll_folder();
        apply(std::move(*done));
    }
    if (auto verdict = m_version_history.take_merge_review()) {
        const auto& shown = m_overlays.sheet();
        auto mark = std::string(k_merge_review_mark);
        // The review may have been closed, or replaced by another, while the preflight was read.
        if (shown && shown->extra.contains(mark) && verdict->extra.contains(mark) && shown->extra[mark] == verdict->extra[mark])
            open_sheet(std::move(*verdict));
        else
            m_version_history.forget_merge_review();
    }
}

}
