/*
 * Drives the history mode for entries of the shown folder and the changes of a file's history that
 * run on VersionChanges' worker. Menu commands, "files.entry-command" invokes and the published
 * actions all end in start_command, which finds a restorable version or an open conflict and hands
 * the request to start_change. An invoke that cannot be answered at once is parked under one of
 * two keys: the change key is answered when sync takes the finished change, and the restore key
 * when the panel's restore stops pending or the panel goes away. sync must run each frame, panel
 * or not, so that finished changes and merge verdicts reach the host.
 */
#include "controllers/versions/versions_controller.hpp"

#include "command/command_table.hpp"
#include "controllers/versions/version_source.hpp"
#include "i18n/catalog.hpp"

#include "kavo_collab/uuid.hpp"

#include <algorithm>

namespace files::app {

namespace {

using kavo_actions::Json;

// The one refusal that run_menu_command reports itself; every other refusal from start_command has
// already been put in the status.
constexpr const char* k_not_applied = "file operation could not be applied";

// The history mode's buttons, which automation presses by id.
constexpr std::string_view k_control_prefix = "kavo.history.";
constexpr std::string_view k_restore_control = "kavo.history.restore";
constexpr std::string_view k_undo_control = "kavo.history.undo";
// invoke_control checks ids against this list, so an id with the prefix that is not listed is "no
// such control" and never reaches the panel.
constexpr std::string_view k_controls[] = {k_restore_control, k_undo_control, "kavo.history.older", "kavo.history.close"};
// The keys invokes wait under for the outstanding change and for a restore the platform still
// applies.
constexpr std::string_view k_change_invoke = "history-change";
constexpr std::string_view k_restore_invoke = "history-restore";

// What the invoker of a history change that failed gets back.
Json history_failure(const std::string& message) { return Json{{"id", k_history_failed}, {"message", message}}; }

// Unchanged counts as success: restoring what the file already shows is not a failure.
bool restore_succeeded(kavo_ui::HistoryOutcome outcome)
{
    return outcome == kavo_ui::HistoryOutcome::Applied || outcome == kavo_ui::HistoryOutcome::Unchanged;
}

// The command's text after the prefix is parsed as a conflict id; nothing when the prefix does not
// match or the rest is no valid UUID.
std::optional<collab::Uuid> conflict_argument(std::string_view command, std::string_view prefix)
{
    if (!command.starts_with(prefix))
        return std::nullopt;
    return kavo_collab::parse_uuid(command.substr(prefix.size()));
}

}

const model::DirectoryEntry* VersionsController::single_selected_entry() const
{
    const auto& folder = m_host.shown_folder();
    auto selected = folder.selection().selected();
    // Null unless exactly one entry is selected and its index still lies within the listing, since
    // the selection can outlive a reload.
    if (selected.size() != 1 || selected.front() >= folder.entries().size())
        return nullptr;
    return &folder.entries()[selected.front()];
}

VersionsController::Invoked VersionsController::show(const std::vector<size_t>& indices)
{
    const auto& entries = m_host.shown_folder().entries();
    // An entry without a history block cannot open the history mode.
    if (indices.size() != 1 || indices.front() >= entries.size() || !entries[indices.front()].history)
        return std::unexpected(k_not_applied);
    open_panel(entries[indices.front()]);
    return Json(nullptr);
}

void VersionsController::show_of(const std::filesystem::path& path, std::string version)
{
    auto& folder = m_host.shown_folder();
    // A path not in the shown folder does nothing.
    if (auto index = folder.index_of(path)) {
        folder.selection().select_only(*index);
        open_panel(folder.entries()[*index], std::move(version));
    }
}

void VersionsController::open_panel(const model::DirectoryEntry& entry, std::optional<std::string> select_version)
{
    // A file the platform lists no record id for still names its record in its history.
    auto record = entry.record_id ? entry.record_id : entry.history ? std::optional(entry.history->record_id) : std::nullopt;
    // Without any record id there is nothing to read history for, and no panel opens.
    if (!record)
        return;
    // Created once and kept, so later panels reuse the same connection.
    if (!m_source)
        m_source = std::make_shared<kavo_ui::FileHistorySource>(kavo_ui::FileHistorySource::open(history_registration(), file_history_operations()));
    // When the target is refused, any panel already open stays as it is.
    if (!m_source->set_target({std::string(k_history_subject), kavo_collab::uuid_text(*record), entry.path}))
        return;
    // The parked restore invoke belongs to the panel being replaced and is answered first; the new
    // panel has no outcome yet.
    answer_restore_invoke();
    m_panel = std::make_unique<kavo_ui::HistoryPanel>(history_texts(entry), m_source);
    m_panel->load(std::move(select_version));
    m_host.mark_dirty();
}

void VersionsController::close_panel()
{
    answer_restore_invoke();
    m_panel.reset();
    m_host.mark_dirty();
}

void VersionsController::sync(const kavo_ui::FrameContext& ctx)
{
    // These run before the panel check because a change or a merge review can finish after the
    // panel closed.
    take_finished_change();
    take_merge_verdict();
    if (!m_panel)
        return;
    // Read before the panel syncs, so a restore that finishes during this frame is seen as the
    // change from pending to done.
    bool waiting = m_panel->restore_pending();
    m_panel->sync(ctx);
    if (m_panel->take_restored())
        m_host.refresh_shown_folder();
    if (waiting && !m_panel->restore_pending()) {
        answer_restore_invoke();
        m_host.mark_dirty();
    }
}

std::optional<kavo_ui::Clock::time_point> VersionsController::next_deadline() const
{
    return m_panel ? m_panel->next_deadline() : std::nullopt;
}

void VersionsController::draw(kavo_ui::Painter& p, const kavo_ui::Theme& theme, const kavo_ui::Rect& content)
{
    if (!m_panel)
        return;
    m_panel->layout(content, theme);
    m_panel->draw(p, theme);
}

void VersionsController::accessibility(std::vector<kavo_ui::AccessNode>& out) const
{
    if (m_panel)
        m_panel->accessibility(out);
}

bool VersionsController::take_panel_requests()
{
    // take_restored is consumed on reading; both sync and this method check it, so whichever runs
    // first refreshes the folder.
    if (m_panel->take_restored())
        m_host.refresh_shown_folder();
    if (!m_panel->take_close_request())
        return false;
    close_panel();
    return true;
}

std::optional<kavo_ui::EventResult> VersionsController::handle_event(const kavo_ui::Event& e)
{
    if (!m_panel)
        return std::nullopt;
    auto handled = m_panel->handle_event(e);
    // Requests are taken even when the panel left the event unhandled.
    take_panel_requests();
    if (handled != kavo_ui::EventResult::Handled)
        return std::nullopt;
    m_host.mark_dirty();
    return handled;
}

// Answers the invoke that waits for a restore the platform was still applying: with its outcome
// once it has one, or, when the panel goes first, with the restore still being applied.
void VersionsController::answer_restore_invoke()
{
    auto& invokes = m_host.invokes();
    if (!invokes.parked(k_restore_invoke))
        return;
    // With no panel or no outcome yet, the invoke gets the host's current status, which says the
    // restore is still being applied.
    if (!m_panel || !m_panel->last_outcome()) {
        invokes.answer(k_restore_invoke, m_host.current_invoke_status());
        return;
    }
    const auto& outcome = *m_panel->last_outcome();
    std::string text = kavo_ui::history_outcome_text(outcome);
    // StillApplying is neither success nor failure and is reported as status.
    bool failed = !restore_succeeded(outcome.outcome) && outcome.outcome != kavo_ui::HistoryOutcome::StillApplying;
    failed ? m_host.set_failure(text) : m_host.set_status(text);
    answer_invoke(k_restore_invoke, failed);
}

void VersionsController::answer_invoke(std::string_view key, bool failed)
{
    // A failed answer keeps the status text and replaces its result with the history failure
    // object built from that text.
    m_host.invokes().answer(key, m_host.current_invoke_status(), [&](kavo_ui::InvokeStatus& answer) {
        if (failed)
            answer.result = history_failure(answer.text);
    });
}

// A restore answers with its outcome, which may come later when the platform is still applying
// it.
std::optional<VersionsController::Invoked> VersionsController::invoke_control(const std::string& id)
{
    if (!m_panel || !id.starts_with(k_control_prefix))
        return std::nullopt;
    if (std::find(std::begin(k_controls), std::end(k_controls), id) == std::end(k_controls))
        return std::unexpected("no such control");
    if (!m_panel->activate_control(id))
        return std::unexpected("the control is disabled");
    m_host.mark_dirty();
    // A control that closed the mode answers with null at once.
    if (take_panel_requests())
        return Json(nullptr);
    const auto& outcome = m_panel->last_outcome();
    // Only restore and undo report an outcome; other controls, or no outcome, answer null.
    if ((id != k_restore_control && id != k_undo_control) || !outcome)
        return Json(nullptr);
    std::string text = kavo_ui::history_outcome_text(*outcome);
    // An earlier parked restore invoke is answered first, then this one is parked until the
    // platform finishes.
    if (m_panel->restore_pending()) {
        m_host.set_status(text);
        answer_restore_invoke();
        m_host.invokes().park(std::string(k_restore_invoke));
        return Json(nullptr);
    }
    if (restore_succeeded(outcome->outcome)) {
        m_host.set_status(text);
        return Json(nullptr);
    }
    m_host.set_failure(text);
    return history_failure(text);
}

std::expected<void, std::string> VersionsController::start_change(std::filesystem::path path, collab::HistoryControlRequest request)
{
    Outcome started = m_changes.start_change(std::move(path), request);
    // The refusal is copied out before `started` is moved into the host.
    std::optional<std::string> refusal = started.failed ? started.status : std::nullopt;
    m_host.apply(std::move(started));
    if (refusal)
        return std::unexpected(std::move(*refusal));
    // Only a change that started parks an invoke, answered by take_finished_change.
    m_host.invokes().park(std::string(k_change_invoke));
    return {};
}

bool VersionsController::run_menu_command(const std::string& command)
{
    bool ours = command == k_restore_previous || command.starts_with(k_resolve_keep_prefix) || command.starts_with(k_resolve_other_prefix)
             || command.starts_with(k_merge_review_prefix);
    if (!ours)
        return false;
    const model::DirectoryEntry* entry = single_selected_entry();
    if (!entry || !entry->history) {
        m_host.set_failure("file entry is no longer visible");
        return true;
    }
    auto started = start_command(*entry, command);
    // Other refusals are already in the status, so only k_not_applied is reported here.
    if (!started && started.error() == k_not_applied)
        m_host.set_failure(k_not_applied);
    return true;
}

// A command of the history block for one entry; a refusal has been said in the status already,
// except that nothing could be applied.
std::expected<void, std::string> VersionsController::start_command(const model::DirectoryEntry& entry, const std::string& command)
{
    if (!entry.history)
        return std::unexpected(k_not_applied);
    if (command != k_restore_previous)
        return start_resolution(entry, command);
    // Nothing when the history names no version to go back to.
    auto version = collab::restorable_version(*entry.history);
    if (!version)
        return std::unexpected(k_not_applied);
    return start_change(entry.path, collab::RestoreVersion{*version});
}

// Keep Current and Use Other start a change; a merge opens its review first.
std::expected<void, std::string> VersionsController::start_resolution(const model::DirectoryEntry& entry, const std::string& command)
{
    bool keep = command.starts_with(k_resolve_keep_prefix);
    bool use_other = command.starts_with(k_resolve_other_prefix);
    bool review = command.starts_with(k_merge_review_prefix);
    // When neither resolve prefix matches, the merge review prefix is tried; an unparsable or
    // missing id leaves `id` empty, so no conflict matches below.
    auto id = conflict_argument(command, keep ? k_resolve_keep_prefix : use_other ? k_resolve_other_prefix : k_merge_review_prefix);
    auto conflicts = open_conflicts(entry);
    auto conflict = std::find_if(conflicts.begin(), conflicts.end(), [&](const auto* c) { return id && c->id == *id; });
    if (conflict == conflicts.end() || (!keep && !use_other && !review))
        return std::unexpected(k_not_applied);
    if (review) {
        // A review starts no change; it opens the merge review sheet.
        m_host.open_sheet(m_changes.open_merge_review(entry, **conflict));
        return {};
    }
    auto sides = conflict_sides(entry, **conflict);
    if (!sides)
        return std::unexpected(k_not_applied);
    auto strategy = keep ? kavo_collab::ConflictStrategy::KeepCurrent : kavo_collab::ConflictStrategy::UseOther;
    // Keep Current passes the current side's version and Use Other the other side's.
    return start_change(entry.path, collab::ResolveConflict{(*conflict)->id, strategy, keep ? sides->current : sides->other});
}

// Of the strategies, Keep Current and Use Other are started here; a merge goes through its
// review, and Keep Both is not offered.
std::optional<VersionsController::Invoked> VersionsController::invoke_entry_command(const std::vector<std::string>& parts, size_t index)
{
    // `index` is not checked here and must name an entry of the shown folder; parts[1] names the
    // entry and is not read.
    if (parts.empty() || (parts[0] != k_restore_previous && parts[0] != k_resolve_conflict_word))
        return std::nullopt;
    const auto& entry = m_host.shown_folder().entries()[index];
    std::string command;
    if (parts[0] == k_restore_previous) {
        command = std::string(k_restore_previous);
    } else {
        if (parts.size() < 4)
            return std::unexpected("missing conflict or strategy");
        const std::string& strategy = parts[3];
        // Merge is refused with the catalog's text, since it needs its review in the window.
        if (strategy == collab::strategy_word(kavo_collab::ConflictStrategy::Merge))
            return std::unexpected(i18n::t("files-conflict-workflow-required"));
        if (strategy == collab::strategy_word(kavo_collab::ConflictStrategy::KeepCurrent))
            command = std::string(k_resolve_keep_prefix) + parts[2];
        else if (strategy == collab::strategy_word(kavo_collab::ConflictStrategy::UseOther))
            command = std::string(k_resolve_other_prefix) + parts[2];
        else
            return std::unexpected(i18n::t_args("files-conflict-strategy-unsupported", {i18n::arg("strategy", strategy)}));
    }
    auto started = start_command(entry, command);
    if (!started)
        return std::unexpected(started.error());
    return Json(nullptr);
}

void VersionsController::take_finished_change()
{
    auto done = m_changes.take_change();
    if (!done)
        return;
    // The platform recorded the change; the listing shows it without losing the selection.
    done->reload = false;
    // Read before `done` is moved into the host.
    bool failed = done->failed;
    // The folder is refreshed before the outcome is applied, and reload was cleared above.
    m_host.refresh_shown_folder();
    m_host.apply(std::move(*done));
    answer_invoke(k_change_invoke, failed);
}

void VersionsController::take_merge_verdict()
{
    auto verdict = m_changes.take_merge_review();
    if (!verdict)
        return;
    const auto& shown = m_host.sheet();
    auto mark = std::string(k_merge_review_mark);
    // The review may have been closed, or replaced by another, while the preflight was read.
    if (shown && shown->extra.contains(mark) && verdict->extra.contains(mark) && shown->extra[mark] == verdict->extra[mark])
        m_host.open_sheet(std::move(*verdict));
    else
        m_changes.forget_merge_review();
}

// Restoring the previous version, and resolving each open conflict either way. A merge goes
// through its review in the window and is not published.
void VersionsController::add_actions(kavo_actions::Resource& resource, const model::DirectoryEntry& entry, const std::string& identity)
{
    using kavo_actions::ActionSpec;
    if (!entry.history)
        return;
    // Restore Previous is published only when a version to restore exists.
    if (collab::restorable_version(*entry.history))
        resource.with_action(ActionSpec(std::string(k_restore_previous), i18n::t("files-restore-previous"), "files.entry-command",
                                        Json::array({std::string(k_restore_previous), identity}), k_entry_class)
                                 .execution(kavo_actions::Execution::Tracked));
    for (const auto* conflict : open_conflicts(entry)) {
        std::string id = kavo_collab::uuid_text(conflict->id);
        // Each open conflict gets two actions, with ids "resolve-keep-current-" or
        // "resolve-use-other-" plus the conflict id, and parameters shaped as invoke_entry_command
        // reads them.
        for (auto strategy : {kavo_collab::ConflictStrategy::KeepCurrent, kavo_collab::ConflictStrategy::UseOther}) {
            bool keep = strategy == kavo_collab::ConflictStrategy::KeepCurrent;
            resource.with_action(ActionSpec((keep ? "resolve-keep-current-" : "resolve-use-other-") + id,
                                            i18n::t(keep ? "files-resolve-keep-current" : "files-resolve-use-other"), "files.entry-command",
                                            Json::array({std::string(k_resolve_conflict_word), identity, id, std::string(collab::strategy_word(strategy))}),
                                            k_entry_class)
                                     .execution(kavo_actions::Execution::Tracked));
        }
    }
}

}
