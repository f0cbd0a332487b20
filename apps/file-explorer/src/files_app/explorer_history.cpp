#include "files_app/file_explorer_widget.hpp"

#include "collab/history_control.hpp"
#include "files_app/history_source.hpp"
#include "i18n/catalog.hpp"

#include <algorithm>

namespace files::app {

namespace {

using kavo_actions::Json;

constexpr const char* k_not_applied = "file operation could not be applied";

// Ids for invokes that wait for a history change or a restore; apart from the job manager's
// and from those of sharing changes.

// The history mode's buttons, which automation presses by id.
constexpr std::string_view k_history_restore_control = "kavo.history.restore";
constexpr std::string_view k_history_undo_control = "kavo.history.undo";
constexpr std::string_view k_history_controls[] = {k_history_restore_control, k_history_undo_control, "kavo.history.older", "kavo.history.close"};

// What the invoker of a history change that failed gets back.
Json history_failure(const std::string& message) { return Json{{"id", k_history_failed}, {"message", message}}; }

bool restore_succeeded(kavo_ui::HistoryOutcome outcome)
{
    return outcome == kavo_ui::HistoryOutcome::Applied || outcome == kavo_ui::HistoryOutcome::Unchanged;
}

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
    answer_history_restore_invoke();
    m_history_panel = std::make_unique<kavo_ui::HistoryPanel>(history_texts(entry), m_history_source);
    m_history_panel->load(std::move(select_version));
    mark_dirty();
}

void FileExplorerWidget::close_history_panel()
{
    answer_history_restore_invoke();
    m_history_panel.reset();
    mark_dirty();
}

void FileExplorerWidget::sync_history_panel(const kavo_ui::FrameContext& ctx)
{
    if (!m_history_panel)
        return;
    bool waiting = m_history_panel->restore_pending();
    m_history_panel->sync(ctx);
    if (m_history_panel->take_restored() && !rename_open() && !m_drag.active())
        poll_folder();
    if (waiting && !m_history_panel->restore_pending()) {
        answer_history_restore_invoke();
        mark_dirty();
    }
}

// Answers the invoke that waits for a restore the platform was still applying: with its outcome
// once it has one, or, when the panel goes first, with the restore still being applied.
void FileExplorerWidget::answer_history_restore_invoke()
{
    auto invoke = std::exchange(m_history_invokes.restore, std::nullopt);
    if (!invoke || !m_history_panel || !m_history_panel->last_outcome())
        return;
    const auto& outcome = *m_history_panel->last_outcome();
    std::string text = kavo_ui::history_outcome_text(outcome);
    bool failed = !restore_succeeded(outcome.outcome) && outcome.outcome != kavo_ui::HistoryOutcome::StillApplying;
    failed ? set_failure(text) : set_status(text);
    answer_history_invoke(*invoke, failed);
}

void FileExplorerWidget::answer_history_invoke(jobs::JobId invoke, bool failed)
{
    if (auto* answer = answer_parked_invoke(invoke); failed && answer && *answer)
        (*answer)->result = history_failure((*answer)->text);
}

// The history mode's buttons, pressed by automation. A restore answers with its outcome, which
// may come later when the platform is still applying it.
FileExplorerWidget::Invoked FileExplorerWidget::invoke_history_control(const std::string& id)
{
    if (std::find(std::begin(k_history_controls), std::end(k_history_controls), id) == std::end(k_history_controls))
        return std::unexpected("no such control");
    if (!m_history_panel->activate_control(id))
        return std::unexpected("the control is disabled");
    mark_dirty();
    if (m_history_panel->take_restored() && !rename_open() && !m_drag.active())
        poll_folder();
    if (m_history_panel->take_close_request()) {
        close_history_panel();
        return Json(nullptr);
    }
    const auto& outcome = m_history_panel->last_outcome();
    if ((id != k_history_restore_control && id != k_history_undo_control) || !outcome)
        return Json(nullptr);
    std::string text = kavo_ui::history_outcome_text(*outcome);
    if (m_history_panel->restore_pending()) {
        set_status(text);
        answer_history_restore_invoke();
        m_history_invokes.restore = park_invoke();
        return Json(nullptr);
    }
    if (restore_succeeded(outcome->outcome)) {
        set_status(text);
        return Json(nullptr);
    }
    set_failure(text);
    return history_failure(text);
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

std::expected<void, std::string> FileExplorerWidget::start_history_change(std::filesystem::path path, collab::HistoryControlRequest request)
{
    Outcome started = m_version_history.start_change(std::move(path), request);
    std::optional<std::string> refusal = started.failed ? started.status : std::nullopt;
    apply(std::move(started));
    if (refusal)
        return std::unexpected(std::move(*refusal));
    // An invoke that started the change is answered when the change ends.
    if (m_invoke_jobs.invoking)
        m_history_invokes.change = park_invoke();
    return {};
}

bool FileExplorerWidget::run_history_command(const std::string& command)
{
    bool ours = command == k_restore_previous || command.starts_with(k_resolve_keep_prefix) || command.starts_with(k_resolve_other_prefix)
             || command.starts_with(k_merge_review_prefix);
    if (!ours)
        return false;
    const model::DirectoryEntry* entry = single_selected_entry();
    if (!entry || !entry->history) {
        set_failure("file entry is no longer visible");
        return true;
    }
    auto started = start_history_command(*entry, command);
    if (!started && started.error() == k_not_applied)
        set_failure(k_not_applied);
    return true;
}

// A command of the history block for one entry; a refusal has been said in the status already,
// except that nothing could be applied.
std::expected<void, std::string> FileExplorerWidget::start_history_command(const model::DirectoryEntry& entry, const std::string& command)
{
    if (!entry.history)
        return std::unexpected(k_not_applied);
    if (command == k_restore_previous) {
        auto version = collab::restorable_version(*entry.history);
        if (!version)
            return std::unexpected(k_not_applied);
        return start_history_change(entry.path, collab::RestoreVersion{*version});
    }
    bool keep = command.starts_with(k_resolve_keep_prefix);
    bool use_other = command.starts_with(k_resolve_other_prefix);
    bool review = command.starts_with(k_merge_review_prefix);
    auto id = conflict_argument(command, keep ? k_resolve_keep_prefix : use_other ? k_resolve_other_prefix : k_merge_review_prefix);
    auto conflicts = open_conflicts(entry);
    auto conflict = std::find_if(conflicts.begin(), conflicts.end(), [&](const auto* c) { return id && c->id == *id; });
    if (conflict == conflicts.end() || (!keep && !use_other && !review))
        return std::unexpected(k_not_applied);
    if (review) {
        open_sheet(m_version_history.open_merge_review(entry, **conflict));
        return {};
    }
    auto sides = conflict_sides(entry, **conflict);
    if (!sides)
        return std::unexpected(k_not_applied);
    auto strategy = keep ? kavo_collab::ConflictStrategy::KeepCurrent : kavo_collab::ConflictStrategy::UseOther;
    return start_history_change(entry.path, collab::ResolveConflict{(*conflict)->id, strategy, keep ? sides->current : sides->other});
}

// The history block's commands as invokes of "files.entry-command": ["restore-previous", entry]
// and ["resolve-conflict", entry, conflict id, strategy]. Of the strategies, Keep Current and
// Use Other are started here; a merge goes through its review, and Keep Both is not offered.
std::optional<FileExplorerWidget::Invoked> FileExplorerWidget::invoke_history_command(const std::vector<std::string>& parts, size_t index)
{
    if (parts.empty() || (parts[0] != k_restore_previous && parts[0] != k_resolve_conflict_word))
        return std::nullopt;
    const auto& entry = m_folder.entries()[index];
    std::string command;
    if (parts[0] == k_restore_previous) {
        command = std::string(k_restore_previous);
    } else {
        if (parts.size() < 4)
            return std::unexpected("missing conflict or strategy");
        const std::string& strategy = parts[3];
        if (strategy == collab::strategy_word(kavo_collab::ConflictStrategy::Merge))
            return std::unexpected(i18n::t("files-conflict-workflow-required"));
        if (strategy == collab::strategy_word(kavo_collab::ConflictStrategy::KeepCurrent))
            command = std::string(k_resolve_keep_prefix) + parts[2];
        else if (strategy == collab::strategy_word(kavo_collab::ConflictStrategy::UseOther))
            command = std::string(k_resolve_other_prefix) + parts[2];
        else
            return std::unexpected(i18n::t_args("files-conflict-strategy-unsupported", {i18n::arg("strategy", strategy)}));
    }
    auto started = start_history_command(entry, command);
    if (!started)
        return std::unexpected(started.error());
    return Json(nullptr);
}

void FileExplorerWidget::take_finished_history_change()
{
    if (auto done = m_version_history.take_change()) {
        // The platform recorded the change; the listing shows it without losing the selection.
        done->reload = false;
        bool failed = done->failed;
        if (!rename_open() && !m_drag.active())
            poll_folder();
        apply(std::move(*done));
        if (auto invoke = std::exchange(m_history_invokes.change, std::nullopt))
            answer_history_invoke(*invoke, failed);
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
