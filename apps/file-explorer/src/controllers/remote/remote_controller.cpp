/*
 * Connects the remote accounts to the window: action invocations, navigation, commands and context
 * menu items become payloads for RemoteAccounts::start, and take_finished turns each finished
 * result into status text, a shown folder and an answer to the waiting invoke. Each started
 * request parks the invoke under the key "remote" and answers it when its result is taken. A
 * change in the shown folder starts a fresh browse, and the answer waits for that listing, with
 * m_change_status carrying the change text across. m_local_folder keeps the local folder shown
 * before remote browsing began, which is where downloads go; m_created carries a generated folder
 * name to select and rename once the listing shows it.
 */
#include "controllers/remote/remote_controller.hpp"

#include "command/command_table.hpp"
#include "fileops/names.hpp"
#include "i18n/catalog.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <utility>

namespace files::app {

using kavo_actions::Json;

namespace {

// Sent as the "id" of the failure payload a waiting invoker receives when its own operation
// failed.
constexpr std::string_view k_failed_id = "files.remote_dav_failed";
// The key invokes wait under for the remote operation (and the listing after a change).
constexpr std::string_view k_remote_invoke = "remote";
constexpr std::string_view k_gone = "remote file is no longer available";
constexpr std::string_view k_not_visible = "file entry is no longer visible";

// The commands of the file view's menu over a remote folder.
constexpr std::string_view k_menu_download = "remote:download";
// Every menu command shares the "remote:" prefix, which run_menu_command uses to claim them.
constexpr std::string_view k_menu_rename = "remote:rename";
constexpr std::string_view k_menu_delete = "remote:delete";
constexpr std::string_view k_menu_new_folder = "remote:new-folder";

// What a change on the server says, in the user's language.
std::string change_text(const remote::RemoteResult& result)
{
    // Browse, and a download whose target has no last segment, fall back to the result's own text
    // or the empty string.
    switch (result.request.operation) {
    case remote::Operation::CreateFolder: return i18n::t("files-remote-created-folder");
    case remote::Operation::Rename: return i18n::t("files-remote-renamed");
    case remote::Operation::Delete: return i18n::t("files-remote-deleted");
    case remote::Operation::Download:
        // The download keeps the name it has on the server, next to nothing of that name.
        if (auto name = result.request.target ? result.request.target->last_segment() : std::nullopt)
            return i18n::t_args("files-remote-downloaded",
                                {i18n::arg("path", kavo_services::lossy_utf8(result.request.local_folder / *name))});
        break;
    case remote::Operation::Browse: break;
    }
    return result.text.value_or(std::string());
}

}

RemoteController::Invoked RemoteController::invoke(const kavo_ui::ActionInvocation& call, bool account_action)
{
    Json payload = call.payload;
    // Details and reauthenticate only open a sheet and never start a job, so they skip the gate
    // and the parked invoke.
    if (account_action && payload.is_object() && payload.contains("operation") && payload["operation"].is_string()) {
        std::string operation = payload["operation"];
        if (operation == "details" || operation == "reauthenticate")
            return open_account_sheet(payload, operation == "reauthenticate");
    }
    // The name asked for when the action was invoked.
    kavo_actions::ActionArgs args(call.args);
    // The "value" param of create-folder and rename is copied into "name" on a copy of the
    // payload, the field RemoteAccounts::start reads.
    if (auto value = args.text("value"); value && payload.is_object())
        payload["name"] = *value;
    if (auto refused = start(payload, call.effect_class, account_action))
        return std::unexpected(*refused);
    // A null result means the request started; its outcome reaches the invoker later through the
    // parked invoke.
    return Json(nullptr);
}

RemoteController::Invoked RemoteController::open_account_sheet(const Json& payload, bool reauthenticate)
{
    if (!payload.contains("account") || !payload["account"].is_string())
        return std::unexpected("missing remote account id");
    // Refreshed first so the sheet shows the latest status; reauthenticate asks for the sign-in
    // help regardless of status.
    m_accounts.refresh_accounts();
    const auto* row = m_accounts.account(payload["account"].get<std::string>());
    if (!row)
        return std::unexpected("remote account is no longer available");
    m_host.open_sheet(remote_account_sheet(*row, reauthenticate ? SignInHelp::Always : SignInHelp::WhenRequired));
    return Json(nullptr);
}

std::optional<std::string> RemoteController::start(const Json& payload, std::optional<int> effect_class, bool account_action)
{
    // While browsing, the shown folder is a remote location, so downloads go to the local folder
    // remembered before browsing began.
    std::filesystem::path local = browsing() ? m_local_folder : m_host.shown_folder().current_dir();
    if (auto refused = m_accounts.start(payload, effect_class, account_action, std::move(local), m_host.operations()))
        return refused;
    m_host.set_status(i18n::t("files-remote-running"));
    m_host.invokes().park(std::string(k_remote_invoke));
    m_host.mark_dirty();
    return std::nullopt;
}

void RemoteController::browse(const remote::RemoteUrl& folder)
{
    const auto& shown = m_accounts.browsing();
    if (!shown)
        return;
    Json payload{{"account", shown->account.id.value()}, {"operation", "browse"}, {"target", folder.text()}};
    // Callers here have no invoker to report to, so a refusal is shown as the window's failure.
    if (auto refused = start(payload, k_folder_class, false))
        m_host.set_failure(*refused);
}

void RemoteController::take_finished()
{
    auto result = m_accounts.take();
    if (!result)
        return;
    m_host.mark_dirty();
    // Taken out whatever the outcome, so a change text never carries over to a later result.
    std::optional<std::string> change_status = std::exchange(m_change_status, std::nullopt);
    if (auto error = result->error()) {
        // Dropped on failure so a later listing does not open rename on a stale generated name.
        m_created.reset();
        std::string text(remote::remote_error_text(*error));
        m_host.set_failure(text);
        // The listing after a change failed, not the change: its invoker learns that it was made.
        if (change_status)
            m_host.invokes().answer(k_remote_invoke, kavo_ui::InvokeStatus{*change_status, false});
        else
            m_host.invokes().answer(k_remote_invoke, kavo_ui::InvokeStatus{text, true, Json{{"id", k_failed_id}, {"message", text}}});
        return;
    }
    if (result->request.operation != remote::Operation::Browse) {
        finish_change(*result);
        return;
    }
    // show keeps the previous folder when the result cannot be shown; with nothing browsed at all,
    // the invoker gets the current status without anything being presented.
    m_accounts.show(*result);
    if (!m_accounts.browsing()) {
        answer_with_shown_status();
        return;
    }
    present();
    name_created_folder();
    // Set after present so the change text replaces whatever status the loaded listing set.
    if (change_status)
        m_host.set_status(std::move(*change_status));
    answer_with_shown_status();
}

void RemoteController::finish_change(remote::RemoteResult& result)
{
    *result.text = change_text(result);
    m_host.set_status(*result.text);
    // The folder shown lists the change, and the listing keeps its status; a download or a
    // change elsewhere leaves the folder alone.
    const auto& shown = m_accounts.browsing();
    // A change counts as here when it is not a download and its result folder is the same place as
    // the folder shown.
    bool changed_here = result.request.operation != remote::Operation::Download && browsing() && shown && result.folder
                     && shown->folder.same_place(*result.folder);
    if (changed_here) {
        m_change_status = *result.text;
        // The invoker waits for the listing that shows the change.
        browse(shown->folder);
        // The browse started, so the invoke stays parked until its listing arrives; when the
        // browse was refused, the change is answered now.
        if (m_accounts.running())
            return;
        m_change_status.reset();
    }
    m_host.invokes().answer(k_remote_invoke, kavo_ui::InvokeStatus{*result.text, false});
}

void RemoteController::answer_with_shown_status()
{
    // Without a current status the invoker gets an empty, non-failed answer.
    m_host.invokes().answer(k_remote_invoke, m_host.current_invoke_status().value_or(kavo_ui::InvokeStatus{"", false}));
}

void RemoteController::present()
{
    const auto& shown = *m_accounts.browsing();
    auto& folder = m_host.shown_folder();
    // Remembered only when the view is not presenting yet, so moving between remote folders keeps
    // the local folder first left.
    if (!folder.presenting())
        m_local_folder = folder.current_dir();
    // The generation before presenting is handed to loaded after the rows are replaced.
    uint64_t before = folder.listing_generation();
    folder.present(RemoteAccounts::location_of(shown, shown.folder), RemoteAccounts::rows_of(shown));
    m_host.loaded(before);
}

void RemoteController::name_created_folder()
{
    // A folder made from the file view is named in place, as a new local folder is.
    auto created = std::exchange(m_created, std::nullopt);
    if (!created)
        return;
    auto& folder = m_host.shown_folder();
    const auto& rows = folder.entries();
    // Found by display name among folders only; if the listing lacks it, nothing is selected or
    // renamed.
    auto made = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.is_folder && row.name == *created; });
    if (made == rows.end())
        return;
    size_t index = size_t(made - rows.begin());
    folder.selection().select_only(index);
    m_host.open_rename(index);
}

