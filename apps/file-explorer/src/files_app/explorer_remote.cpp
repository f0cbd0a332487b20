/*
 * Connects the explorer widget to remote server folders: it starts browse, rename, delete,
 * create-folder and download operations through m_remote and shows their listings in the pane.
 * start_remote is the common entry point: it asks m_remote to start, sets a running status and
 * parks the invoke under the "remote" key. take_finished_remote_operation later takes the result,
 * reports it, and answers that key. After a change to the folder shown, it first starts a new
 * browse, so the invoker is answered only once the listing shows the change.
 * m_remote_change_status carries the change's text across that browse, and m_remote_created
 * carries an auto-picked folder name so the new row can be renamed in place.
 */
#include "files_app/file_explorer_widget.hpp"

#include "fileops/names.hpp"
#include "i18n/catalog.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>

namespace files::app {

using kavo_actions::Json;

namespace {

// Id in the JSON of a failed invoke status, sent together with the error text.
constexpr std::string_view k_failed_id = "files.remote_dav_failed";
// The key invokes wait under for the remote operation (and the listing after a change).
constexpr std::string_view k_remote_invoke = "remote";
// k_gone covers not browsing remote, no browsing state, or a row with no server URL; k_not_visible
// covers a bad or wrong-sized selection.
constexpr std::string_view k_gone = "remote file is no longer available";
constexpr std::string_view k_not_visible = "file entry is no longer visible";

// The commands of the file view's menu over a remote folder.
constexpr std::string_view k_menu_download = "remote:download";
// run_remote_menu_command takes every command beginning with "remote:" and dispatches on these
// exact strings.
constexpr std::string_view k_menu_rename = "remote:rename";
constexpr std::string_view k_menu_delete = "remote:delete";
constexpr std::string_view k_menu_new_folder = "remote:new-folder";

// What a change on the server says, in the user's language.
std::string change_text(const remote::RemoteResult& result)
{
    switch (result.request.operation) {
    case remote::Operation::CreateFolder: return i18n::t("files-remote-created-folder");
    case remote::Operation::Rename: return i18n::t("files-remote-renamed");
    case remote::Operation::Delete: return i18n::t("files-remote-deleted");
    // A download with a target that has a last segment reports the local path it was saved to.
    case remote::Operation::Download:
        // The download keeps the name it has on the server, next to nothing of that name.
        if (auto name = result.request.target ? result.request.target->last_segment() : std::nullopt)
            return i18n::t_args("files-remote-downloaded",
                                {i18n::arg("path", kavo_services::lossy_utf8(result.request.local_folder / *name))});
        break;
    case remote::Operation::Browse: break;
    }
    // Browse, and a download without a name, fall back to the result's own text, or empty when
    // there is none.
    return result.text.value_or(std::string());
}

}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_remote(const kavo_ui::ActionInvocation& call, bool account_action)
{
    Json payload = call.payload;
    // Only account actions with operation "details" or "reauthenticate" open an account sheet;
    // every other call, including other account operations, goes to start_remote.
    if (account_action && payload.is_object() && payload.contains("operation") && payload["operation"].is_string()) {
        std::string operation = payload["operation"];
        if (operation == "details" || operation == "reauthenticate") {
            if (!payload.contains("account") || !payload["account"].is_string())
                return std::unexpected("missing remote account id");
            // The accounts are refreshed before the lookup, so a removed account is reported as no
            // longer available.
            m_remote.refresh_accounts();
            const auto* row = m_remote.account(payload["account"].get<std::string>());
            if (!row)
                return std::unexpected("remote account is no longer available");
            // Reauthenticate always shows sign-in help; details shows it only when required.
            open_sheet(remote_account_sheet(*row, operation == "reauthenticate" ? SignInHelp::Always : SignInHelp::WhenRequired));
            return Json(nullptr);
        }
    }
    // The name asked for when the action was invoked.
    kavo_actions::ActionArgs args(call.args);
    // The payload is a copy of call.payload, so a "value" argument replaces its "name" without
    // touching the call, and only when the payload is an object.
    if (auto value = args.text("value"); value && payload.is_object())
        payload["name"] = *value;
    // Success answers null here; the real outcome reaches the invoker through the invoke parked by
    // start_remote.
    if (auto refused = start_remote(payload, call.effect_class, account_action))
        return std::unexpected(*refused);
    return Json(nullptr);
}

std::optional<std::string> FileExplorerWidget::start_remote(const Json& payload, std::optional<int> effect_class, bool account_action)
{
    // Downloads go to the local folder that was current when remote browsing began, or to the
    // current folder when not browsing remote.
    std::filesystem::path local = browsing_remote() ? m_remote_local_folder : current_dir();
    // A refusal returns before any status is set or any invoke is parked.
    if (auto refused = m_remote.start(payload, effect_class, account_action, std::move(local), m_operations))
        return refused;
    set_status(i18n::t("files-remote-running"));
    // take_finished_remote_operation answers under the same key.
    m_invokes.park(std::string(k_remote_invoke));
    mark_dirty();
    return std::nullopt;
}

void FileExplorerWidget::browse_remote(const remote::RemoteUrl& folder)
{
    const auto& browsing = m_remote.browsing();
    // Without browsing state there is no account id to browse with, so nothing happens.
    if (!browsing)
        return;
    Json payload{{"account", browsing->account.id.value()}, {"operation", "browse"}, {"target", folder.text()}};
    // No invoke is parked for a refused browse, so the refusal is only shown as a failure.
    if (auto refused = start_remote(payload, k_folder_class, false))
        set_failure(*refused);
}

void FileExplorerWidget::take_finished_remote_operation()
{
    auto result = m_remote.take();
    if (!result)
        return;
    mark_dirty();
    // Taken and cleared whatever the outcome, so a change's text applies only to the result that
    // follows it.
    std::optional<std::string> change_status = std::exchange(m_remote_change_status, std::nullopt);
    if (auto error = result->error()) {
        // After a failure the pending auto-name is dropped, so a later listing does not open a
        // rename.
        m_remote_created.reset();
        std::string text(remote::remote_error_text(*error));
        set_failure(text);
        // The listing after a change failed, not the change: its invoker learns that it was made.
        if (change_status)
            m_invokes.answer(k_remote_invoke, kavo_ui::InvokeStatus{*change_status, false});
        else
            m_invokes.answer(k_remote_invoke, kavo_ui::InvokeStatus{text, true, Json{{"id", k_failed_id}, {"message", text}}});
        return;
    }
    if (result->request.operation != remote::Operation::Browse) {
        *result->text = change_text(*result);
        set_status(*result->text);
        // The folder shown lists the change, and the listing keeps its status; a download or a
        // change elsewhere leaves the folder alone.
        const auto& browsing = m_remote.browsing();
        // The change counts as here only when it is not a download, a remote folder is being
        // browsed, and the result's folder is the one shown.
        bool changed_here = result->request.operation != remote::Operation::Download && browsing_remote() && browsing
                         && result->folder && browsing->folder.same_place(*result->folder);
        if (changed_here) {
            // If a rename in the shown folder starts a browse, this returns and the invoker is
            // answered later with "renamed", when the listing arrives; if no browse is running,
            // the text is cleared and the answer is given now.
            m_remote_change_status = *result->text;
            // The invoker waits for the listing that shows the change.
            browse_remote(browsing->folder);
            if (m_remote.running())
                return;
            m_remote_change_status.reset();
        }
        m_invokes.answer(k_remote_invoke, kavo_ui::InvokeStatus{*result->text, false});
        return;
    }
    m_remote.show(*result);
    const auto& browsing = m_remote.browsing();
    // With no browsing state after show, the answer reports whatever the status line holds.
    if (!browsing) {
        m_invokes.answer(k_remote_invoke, kavo_ui::InvokeStatus{m_status_message.value_or(""), m_status_failed});
        return;
    }
    // The local folder is remembered only when entering remote browsing, not on each remote
    // listing.
    if (!browsing_remote())
        m_remote_local_folder = current_dir();
    // The listing generation before presenting is passed to loaded, which compares it with the new
    // listing.
    uint64_t before = pane().folder().listing_generation();
    pane().folder().present(RemoteController::location_of(*browsing, browsing->folder), RemoteController::rows_of(*browsing));
    loaded(before);
    // A folder made from the file view is named in place, as a new local folder is.
    if (auto created = std::exchange(m_remote_created, std::nullopt)) {
        const auto& rows = pane().folder().entries();
        // If no folder row has the picked name, no rename opens.
        auto made = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.is_folder && row.name == *created; });
        if (made != rows.end()) {
            size_t index = size_t(made - rows.begin());
            pane().folder().selection().select_only(index);
            open_rename(index);
        }
    }
    // Set last, just before the answer that reads m_status_message, so the invoker gets the
    // change's text rather than the listing's.
    if (change_status)
        set_status(std::move(*change_status));
    m_invokes.answer(k_remote_invoke, kavo_ui::InvokeStatus{m_status_message.value_or(""), m_status_failed});
}

