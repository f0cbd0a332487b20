/*
 * Keeps the platform's remote accounts as rows with an availability, and at most one remote
 * operation at a time on a detached job held under the window's operation gate. refresh_accounts
 * rebuilds the rows from the account store and the status store, and shows the account of the
 * running job as connecting. start checks a payload against those rows and the current listing
 * before it takes the gate; take collects the result, and show installs a finished listing as the
 * browsed folder. Folders map to pseudo paths made of k_location_prefix, the account id and the
 * decoded segments below the root; folder_at and url_of_row map those paths back to URLs.
 */
#include "controllers/remote/remote_accounts.hpp"

#include "command/command_table.hpp"
#include "i18n/catalog.hpp"
#include "i18n/plain_texts.hpp"

#include "kavo_accounts/account_store.hpp"

namespace files::app {

using kavo_actions::ActionSpec;
using kavo_actions::Contract;
using kavo_actions::Json;
using kavo_actions::Resource;
using remote::Operation;
using remote::RemoteUrl;

namespace {

constexpr std::string_view k_gone = "remote file is no longer available";

// Yields the value only when the payload is an object and the key holds a string, so a number or
// null under the key counts as missing.
std::optional<std::string> text_field(const Json& payload, const char* key)
{
    if (!payload.is_object() || !payload.contains(key) || !payload[key].is_string())
        return std::nullopt;
    return payload[key].get<std::string>();
}

// Path segments hold any byte but "/"; a decoded "%2F" is shown as a division slash.
std::string segment_as_name(std::string_view segment)
{
    std::string name;
    // Turning each slash into U+2215 keeps the segment a single path component, so "a/b" becomes
    // "a∕b" instead of adding a folder level when appended with operator/.
    for (char c : segment)
        name += c == '/' ? std::string("\u2215") : std::string(1, c);
    return name;
}

// Builds the payload shape that start reads back through text_field: "account" and "operation",
// plus "target" only when given.
Json operation_payload(const std::string& account, Operation operation, std::optional<std::string> target = std::nullopt)
{
    Json payload{{"account", account}, {"operation", std::string(remote::operation_name(operation))}};
    if (target)
        payload["target"] = *target;
    return payload;
}

// Every server-side action (create-folder, browse, download, rename, delete) goes through this;
// details and reauthenticate are left untracked.
ActionSpec tracked(ActionSpec spec)
{
    spec.execution(kavo_actions::Execution::Tracked).returns();
    return spec;
}

}

void RemoteAccounts::refresh_accounts()
{
    // Cleared first, so a store that fails to load leaves no rows, and the presented account is
    // not re-added on that path either.
    m_accounts.clear();
    auto store = accounts::AccountStore::load();
    if (!store)
        return;
    auto statuses = accounts::AccountSyncStatusStore::load();
    for (const auto& account : store->accounts()) {
        auto remote = remote::remote_account_of(account);
        if (!remote)
            continue;
        // A missing status store or status gives nullopt, which availability_of receives as is.
        auto status = statuses ? statuses->get(account.id) : std::nullopt;
        // Connecting only while this account is the one start recorded and the runner still
        // reports a running job.
        bool connecting = m_running_account && *m_running_account == account.id && running();
        m_accounts.push_back({*remote, remote::availability_of(*remote, status, connecting)});
    }
    // A presented account the store does not list is appended, so it survives refreshes without
    // appearing twice when the store does list it.
    if (m_presented && !account(m_presented->account.id.value()))
        m_accounts.push_back(*m_presented);
}

bool RemoteAccounts::present_account(const AccountRow& row, std::vector<remote::RemoteEntry> entries)
{
    // Checked before anything changes, so a false return leaves the rows and the browsed folder as
    // they were.
    auto root = remote::collection_url(row.account);
    if (!root)
        return false;
    // Set before the refresh so that refresh_accounts appends the row; the browse then opens with
    // folder equal to root.
    m_presented = row;
    refresh_accounts();
    m_browsing = Browsing{row.account, *root, *root, std::move(entries)};
    return true;
}

const RemoteAccounts::AccountRow* RemoteAccounts::account(std::string_view id) const
{
    // The pointer points into m_accounts and is invalidated by the next refresh_accounts, which
    // clears the vector.
    for (const auto& row : m_accounts)
        if (row.account.id.value() == id)
            return &row;
    return nullptr;
}

std::optional<std::string> RemoteAccounts::start(const Json& payload, std::optional<int> effect_class, bool account_operation,
                                                   std::filesystem::path local_folder, jobs::OperationGate& gate)
{
    // Checks run from cheap to costly, and the gate is only taken after every refusal case has
    // passed, so a refused request never holds it.
    if (running())
        return std::string(k_remote_running);
    if (gate.busy())
        return std::string(jobs::k_operation_running);
    auto account_text = text_field(payload, "account");
    if (!account_text)
        return "missing remote account id";
    auto operation_text = text_field(payload, "operation");
    if (!operation_text)
        return account_operation ? "missing remote account operation" : "missing remote DAV operation";
    // Refreshed before the lookup so an account removed or disabled since the last refresh is
    // refused here.
    refresh_accounts();
    const AccountRow* row = account(*account_text);
    if (!row)
        return "remote account is no longer available";
    if (!row->account.enabled)
        return "remote account is disabled";
    auto operation = remote::operation_from_name(*operation_text);
    if (!operation)
        return "invalid remote file operation";
    // An unset effect class also differs from k_folder_class and is refused.
    if (effect_class != k_folder_class)
        return "remote file operations must be effect actions";

    remote::RemoteRequest request{.account = row->account.id, .operation = *operation, .target = std::nullopt};
    // A missing name becomes the empty string.
    request.name = text_field(payload, "name").value_or("");
    request.local_folder = std::move(local_folder);
    if (auto target = text_field(payload, "target")) {
        auto url = RemoteUrl::parse(*target);
        if (!url)
            return std::string(k_gone);
        request.target = std::move(*url);
    }
    // Entry operations must name an entry of the current listing of this same account; the listed
    // entry's URL then replaces the parsed one. entry returns null when nothing is browsed, so
    // m_browsing is only dereferenced once a listing exists.
    bool names_an_entry = *operation == Operation::Rename || *operation == Operation::Delete || *operation == Operation::Download;
    if (names_an_entry) {
        const remote::RemoteEntry* listed = request.target ? entry(*request.target) : nullptr;
        if (!listed || m_browsing->account.id != row->account.id)
            return std::string(k_gone);
        request.target = listed->url;
    }

    auto hold = gate.try_begin();
    if (!hold)
        return hold.error().text;
    // The hold is moved into the job, so the gate stays taken for the job's lifetime rather than
    // this call's.
    auto started = m_jobs.start_holding(std::move(*hold), jobs::Threading::Detached, remote::run_remote_operation, std::move(request));
    if (!started)
        return started.error().text;
    // Must come before refresh_accounts, which clears m_accounts and leaves row dangling;
    // recording the id first also makes the refresh show the account as connecting.
    m_running_account = row->account.id;
    refresh_accounts();
    return std::nullopt;
}

std::optional<remote::RemoteResult> RemoteAccounts::take()
{
    auto result = m_jobs.take();
    if (!result)
        return std::nullopt;
    // Cleared and refreshed so the account's row stops showing as connecting once its result is
    // collected.
    m_running_account.reset();
    refresh_accounts();
    return result;
}

void RemoteAccounts::show(const remote::RemoteResult& listed)
{
    // Looks up the current rows without refreshing; an unknown account, an unusable root, or a
    // result lacking folder or entries leaves the browsed folder unchanged.
    const AccountRow* row = account(listed.request.account.value());
    auto root = row ? remote::collection_url(row->account) : std::unexpected(remote::RemoteError::AccountUnavailable);
    if (!row || !root || !listed.folder || !listed.entries)
        return;
    m_browsing = Browsing{row->account, *root, *listed.folder, *listed.entries};
}

const remote::RemoteEntry* RemoteAccounts::entry(const RemoteUrl& url) const
{
    if (!m_browsing)
        return nullptr;
    // Matched by same_place rather than by the text of the URL.
    for (const auto& listed : m_browsing->entries)
        if (listed.url.same_place(url))
            return &listed;
    return nullptr;
}

std::filesystem::path RemoteAccounts::location_of(const Browsing& browsing, const RemoteUrl& folder)
{
    // One component per folder segment past the root's segment count. Example: root with segments
    // "dav","me" and folder "dav","me","Docs","Old" for account "work" gives
    // "/kavo-remote:work/Docs/Old"; a folder no deeper than the root gives the account location
    // alone.
    std::filesystem::path location = account_location(browsing.account.id);
    const auto& segments = folder.segments();
    for (size_t i = browsing.root.segments().size(); i < segments.size(); ++i)
        location /= segment_as_name(segments[i]);
    return location;
}

model::EntryList RemoteAccounts::rows_of(const Browsing& browsing)
{
    model::EntryList rows;
    std::filesystem::path location = location_of(browsing, browsing.folder);
    for (const auto& listed : browsing.entries) {
        model::DirectoryEntry row;
        row.name = listed.name;
        // The path uses the URL's last segment, with the display name only as fallback, so entries
        // with equal display names still get distinct paths; url_of_row rebuilds this same path.
        row.path = location / segment_as_name(listed.url.last_segment().value_or(listed.name));
        row.is_folder = listed.is_folder;
        // Folders always get inode/directory; files without a content type get
        // application/octet-stream, and an unknown size shows as 0.
        row.mime_type = listed.is_folder ? "inode/directory" : listed.content_type.value_or("application/octet-stream");
        row.size = listed.size.value_or(0);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool RemoteAccounts::is_remote_location(const std::filesystem::path& path)
{
    // A plain text prefix test on the native string, not a component comparison.
    return std::string_view(path.native()).starts_with(k_location_prefix);
}

std::optional<RemoteUrl> RemoteAccounts::folder_at(const std::filesystem::path& location) const
{
    if (!m_browsing)
        return std::nullopt;
    std::filesystem::path account_location = location_of(*m_browsing, m_browsing->root);
    // Another account's location such as "/kavo-remote:other" relative to "/kavo-remote:work"
    // begins with "..", and is refused; the account location itself gives "." and maps to the
    // root.
    auto relative = location.lexically_relative(account_location);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    RemoteUrl folder = m_browsing->root;
    for (const auto& part : relative)
        if (part != ".")
            folder = folder.child(part.native(), true);
    return folder;
}

std::optional<RemoteUrl> RemoteAccounts::url_of_row(const std::filesystem::path& row_path) const
{
    if (!m_browsing)
        return std::nullopt;
    std::filesystem::path location = location_of(*m_browsing, m_browsing->folder);
    // Only rows of the current listing match, since the path is rebuilt from the shown folder and
    // each listed entry.
    for (const auto& listed : m_browsing->entries)
        if (location / segment_as_name(listed.url.last_segment().value_or(listed.name)) == row_path)
            return listed.url;
    return std::nullopt;
}

void RemoteAccounts::add_resources(std::vector<Resource>& out) const
{
    for (const auto& row : m_accounts) {
        const std::string& id = row.account.id.value();
        // A disabled account's contract marks only create-folder and browse unavailable; details
        // and reauthenticate stay offered.
        Contract contract = row.account.enabled
            ? Contract::ok()
            : Contract::unavailable("account_disabled", i18n::shown_text(std::string(remote::availability_long_text(remote::Availability::Disabled))));
        Resource resource("files.remote-account", "files.remote-account:" + id, row.account.label);
        resource.with_action(ActionSpec("open-remote-account", i18n::t("files-remote-action-details"), "files.remote-account",
                                        Json{{"account", id}, {"operation", "details"}}, k_folder_class));
        resource.with_action(tracked(ActionSpec("create-folder", i18n::t("files-remote-action-create-folder"), "files.remote-dav",
                                                operation_payload(id, Operation::CreateFolder), k_folder_class)
                                         .with_param({"value", i18n::t("files-remote-action-folder-name"), Json(i18n::t("files-new-folder-default-name"))})
                                         .with_contract(contract)));
        resource.with_action(tracked(ActionSpec("browse", i18n::t("files-remote-action-browse"), "files.remote-dav",
                                                operation_payload(id, Operation::Browse), k_folder_class)
                                         .with_contract(contract)));
        resource.with_action(ActionSpec("reauthenticate", i18n::t("files-remote-action-reauthenticate"), "files.remote-account",
                                        Json{{"account", id}, {"operation", "reauthenticate"}}, k_folder_class));
        out.push_back(std::move(resource));
    }
    if (!m_browsing)
        return;
    const std::string& id = m_browsing->account.id.value();
    // Entry resources are keyed by account id and full URL text; download is offered only for
    // files, and delete is flagged destructive.
    for (const auto& listed : m_browsing->entries) {
        std::string url = listed.url.text();
        Resource resource("files.remote-entry", "files.remote-entry:" + id + ":" + url, listed.name);
        if (!listed.is_folder)
            resource.with_action(tracked(ActionSpec("download", i18n::t("files-remote-action-download"), "files.remote-dav",
                                                    operation_payload(id, Operation::Download, url), k_folder_class)));
        resource.with_action(tracked(ActionSpec("rename", i18n::t("files-remote-action-rename"), "files.remote-dav", operation_payload(id, Operation::Rename, url),
                                                k_folder_class)
                                         .with_param({"value", i18n::t("files-remote-action-new-name"), Json(listed.name)})));
        resource.with_action(tracked(ActionSpec("delete", i18n::t("files-remote-action-delete"), "files.remote-dav",
                                                operation_payload(id, Operation::Delete, url), k_folder_class))
                                 .destructive());
        out.push_back(std::move(resource));
    }
}

Sheet remote_account_sheet(const RemoteAccounts::AccountRow& row, SignInHelp help)
{
    Sheet sheet;
    sheet.title = i18n::t("files-remote-account-title");
    // When the server URL yields no origin, the summary shows the raw server URL instead of the
    // host.
    auto origin = kavo_net::url::origin_of(row.account.server_url);
    sheet.summary = std::string(row.account.kind == remote::AccountKind::Nextcloud ? "Nextcloud" : "WebDAV") + " · "
        + (origin ? origin->host : row.account.server_url);
    sheet.details.push_back(i18n::t_args("files-remote-account-status",
                                         {i18n::arg("status", i18n::shown_text(std::string(remote::availability_long_text(row.availability))))}));
    // The sign-in help line is added when asked for always, or when the last status is
    // SignInRequired.
    if (help == SignInHelp::Always || row.availability == remote::Availability::SignInRequired)
        sheet.details.push_back(i18n::t("files-remote-sign-in-help"));
    return sheet;
}

}
