/*
 * Routes automation invocations of the file window to handlers by action name and answers each
 * with a JSON result or an error text. invoke brackets dispatch_invocation with m_invokes.begin
 * and end, and keeps the status the call produced only when the status serial moved during it.
 * dispatch_invocation first runs the requests the views queued, then compares the action against
 * fixed names in turn; whatever none of them claims goes to the sharing handler and otherwise
 * fails as unknown. Handlers resolve payload identities against the current listing, sidebar
 * places, templates or search results, refuse targets that are gone or disabled, and hand the work
 * to execute as a command.
 */
#include "files_app/file_explorer_widget.hpp"

#include "collab/history_control.hpp"

#include "command/resource_identity.hpp"

namespace files::app {

using kavo_actions::Json;

namespace {

// Failure texts go back to the caller as they stand (plain English, not catalog messages).
constexpr const char* k_invalid_kind = "file command has an invalid operation kind";
constexpr const char* k_not_applied = "file operation could not be applied";

// The strings of a JSON array payload, or nothing when it is not an array of strings.
std::optional<std::vector<std::string>> strings_of(const Json& payload)
{
    if (!payload.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : payload) {
        // One non-string element rejects the whole payload, so ["rename", 3] gives nothing rather
        // than a partial list; an empty array gives an empty vector, which callers turn away
        // through their size checks.
        if (!v.is_string())
            return std::nullopt;
        out.push_back(v.get<std::string>());
    }
    return out;
}

}

std::optional<size_t> FileExplorerWidget::entry_index_by_identity(std::string_view identity) const
{
    // Only the active pane's current listing is searched, so an item that is no longer listed
    // there yields nothing.
    return index_by_identity(pane().folder().entries(), identity);
}

std::expected<Json, std::string> FileExplorerWidget::invoke(const kavo_ui::ActionInvocation& call)
{
    // The serial is taken before dispatch: a changed serial afterwards is the only sign that this
    // call set a status.
    uint64_t before = m_status.serial();
    m_invokes.begin();
    auto result = dispatch_invocation(call);
    m_invokes.end();
    // Cleared first, so a call that set no status does not report the one an earlier call left
    // behind.
    m_last_invoke_status.reset();
    if (m_status.serial() != before)
        m_last_invoke_status = current_invoke_status();
    return result;
}

std::expected<Json, std::string> FileExplorerWidget::dispatch_invocation(const kavo_ui::ActionInvocation& call)
{
    // What the views asked for runs first, so the invocation sees the state the user sees.
    run_pending_requests();
    const Json& payload = call.payload;
    kavo_actions::ActionArgs args(call.args);
    const std::string& action = call.action;
    // Exact names are tested before the "files.nearby-" prefix; an action matching none of them
    // falls through to invoke_platform_action.
    if (action == "files.refresh")
        return invoke_refresh();
    if (action == kavo_actions::k_control_invoke)
        return invoke_control(payload);
    if (action == kavo_actions::k_segmented_select)
        return invoke_segment(payload, args);
    if (action == "files.folder-command")
        return invoke_folder_command(call);
    if (action == "files.new-folder")
        return invoke_new_folder(payload, args);
    if (action == "files.open")
        return invoke_open(payload);
    if (action == "files.new-from-template")
        return invoke_new_from_template(payload);
    if (action == "files.entry-command")
        return invoke_entry_command(payload);
    if (action == "files.paste")
        return invoke_paste();
    if (action == "files.rename")
        return invoke_rename(payload, args);
    if (action == "files.remote-dav" || action == "files.remote-account")
        return m_remote.invoke(call, action == "files.remote-account");
    if (action == "files.reveal-record")
        return m_search.reveal(payload);
    if (action.starts_with("files.nearby-"))
        return m_nearby.invoke(action, payload, args);
    return invoke_platform_action(action, payload);
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_refresh()
{
    std::error_code ec;
    // With the error_code overload a filesystem error counts as the folder being gone instead of
    // throwing.
    if (!std::filesystem::exists(pane().folder().current_dir(), ec))
        return std::unexpected("The current folder no longer exists");
    return execute(cmd::Refresh{});
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_control(const Json& payload)
{
    if (!payload.is_string())
        return std::unexpected("no such control");
    const std::string id = payload.get<std::string>();
    kavo_ui::Button* shown = status_button();
    // The first match wins: the retry button only while a load error is shown, the undo button
    // only while trash undo is available, then the status button, then a toolbar lookup by id.
    kavo_ui::Button* button = id == pane().retry_button().id() && load_error() ? &pane().retry_button()
                            : id == m_views.undo_button.id() && trash_undo_available() ? &m_views.undo_button
                            : shown && id == shown->id()                              ? shown
                                                                                      : m_views.toolbar.button(id);
    // History controls are offered to m_versions before the path field and the button checks; any
    // result it returns is the answer.
    if (auto history = m_versions.invoke_control(id))
        return std::move(*history);
    // Either id opens the location field for editing without a button lookup.
    if (id == pane().path_bar().entry().input().id() || id == "files.path_input") {
        begin_location_edit();
        return Json(nullptr);
    }
    if (!button)
        return std::unexpected("no such control");
    if (!button->enabled())
        return std::unexpected("the control is disabled");
    button->activate();
    // Running the queued requests here makes the button's effect happen before the invoke returns.
    run_pending_requests();
    return Json(nullptr);
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_segment(const Json& payload, const kavo_actions::ActionArgs& args)
{
    auto index = args.integer("index");
    if (!payload.is_string() || payload.get<std::string>() != "files.view-mode" || !m_views.toolbar.view_toggle())
        return std::unexpected("no such control");
    // Only the view-mode toggle exists here, with two segments: an index of 2, a negative one or
    // none at all is out of range.
    if (!index || *index < 0 || *index > 1)
        return std::unexpected("segment index out of range");
    control_activated("files.view-mode", size_t(*index));
    return Json(nullptr);
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_folder_command(const kavo_ui::ActionInvocation& call)
{
    const Json& payload = call.payload;
    if (!payload.is_string())
        return std::unexpected(k_invalid_kind);
    auto kind = command_by_word(payload.get<std::string>());
    // The command's row must belong to the action the call came in under, so a word meant for
    // entry commands is refused here.
    if (!kind || command_row(*kind).action != call.action)
        return std::unexpected(k_invalid_kind);
    const auto& row = command_row(*kind);
    // The effect class the call declared is checked against the row's; the check's error text is
    // passed back unchanged.
    if (auto checked = kavo_actions::enforce_operation_type(row.effect_class, call.effect_class, k_invalid_kind); !checked)
        return std::unexpected(checked.error());
    std::error_code ec;
    // A favourite must be a directory; an error from is_directory counts as not one.
    if ((*kind == CommandKind::AddFavorite || *kind == CommandKind::RemoveFavorite) && !std::filesystem::is_directory(pane().folder().current_dir(), ec))
        return std::unexpected("the current location cannot be a favourite");
    // The command's context names the current folder and no entries.
    return execute(*command_for(*kind, {{}, std::nullopt, pane().folder().current_dir(), {}}));
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_new_folder(const Json& payload, const kavo_actions::ActionArgs& args)
{
    std::string name;
    // A "value" argument takes precedence over the payload; an empty name is passed on and
    // new_folder then uses the default name.
    if (auto value = args.text("value"))
        name = *value;
    else if (payload.is_string())
        name = payload.get<std::string>();
    return execute(cmd::NewFolder{name});
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_open(const Json& payload)
{
    if (!payload.is_string())
        return std::unexpected("file location is no longer available");
    const std::string target = payload.get<std::string>();
    // Lookup order: an entry of the listing, then a sidebar place, then a search result.
    if (auto index = entry_index_by_identity(target))
        return execute(cmd::OpenEntry{*index});
    for (size_t row = 0; row < m_views.sidebar.row_count(); ++row)
        if (place_identity(m_views.sidebar.row_place(row).path) == target)
            return execute(cmd::OpenPath{m_views.sidebar.row_place(row).path});
    return m_search.open_result(target);
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_new_from_template(const Json& payload)
{
    auto folder = templates_folder();
    std::error_code ec;
    if (!folder || !std::filesystem::is_directory(*folder, ec))
        return std::unexpected("the Templates directory is unavailable");
    if (payload.is_string())
        for (const auto& t : templates())
            if (template_identity(t.path) == payload.get<std::string>())
                return execute(cmd::NewFromTemplate{t.path});
    return std::unexpected("the template is no longer available");
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_entry_command(const Json& payload)
{
    auto parts = strings_of(payload);
    // The payload is [command word, entry identity] with an optional third argument.
    if (!parts || parts->size() < 2)
        return std::unexpected("missing file resource");
    auto index = entry_index_by_identity((*parts)[1]);
    if (!index)
        return std::unexpected("file entry is no longer visible");
    // The entry is selected alone before any further check, so the selection changes even when the
    // command is then refused.
    pane().folder().selection().select_only(*index);
    mark_dirty();
    // Version commands get the first chance, before the word is looked up as a command kind.
    if (auto history = m_versions.invoke_entry_command(*parts, *index))
        return std::move(*history);
    auto kind = command_by_word((*parts)[0]);
    if (!kind || command_row(*kind).action != "files.entry-command")
        return std::unexpected(k_invalid_kind);
    if (*kind == CommandKind::Trash && in_trash())
        return std::unexpected("Use the separately confirmed permanent-delete action for items already in Trash");
    if (*kind == CommandKind::Sharing && !pane().folder().entries()[*index].record_id)
        return std::unexpected("sharing is unavailable for this file");
    // The availability check sees a one-entry context built from this single entry.
    const model::DirectoryEntry* entry[] = {&pane().folder().entries()[*index]};
    CommandContext context = command_context(entry, true);
    if (!command_row(*kind).available(context))
        return std::unexpected(k_not_applied);
    // Version History may name the version to select: "files-history-version:" and its id. An
    // argument that names no version is ignored.
    if (*kind == CommandKind::History && parts->size() > 2)
        if (auto version = collab::history_version_argument((*parts)[2])) {
            // Opening the panel on the named version answers the invoke; no command is executed.
            m_versions.open_panel(pane().folder().entries()[*index], kavo_collab::uuid_text(*version));
            return Json(nullptr);
        }
    return execute(cmd::EntryAction{*kind, {*index}});
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_paste()
{
    // Files another program offers replace the window's own clipboard before the emptiness check.
    take_foreign_clipboard();
    if (!clipboard_has_entries())
        return std::unexpected("The clipboard is empty");
    return execute(cmd::Paste{});
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_rename(const Json& payload, const kavo_actions::ActionArgs& args)
{
    auto parts = strings_of(payload);
    // The payload is [entry identity, new name]; a "value" argument overrides the name, so ["id",
    // "a.txt"] with value "b.txt" renames to b.txt.
    if (!parts || parts->size() < 2)
        return std::unexpected("missing new file name");
    auto index = entry_index_by_identity((*parts)[0]);
    if (!index)
        return std::unexpected("file entry is no longer visible");
    std::string name = args.text("value").value_or((*parts)[1]);
    return execute(cmd::RenameEntry{*index, name});
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_platform_action(const std::string& action, const Json& payload)
{
    if (auto invoked = m_share.invoke(action, payload))
        return *invoked;
    return std::unexpected("unknown file action " + action);
}

}