bool FileExplorerWidget::show_remote_listing(const RemoteController::AccountRow& row, std::vector<remote::RemoteEntry> entries)
{
    // When present_account refuses, nothing changes and false is returned.
    if (!m_remote.present_account(row, std::move(entries)))
        return false;
    const auto& browsing = *m_remote.browsing();
    if (!browsing_remote())
        m_remote_local_folder = current_dir();
    uint64_t before = pane().folder().listing_generation();
    pane().folder().present(RemoteController::location_of(browsing, browsing.folder), RemoteController::rows_of(browsing));
    loaded(before);
    return true;
}

bool FileExplorerWidget::navigate_remote(const std::filesystem::path& location)
{
    // False lets the caller treat the location as a local one.
    if (!RemoteController::is_remote_location(location))
        return false;
    if (auto folder = m_remote.folder_at(location)) {
        browse_remote(*folder);
        return true;
    }
    // An account's own location (a row of the sidebar) opens its root.
    std::string account = location.native().substr(RemoteController::k_location_prefix.size());
    if (auto refused = start_remote(Json{{"account", account}, {"operation", "browse"}}, k_folder_class, false))
        set_failure(*refused);
    return true;
}

bool FileExplorerWidget::go_up_remote()
{
    if (!browsing_remote())
        return false;
    const auto& browsing = m_remote.browsing();
    // At the root, or with no browsing state, going up leaves remote browsing through go_back; a
    // folder without a parent does nothing but still returns true.
    if (!browsing || browsing->folder.same_place(browsing->root))
        go_back();
    else if (auto parent = browsing->folder.parent())
        browse_remote(*parent);
    return true;
}

