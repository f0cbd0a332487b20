#pragma once

#include "command/sheet.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/operation_gate.hpp"
#include "model/directory_entry.hpp"
#include "remote/remote_account.hpp"
#include "remote/remote_operation.hpp"

#include "kavo_actions/actions.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::app {

inline constexpr std::string_view k_remote_running = "a remote operation is already running";

// The remote file accounts of the platform as the window shows them, and the one remote
// operation that may be out at a time. Operations run on a detached worker (a server may take
// its time or never answer) under the window's operation gate; the outcome comes back through
// the runner's slot and is taken during sync.
class RemoteAccounts {
public:
    struct AccountRow {
        remote::RemoteAccount account;
        remote::Availability availability = remote::Availability::NeverContacted;
    };

    // The folder of an account the file view shows.
    struct Browsing {
        remote::RemoteAccount account;
        remote::RemoteUrl root;
        remote::RemoteUrl folder;
        std::vector<remote::RemoteEntry> entries;
    };

    explicit RemoteAccounts(std::function<void()> wake = kavo_ui::wake) : m_jobs(std::move(wake)) { }

    // Reads the accounts and their statuses again (small files of the platform).
    void refresh_accounts();
    const std::vector<AccountRow>& accounts() const { return m_accounts; }
    const AccountRow* account(std::string_view id) const;

    // Checks an invocation of "files.remote-dav" (or a "browse" or "create-folder" of
    // "files.remote-account") and starts it; the refusal text when it cannot run. `local_folder`
    // is where downloads go.
    std::optional<std::string> start(const kavo_actions::Json& payload, std::optional<int> effect_class, bool account_operation,
                                     std::filesystem::path local_folder, jobs::OperationGate& gate);
    std::optional<remote::RemoteResult> take();
    bool running() const { return m_jobs.running(); }

    const std::optional<Browsing>& browsing() const { return m_browsing; }
    // Takes a finished listing as the folder shown.
    void show(const remote::RemoteResult& listed);
    void stop_browsing() { m_browsing.reset(); }
    // Lists an account and opens its root with these entries, without asking any server (a
    // picture of an opened account needs no server); the account stays listed over refreshes.
    // False when the account's root is no usable URL.
    bool present_account(const AccountRow& row, std::vector<remote::RemoteEntry> entries);
    // The listed entry at this URL.
    const remote::RemoteEntry* entry(const remote::RemoteUrl& url) const;

    // Where the file view shows a folder of an account, and the entries of a listing as rows of
    // that location. Such locations are no local paths: each starts with k_location_prefix.
    static std::filesystem::path location_of(const Browsing& browsing, const remote::RemoteUrl& folder);
    static model::EntryList rows_of(const Browsing& browsing);
    static bool is_remote_location(const std::filesystem::path& path);
    static std::filesystem::path account_location(const accounts::AccountId& id)
    {
        return std::string(k_location_prefix) + id.value();
    }
    // The folder a location of the shown account names, when it lies inside its root.
    std::optional<remote::RemoteUrl> folder_at(const std::filesystem::path& location) const;
    std::optional<remote::RemoteUrl> url_of_row(const std::filesystem::path& row_path) const;

    // The resources of the accounts and of the listed entries.
    void add_resources(std::vector<kavo_actions::Resource>& out) const;

    static constexpr std::string_view k_location_prefix = "/kavo-remote:";

private:
    std::vector<AccountRow> m_accounts;
    std::optional<accounts::AccountId> m_running_account;
    std::optional<Browsing> m_browsing;
    std::optional<AccountRow> m_presented;
    jobs::JobRunner<remote::RemoteResult> m_jobs;
};

// Whether the details sheet tells how to sign in again whatever the account's last status: the
// user who asks how may know better than a status that has not caught up yet.
enum class SignInHelp { WhenRequired, Always };

// The account details sheet: title, kind and host, status, and how to sign in again.
Sheet remote_account_sheet(const RemoteAccounts::AccountRow& row, SignInHelp help = SignInHelp::WhenRequired);

}