bool RemoteController::show_listing(const RemoteAccounts::AccountRow& row, std::vector<remote::RemoteEntry> entries)
{
    if (!m_accounts.present_account(row, std::move(entries)))
        return false;
    present();
    return true;
}

bool RemoteController::navigate(const std::filesystem::path& location)
{
    if (!RemoteAccounts::is_remote_location(location))
        return false;
    // A location inside the shown account browses that folder; anything else is read as an
    // account's own location, so "/kavo-remote:work" starts a browse of account "work" at its
    // root.
    if (auto folder = m_accounts.folder_at(location)) {
        browse(*folder);
        return true;
    }
    // An account's own location (a row of the sidebar) opens its root.
    std::string account = location.native().substr(RemoteAccounts::k_location_prefix.size());
    if (auto refused = start(Json{{"account", account}, {"operation", "browse"}}, k_folder_class, false))
        m_host.set_failure(*refused);
    // Remote locations are always claimed, even when starting the browse was refused.
    return true;
}

bool RemoteController::go_up()
{
    if (!browsing())
        return false;
    const auto& shown = m_accounts.browsing();
    // At the root, or with no listing, up goes back in history; a folder with no parent does
    // nothing but still counts as handled.
    if (!shown || shown->folder.same_place(shown->root))
        m_host.go_back();
    else if (auto parent = shown->folder.parent())
        browse(*parent);
    return true;
}