std::optional<std::expected<Json, std::string>> FileExplorerWidget::execute_remote(const Command& command)
{
    // Refresh asks the server again; the folder's own reload only shows the last listing.
    if (std::holds_alternative<cmd::Refresh>(command)) {
        if (const auto& browsing = m_remote.browsing())
            browse_remote(browsing->folder);
        return Json(nullptr);
    }
    // Without a new name, the row is selected and inline rename opens; with one, the rename is
    // sent to the server.
    if (const auto* rename = std::get_if<cmd::RenameEntry>(&command)) {
        if (rename->index >= pane().folder().entries().size())
            return std::unexpected(std::string(k_not_visible));
        if (!rename->new_name) {
            pane().folder().selection().select_only(rename->index);
            open_rename(rename->index);
            return Json(nullptr);
        }
        return start_remote_entry_operation(remote::Operation::Rename, pane().folder().entries()[rename->index].path, *rename->new_name);
    }
    if (const auto* folder = std::get_if<cmd::NewFolder>(&command))
        return create_remote_folder(folder->name);
    // A remote item has no Trash to go to: Delete asks before it deletes on the server.
    if (const auto* entry = std::get_if<cmd::EntryAction>(&command);
        entry && (entry->op == cmd::EntryOp::Trash || entry->op == cmd::EntryOp::Purge))
        return confirm_remote_delete(entry->indices);
    // Nullopt means the command has no remote meaning and the caller handles it as it would
    // locally.
    return std::nullopt;
}

std::expected<Json, std::string> FileExplorerWidget::start_remote_entry_operation(remote::Operation operation,
                                                                                  const std::filesystem::path& row, std::string name)
{
    const auto& browsing = m_remote.browsing();
    // The row's displayed path is mapped back to its server URL; a row without one counts as gone.
    auto url = m_remote.url_of_row(row);
    if (!browsing_remote() || !browsing || !url)
        return std::unexpected(std::string(k_gone));
    Json payload{{"account", browsing->account.id.value()},
                 {"operation", std::string(remote::operation_name(operation))},
                 {"target", url->text()}};
    // Only a rename sends the name.
    if (operation == remote::Operation::Rename)
        payload["name"] = std::move(name);
    if (auto refused = start_remote(payload, k_folder_class, false))
        return std::unexpected(std::move(*refused));
    return Json(nullptr);
}

