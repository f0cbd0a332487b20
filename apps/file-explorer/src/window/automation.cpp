/*
 * Turns automation action invocations into window commands, control presses and controller calls,
 * returning a JSON result or an error text. handlers() builds a static table once from the command
 * table plus the window's own actions. dispatch_invocation() first drains pending view requests,
 * then looks the action up, then tries the nearby prefix, then the share service. invoke() records
 * an invoke status only when the status line changed during the call. Most handlers resolve
 * entries by identity string against the shown folder and refuse stale or mismatched payloads
 * before executing. The job functions expose jobs of the window's job manager for listing, ending
 * and cancelling.
 */
#include "window/automation.hpp"
#include "window/window_parts.hpp"

#include "window/file_operations.hpp"
#include "collab/history_control.hpp"
#include "command/resource_identity.hpp"
#include "controllers/nearby/nearby_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "controllers/search/search_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "window/explorer_views.hpp"
#include "window/status_line.hpp"
#include "window/trash_controller.hpp"
#include "window/window_host.hpp"
#include "window/window_jobs.hpp"
#include "fileops/templates.hpp"
#include "kavo_ui/sysdirs.hpp"
#include "pane/pane.hpp"

#include <utility>

namespace files::app {

using kavo_actions::Json;

namespace {

// Failure texts go back to the caller as they stand (plain English, not catalog messages).
constexpr const char* k_invalid_kind = "file command has an invalid operation kind";
constexpr const char* k_not_applied = "file operation could not be applied";

// The strings of a JSON array payload, or nothing when it is not an array of strings.
std::optional<std::vector<std::string>> strings_of(const Json& payload)
{
    // A non-array payload, or any non-string element, rejects the whole payload. An empty array
    // yields an empty vector, which callers reject by size.
    if (!payload.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : payload) {
        if (!v.is_string())
            return std::nullopt;
        out.push_back(v.get<std::string>());
    }
    return out;
}

}

// ---- Invocations -----------------------------------------------------------------------------

Automation::Invoked Automation::invoke(const kavo_ui::ActionInvocation& call)
{
    // Comparing serials keeps a status from an earlier invocation from being reported as this
    // one's. m_last_invoke_status is cleared on every call and set only on a change.
    uint64_t before = m_host.status_line().serial();
    m_invokes.begin();
    auto result = dispatch_invocation(call);
    m_invokes.end();
    m_last_invoke_status.reset();
    if (m_host.status_line().serial() != before)
        m_last_invoke_status = current_invoke_status();
    return result;
}

std::optional<kavo_ui::InvokeStatus> Automation::current_invoke_status() const { return m_host.status_line().invoke_status(); }

std::optional<size_t> Automation::entry_index_by_identity(std::string_view identity) const
{
    // The result is nothing when no entry of the shown folder has that identity, for example after
    // the folder reloaded without it.
    return index_by_identity(m_host.shown_folder().entries(), identity);
}

// The published actions and their handlers, built once: every action the command table
// publishes, then the window's own actions that are no commands.
const std::unordered_map<std::string_view, Automation::Handler>& Automation::handlers()
{
    // The static local is built on first use. emplace never overwrites, so the first handler for
    // an action wins: all default rows of scope Entries share "files.entry-command" and map to one
    // entry for invoke_entry_command. An own action colliding with a command row keeps the row's
    // handler.
    static const auto table = [] {
        std::unordered_map<std::string_view, Handler> out;
        for (const CommandRow& row : command_table())
            if (!row.action.empty())
                out.emplace(row.action, command_handler(row));
        const std::pair<std::string_view, Handler> own[] = {
            {"files.refresh", &Automation::invoke_refresh},
            {kavo_actions::k_control_invoke, &Automation::invoke_control},
            {kavo_actions::k_segmented_select, &Automation::invoke_segment},
            {"files.new-from-template", &Automation::invoke_new_from_template},
            {"files.remote-dav", &Automation::invoke_remote},
            {"files.remote-account", &Automation::invoke_remote},
            {"files.reveal-record", &Automation::invoke_reveal_record},
        };
        for (const auto& [action, handler] : own)
            out.emplace(action, handler);
        return out;
    }();
    return table;
}

// A command published under an action of its own takes a payload of its own; the others share
// the entry or the folder command's action, whose payload names the command. The one-time link
// is the share service's action.
Automation::Handler Automation::command_handler(const CommandRow& row)
{
    switch (row.kind) {
    case CommandKind::Open: return &Automation::invoke_open;
    case CommandKind::Rename: return &Automation::invoke_rename;
    case CommandKind::NewFolder: return &Automation::invoke_new_folder;
    case CommandKind::Paste: return &Automation::invoke_paste;
    case CommandKind::ShareLink: return &Automation::invoke_platform_action;
    default: return row.scope == CommandScope::Entries ? &Automation::invoke_entry_command : &Automation::invoke_folder_command;
    }
}

Automation::Invoked Automation::dispatch_invocation(const kavo_ui::ActionInvocation& call)
{
    // What the views asked for runs first, so the invocation sees the state the user sees.
    m_host.input().run_pending_requests();
    // Handlers are member-function pointers, called on this.
    if (auto found = handlers().find(call.action); found != handlers().end())
        return (this->*found->second)(call);
    // Nearby actions are matched by prefix rather than listed, and get the call's arguments.
    if (call.action.starts_with("files.nearby-"))
        return m_controllers.nearby.invoke(call.action, call.payload, kavo_actions::ActionArgs(call.args));
    // Anything else goes to the share service, which yields an "unknown file action" error when it
    // does not know the action.
    return invoke_platform_action(call);
}

Automation::Invoked Automation::invoke_refresh(const kavo_ui::ActionInvocation&)
{
    std::error_code ec;
    // The error_code overload does not throw; an error also counts as missing and reports the
    // folder as gone.
    if (!std::filesystem::exists(m_host.shown_folder().current_dir(), ec))
        return std::unexpected("The current folder no longer exists");
    return m_commands.execute(cmd::Refresh{});
}

Automation::Invoked Automation::invoke_control(const kavo_ui::ActionInvocation& call)
{
    if (!call.payload.is_string())
        return std::unexpected("no such control");
    const std::string id = call.payload.get<std::string>();
    Pane& pane = m_host.active_pane();
    bool trash_undo = m_host.files().trash().undo_available();
    kavo_ui::Button* shown = m_host.status_line().button(trash_undo);
    // Retry counts only while the pane shows a load error, and Undo only while trash undo is
    // available. Next comes the status line's shown button; any other id is looked up in the
    // toolbar.
    kavo_ui::Button* button = id == pane.retry_button().id() && pane.load_error() ? &pane.retry_button()
                            : id == m_views.undo_button.id() && trash_undo        ? &m_views.undo_button
                            : shown && id == shown->id()                          ? shown
                                                                                  : m_views.toolbar.button(id);
    // Version history controls are offered the id before any button checks.
    if (auto history = m_controllers.versions.invoke_control(id))
        return std::move(*history);
    // The location entry is no button: naming it starts location editing.
    if (id == pane.path_bar().entry().input().id() || id == "files.path_input") {
        m_host.menus().begin_location_edit();
        return Json(nullptr);
    }
    if (!button)
        return std::unexpected("no such control");
    if (!button->enabled())
        return std::unexpected("the control is disabled");
    button->activate();
    // The activated button only queued a request; running the queue here applies it before the
    // result is returned.
    m_host.input().run_pending_requests();
    return Json(nullptr);
}

Automation::Invoked Automation::invoke_segment(const kavo_ui::ActionInvocation& call)
{
    kavo_actions::ActionArgs args(call.args);
    auto index = args.integer("index");
    // In compact width the toggle does not exist, so the view mode cannot be set this way.
    if (!call.payload.is_string() || call.payload.get<std::string>() != "files.view-mode" || !m_views.toolbar.view_toggle())
        return std::unexpected("no such control");
    // Only 0 (List) and 1 (Grid) exist.
    if (!index || *index < 0 || *index > 1)
        return std::unexpected("segment index out of range");
    m_host.menus().control_activated("files.view-mode", size_t(*index));
    return Json(nullptr);
}

Automation::Invoked Automation::invoke_remote(const kavo_ui::ActionInvocation& call)
{
    return m_controllers.remote.invoke(call, call.action == "files.remote-account");
}

Automation::Invoked Automation::invoke_reveal_record(const kavo_ui::ActionInvocation& call)
{
    return m_controllers.search.reveal(call.payload);
}

Automation::Invoked Automation::invoke_folder_command(const kavo_ui::ActionInvocation& call)
{
    const Json& payload = call.payload;
    if (!payload.is_string())
        return std::unexpected(k_invalid_kind);
    auto kind = command_by_word(payload.get<std::string>());
    // The command word must belong to the invoked action, so a word cannot run under another
    // command's action.
    if (!kind || command_row(*kind).action != call.action)
        return std::unexpected(k_invalid_kind);
    const auto& row = command_row(*kind);
    if (auto checked = kavo_actions::enforce_operation_type(row.effect_class, call.effect_class, k_invalid_kind); !checked)
        return std::unexpected(checked.error());
    const std::filesystem::path& folder = m_host.shown_folder().current_dir();
    std::error_code ec;
    // Adding or removing a favourite needs a real directory as the current location.
    if ((*kind == CommandKind::AddFavorite || *kind == CommandKind::RemoveFavorite) && !std::filesystem::is_directory(folder, ec))
        return std::unexpected("the current location cannot be a favourite");
    return m_commands.execute(*command_for(*kind, {{}, std::nullopt, folder, {}}));
}

Automation::Invoked Automation::invoke_new_folder(const kavo_ui::ActionInvocation& call)
{
    kavo_actions::ActionArgs args(call.args);
    std::string name;
    // The "value" argument takes precedence over a string payload. With neither, the command gets
    // an empty name.
    if (auto value = args.text("value"))
        name = *value;
    else if (call.payload.is_string())
        name = call.payload.get<std::string>();
    return m_commands.execute(cmd::NewFolder{name});
}

Automation::Invoked Automation::invoke_open(const kavo_ui::ActionInvocation& call)
{
    if (!call.payload.is_string())
        return std::unexpected("file location is no longer available");
    const std::string target = call.payload.get<std::string>();
    // A target is tried first as a shown entry, then as a sidebar place, and last as a search
    // result.
    if (auto index = entry_index_by_identity(target))
        return m_commands.execute(cmd::OpenEntry{*index});
    for (size_t row = 0; row < m_views.sidebar.row_count(); ++row)
        if (place_identity(m_views.sidebar.row_place(row).path) == target)
            return m_commands.execute(cmd::OpenPath{m_views.sidebar.row_place(row).path});
    return m_controllers.search.open_result(target);
}

Automation::Invoked Automation::invoke_new_from_template(const kavo_ui::ActionInvocation& call)
{
    auto folder = fileops::templates_folder(kavo_ui::sysdirs::user_home());
    std::error_code ec;
    // The Templates folder must exist before any template is matched.
    if (!folder || !std::filesystem::is_directory(*folder, ec))
        return std::unexpected("the Templates directory is unavailable");
    if (call.payload.is_string())
        for (const auto& t : m_host.files().templates())
            if (template_identity(t.path) == call.payload.get<std::string>())
                return m_commands.execute(cmd::NewFromTemplate{t.path});
    return std::unexpected("the template is no longer available");
}

Automation::Invoked Automation::invoke_entry_command(const kavo_ui::ActionInvocation& call)
{
    // The payload is [command word, entry identity] and may have a third element with an argument.
    auto parts = strings_of(call.payload);
    if (!parts || parts->size() < 2)
        return std::unexpected("missing file resource");
    auto index = entry_index_by_identity((*parts)[1]);
    if (!index)
        return std::unexpected("file entry is no longer visible");
    model::FolderModel& folder = m_host.shown_folder();
    // The entry is selected before the command is checked, so the selection changes even when a
    // later check refuses.
    folder.selection().select_only(*index);
    m_host.mark_dirty();
    if (auto history = m_controllers.versions.invoke_entry_command(*parts, *index))
        return std::move(*history);
    auto kind = command_by_word((*parts)[0]);
    if (!kind || command_row(*kind).action != "files.entry-command")
        return std::unexpected(k_invalid_kind);
    // Trashing inside Trash is refused; deleting there needs its own confirmed action.
    if (*kind == CommandKind::Trash && TrashController::contains(folder.current_dir()))
        return std::unexpected("Use the separately confirmed permanent-delete action for items already in Trash");
    const model::DirectoryEntry& entry = folder.entries()[*index];
    if (*kind == CommandKind::Sharing && !entry.record_id)
        return std::unexpected("sharing is unavailable for this file");
    const model::DirectoryEntry* chosen[] = {&entry};
    // Availability is checked as if the user had chosen just this entry.
    if (!command_row(*kind).available(m_commands.command_context(chosen, true)))
        return std::unexpected(k_not_applied);
    // Version History may name the version to select: "files-history-version:" and its id. An
    // argument that names no version is ignored.
    if (*kind == CommandKind::History && parts->size() > 2)
        if (auto version = collab::history_version_argument((*parts)[2])) {
            m_controllers.versions.open_panel(entry, kavo_collab::uuid_text(*version));
            return Json(nullptr);
        }
    return m_commands.execute(cmd::EntryAction{*kind, {*index}});
}

Automation::Invoked Automation::invoke_paste(const kavo_ui::ActionInvocation&)
{
    // Taking the foreign clipboard first lets entries copied by other applications count as
    // pasteable.
    m_host.files().take_foreign_clipboard();
    if (!m_host.files().clipboard_has_entries())
        return std::unexpected("The clipboard is empty");
    return m_commands.execute(cmd::Paste{});
}

Automation::Invoked Automation::invoke_rename(const kavo_ui::ActionInvocation& call)
{
    auto parts = strings_of(call.payload);
    if (!parts || parts->size() < 2)
        return std::unexpected("missing new file name");
    auto index = entry_index_by_identity((*parts)[0]);
    if (!index)
        return std::unexpected("file entry is no longer visible");
    // A "value" argument overrides the name in the payload.
    std::string name = kavo_actions::ActionArgs(call.args).text("value").value_or((*parts)[1]);
    return m_commands.execute(cmd::RenameEntry{*index, name});
}

Automation::Invoked Automation::invoke_platform_action(const kavo_ui::ActionInvocation& call)
{
    if (auto invoked = m_controllers.share.invoke(call.action, call.payload))
        return *invoked;
    return std::unexpected("unknown file action " + call.action);
}

// ---- Jobs an invocation started --------------------------------------------------------------

void Automation::job_ended(jobs::JobId id)
{
    // The status is recorded only when m_invokes reports a true result for this job end.
    if (m_invokes.job_ended(id, current_invoke_status()))
        m_last_invoke_status = current_invoke_status();
}

std::optional<uint64_t> Automation::invoke_job()
{
    // The predicate asks the job manager whether a job id still exists.
    return m_invokes.take_invoke_job([this](jobs::JobId id) { return m_host.window_jobs().manager().has(id); });
}

std::optional<std::optional<kavo_ui::InvokeStatus>> Automation::job_end(uint64_t job) { return m_invokes.take_job_end(job); }

nlohmann::ordered_json Automation::jobs() const
{
    auto list = nlohmann::ordered_json::array();
    // Cancelling takes precedence; every state other than Queued is reported as running.
    for (const jobs::JobInfo& job : m_host.window_jobs().manager().list())
        list.push_back({{"id", job.id},
                        {"title", job.title},
                        {"done", job.done},
                        {"total", job.total},
                        {"bytes_done", job.bytes_done},
                        {"bytes_total", job.bytes_total},
                        {"current", job.current},
                        {"state", job.cancelling ? "cancelling" : job.state == jobs::JobInfo::State::Queued ? "queued" : "running"}});
    return list;
}

std::expected<void, std::string> Automation::cancel_job(uint64_t job)
{
    return m_host.window_jobs().cancel(job);
}

}