std::optional<RemoteController::Invoked> RemoteController::execute(const Command& command)
{
    // Refresh asks the server again; the folder's own reload only shows the last listing.
    if (std::holds_alternative<cmd::Refresh>(command)) {
        if (const auto& shown = m_accounts.browsing())
            browse(shown->folder);
        // Refresh is claimed even with no listing, so the folder's local reload never runs over a
        // remote location.
        return Json(nullptr);
    }
    auto& folder = m_host.shown_folder();
    if (const auto* rename = std::get_if<cmd::RenameEntry>(&command)) {
        if (rename->index >= folder.entries().size())
            return std::unexpected(std::string(k_not_visible));
        // Without a new name, the inline rename editor opens; the server is only asked once a name
        // is given.
        if (!rename->new_name) {
            folder.selection().select_only(rename->index);
            m_host.open_rename(rename->index);
            return Json(nullptr);
        }
        return start_entry_operation(remote::Operation::Rename, folder.entries()[rename->index].path, *rename->new_name);
    }
    if (const auto* made = std::get_if<cmd::NewFolder>(&command))
        return create_folder(made->name);
    // A remote item has no Trash to go to: Delete asks before it deletes on the server.
    if (const auto* entry = std::get_if<cmd::EntryAction>(&command);
        entry && (entry->op == cmd::EntryOp::Trash || entry->op == cmd::EntryOp::Purge))
        return confirm_delete(entry->indices);
    // Nullopt lets the caller handle commands this controller does not take over.
    return std::nullopt;
}

RemoteController::Invoked RemoteController::start_entry_operation(remote::Operation operation, const std::filesystem::path& row,
                                                                  std::string name)
{
    const auto& shown = m_accounts.browsing();
    // The row path maps back to a listed URL, and RemoteAccounts::start checks the target against
    // the listing again.
    auto url = m_accounts.url_of_row(row);
    if (!browsing() || !shown || !url)
        return std::unexpected(std::string(k_gone));
    Json payload{{"account", shown->account.id.value()},
                 {"operation", std::string(remote::operation_name(operation))},
                 {"target", url->text()}};
    if (operation == remote::Operation::Rename)
        payload["name"] = std::move(name);
    if (auto refused = start(payload, k_folder_class, false))
        return std::unexpected(std::move(*refused));
    return Json(nullptr);
}