std::expected<Json, std::string> FileExplorerWidget::create_remote_folder(std::string name)
{
    const auto& browsing = m_remote.browsing();
    if (!browsing_remote() || !browsing)
        return std::unexpected(std::string(k_gone));
    bool named = !name.empty();
    if (!named) {
        // The first of New Folder, New Folder 2, … that the folder does not list.
        fileops::NameParts parts{i18n::t("files-new-folder-default-name"), i18n::t("files-new-folder-default-name"), std::nullopt};
        // If entries named by numbers 1 and 2 already exist, number 3 is used; when every number
        // up to k_last_numbered_name is taken, the last one tried is sent anyway.
        for (unsigned n = 1; n <= fileops::k_last_numbered_name; ++n) {
            name = fileops::numbered_name(parts, n);
            bool taken = std::any_of(browsing->entries.begin(), browsing->entries.end(), [&](const auto& e) {
                // A name is taken if it matches either an entry's shown name or the last segment
                // of its URL.
                return e.name == name || e.url.last_segment() == name;
            });
            if (!taken)
                break;
        }
    }
    Json payload{{"account", browsing->account.id.value()},
                 {"operation", std::string(remote::operation_name(remote::Operation::CreateFolder))},
                 {"target", browsing->folder.text()},
                 {"name", name}};
    if (auto refused = start_remote(payload, k_folder_class, false))
        return std::unexpected(std::move(*refused));
    // The auto-name is stored only after the start succeeds, so the listing that follows can open
    // a rename for it.
    if (!named)
        m_remote_created = std::move(name);
    return Json(nullptr);
}

std::expected<Json, std::string> FileExplorerWidget::confirm_remote_delete(const std::vector<size_t>& selection)
{
    // An empty selection is a silent success, and more than one item is refused with a localized
    // error.
    if (selection.empty())
        return Json(nullptr);
    if (selection.size() != 1)
        return std::unexpected(i18n::t("files-remote-one-item"));
    if (selection.front() >= pane().folder().entries().size())
        return std::unexpected(std::string(k_not_visible));
    const auto& entry = pane().folder().entries()[selection.front()];
    if (!m_remote.url_of_row(entry.path))
        return std::unexpected(std::string(k_gone));
    Sheet sheet;
    sheet.title = i18n::t_args("files-remote-delete-title", {i18n::arg("name", entry.name)});
    sheet.summary = i18n::t("files-remote-delete-summary");
    sheet.details = {i18n::t("files-permanent-delete-loss")};
    // Nothing is deleted here; the sheet's DeleteRemote confirm carries the row's path.
    sheet.confirm = ConfirmAction{ConfirmKind::DeleteRemote, i18n::t("files-remote-delete-confirm"), {entry.path}, {}, {}};
    open_sheet(std::move(sheet));
    return Json(nullptr);
}

void FileExplorerWidget::open_remote_menu(kavo_ui::Point at)
{
    using Item = kavo_ui::ContextMenu::Item;
    MenuItems items;
    auto selected = pane().folder().selection().selected();
    // Download, rename and delete are offered only for exactly one selected item, download only
    // for a non-folder, while New Folder is always offered.
    if (selected.size() == 1) {
        if (!pane().folder().entries()[selected.front()].is_folder)
            items.push_back(Item::action(i18n::t("files-remote-menu-download"), std::string(k_menu_download)));
        items.push_back(Item::action(i18n::t("files-menu-rename"), std::string(k_menu_rename)));
        items.push_back(Item::action(i18n::t("files-remote-menu-delete"), std::string(k_menu_delete)));
        items.push_back(Item::separator_item());
    }
    items.push_back(Item::action(command_label(CommandKind::NewFolder), std::string(k_menu_new_folder)));
    open_menu(std::move(items), at, std::nullopt);
}

bool FileExplorerWidget::run_remote_menu_command(const std::string& command)
{
    if (!command.starts_with("remote:"))
        return false;
    // Starts as success, so a "remote:" command that matches none of the checks below is consumed
    // silently.
    std::expected<Json, std::string> done = Json(nullptr);
    auto selected = pane().folder().selection().selected();
    if (!browsing_remote())
        done = std::unexpected(std::string(k_gone));
    else if (command == k_menu_new_folder)
        done = create_remote_folder({});
    else if (command == k_menu_delete)
        done = confirm_remote_delete(selected);
    else if (selected.size() != 1)
        done = std::unexpected(std::string(k_not_visible));
    else if (command == k_menu_download)
        done = start_remote_entry_operation(remote::Operation::Download, pane().folder().entries()[selected.front()].path);
    else if (command == k_menu_rename)
        done = execute_remote(cmd::RenameEntry{selected.front(), std::nullopt}).value_or(Json(nullptr));
    if (!done)
        set_failure(done.error());
    mark_dirty();
    // True for every "remote:" command, failed or not, so the caller stops looking for another
    // handler.
    return true;
}

}
