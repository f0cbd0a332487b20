#pragma once

#include "command/command.hpp"
#include "controllers/controller_host.hpp"
#include "controllers/remote/remote_accounts.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/context_menu.hpp"
#include "kavo_ui/window_client.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// Remote accounts as the window offers them: the operations of "files.remote-dav" and an
// account's own actions, a folder of an account shown in the active pane and the navigation
// inside it, and the commands and menu of the file view over such a folder, which become
// operations on the server. The folder is presented in the shown folder's model; local
// navigation takes over again once the pane leaves it.
class RemoteController {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;
    using MenuItems = std::vector<kavo_ui::ContextMenu::Item>;

    explicit RemoteController(ControllerHost& host) : m_host(host) {}

    const RemoteAccounts& accounts() const { return m_accounts; }
    // Reads the accounts and their statuses again.
    void refresh_accounts() { m_accounts.refresh_accounts(); }
    // The shown folder is a folder of a remote account.
    bool browsing() const { return m_host.shown_folder().presenting(); }

    // "files.remote-dav" and "files.remote-account" (`account_action`).
    Invoked invoke(const kavo_ui::ActionInvocation& call, bool account_action);
    // Applies the operation's outcome once the worker has finished it.
    void take_finished();
    // Lists this folder of the account shown.
    void browse(const remote::RemoteUrl& folder);
    // Opens an account with a listing of its root given here instead of read from its server.
    bool show_listing(const RemoteAccounts::AccountRow& row, std::vector<remote::RemoteEntry> entries);

    // Navigation inside a remote account, where local navigation would read local folders;
    // false when the location or the shown folder is a local one.
    bool navigate(const std::filesystem::path& location);
    bool go_up();

    // The commands of the file view while it shows a remote folder: rename, delete, download
    // and new folder become remote operations; nothing when a command is not one.
    std::optional<Invoked> execute(const Command& command);
    // Renames, deletes or downloads the listed entry at this row path.
    Invoked start_entry_operation(remote::Operation operation, const std::filesystem::path& row, std::string name = {});
    // The file view's context menu over a remote folder, and its commands ("remote:…"); false
    // for any other command.
    MenuItems menu_items() const;
    bool run_menu_command(const std::string& command);

private:
    std::optional<std::string> start(const kavo_actions::Json& payload, std::optional<int> effect_class, bool account_action);
    Invoked open_account_sheet(const kavo_actions::Json& payload, bool reauthenticate);
    // Shows the folder the accounts browse in the active pane.
    void present();
    // Reports a change on the server, and lists the shown folder again when the change is in it.
    void finish_change(remote::RemoteResult& result);
    void name_created_folder();
    void answer_with_shown_status();
    Invoked create_folder(std::string name);
    Invoked confirm_delete(const std::vector<size_t>& selection);

    ControllerHost& m_host;
    RemoteAccounts m_accounts;
    // Where downloads from the remote folder shown go: the local folder shown before it.
    std::filesystem::path m_local_folder;
    // The status of a change, kept by the listing that shows it.
    std::optional<std::string> m_change_status;
    // A folder created from the file view, to be named inline once the listing shows it.
    std::optional<std::string> m_created;
};

}