RemoteController::Invoked RemoteController::create_folder(std::string name)
{
    const auto& shown = m_accounts.browsing();
    if (!browsing() || !shown)
        return std::unexpected(std::string(k_gone));
    bool named = !name.empty();
    if (!named) {
        // The first of New Folder, New Folder 2, … that the folder does not list.
        fileops::NameParts parts{i18n::t("files-new-folder-default-name"), i18n::t("files-new-folder-default-name"), std::nullopt};
        // Compares both display names and last URL segments; if every number up to
        // k_last_numbered_name is taken, the last name tried is sent.
        for (unsigned n = 1; n <= fileops::k_last_numbered_name; ++n) {
            name = fileops::numbered_name(parts, n);
            bool taken = std::any_of(shown->entries.begin(), shown->entries.end(), [&](const auto& e) {
                return e.name == name || e.url.last_segment() == name;
            });
            if (!taken)
                break;
        }
    }
    Json payload{{"account", shown->account.id.value()},
                 {"operation", std::string(remote::operation_name(remote::Operation::CreateFolder))},
                 {"target", shown->folder.text()},
                 {"name", name}};
    if (auto refused = start(payload, k_folder_class, false))
        return std::unexpected(std::move(*refused));
    // Kept only after the start succeeded and only for generated names, so a name the user typed
    // is not opened for rename again.
    if (!named)
        m_created = std::move(name);
    return Json(nullptr);
}

RemoteController::Invoked RemoteController::confirm_delete(const std::vector<size_t>& selection)
{
    // An empty selection is a no-op that succeeds; more than one item is refused, as the
    // confirmation names a single entry.
    if (selection.empty())
        return Json(nullptr);
    if (selection.size() != 1)
        return std::unexpected(i18n::t("files-remote-one-item"));
    const auto& rows = m_host.shown_folder().entries();
    if (selection.front() >= rows.size())
        return std::unexpected(std::string(k_not_visible));
    const auto& entry = rows[selection.front()];
    if (!m_accounts.url_of_row(entry.path))
        return std::unexpected(std::string(k_gone));
    Sheet sheet;
    sheet.title = i18n::t_args("files-remote-delete-title", {i18n::arg("name", entry.name)});
    sheet.summary = i18n::t("files-remote-delete-summary");
    sheet.details = {i18n::t("files-permanent-delete-loss")};
    // The confirmation carries the row path, which is mapped to a URL again when it is confirmed.
    sheet.confirm = ConfirmAction{ConfirmKind::DeleteRemote, i18n::t("files-remote-delete-confirm"), {entry.path}, {}, {}};
    m_host.open_sheet(std::move(sheet));
    return Json(nullptr);
}

RemoteController::MenuItems RemoteController::menu_items() const
{
    using Item = kavo_ui::ContextMenu::Item;
    MenuItems items;
    const auto& folder = m_host.shown_folder();
    auto selected = folder.selection().selected();
    // Entry items appear only for exactly one selection, download only for files; New Folder is
    // always offered.
    if (selected.size() == 1) {
        if (!folder.entries()[selected.front()].is_folder)
            items.push_back(Item::action(i18n::t("files-remote-menu-download"), std::string(k_menu_download)));
        items.push_back(Item::action(i18n::t("files-menu-rename"), std::string(k_menu_rename)));
        items.push_back(Item::action(i18n::t("files-remote-menu-delete"), std::string(k_menu_delete)));
        items.push_back(Item::separator_item());
    }
    items.push_back(Item::action(command_label(CommandKind::NewFolder), std::string(k_menu_new_folder)));
    return items;
}

bool RemoteController::run_menu_command(const std::string& command)
{
    // Commands without the prefix return false for other handlers; prefixed ones are always
    // claimed, even when they fail.
    if (!command.starts_with("remote:"))
        return false;
    Invoked done = Json(nullptr);
    auto& folder = m_host.shown_folder();
    auto selected = folder.selection().selected();
    if (!browsing())
        done = std::unexpected(std::string(k_gone));
    else if (command == k_menu_new_folder)
        done = create_folder({});
    else if (command == k_menu_delete)
        done = confirm_delete(selected);
    else if (selected.size() != 1)
        done = std::unexpected(std::string(k_not_visible));
    else if (command == k_menu_download)
        done = start_entry_operation(remote::Operation::Download, folder.entries()[selected.front()].path);
    else if (command == k_menu_rename)
        done = execute(cmd::RenameEntry{selected.front(), std::nullopt}).value_or(Json(nullptr));
    if (!done)
        m_host.set_failure(done.error());
    m_host.mark_dirty();
    return true;
}

}
