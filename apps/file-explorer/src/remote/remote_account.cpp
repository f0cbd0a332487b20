/*
 * Turns a platform account into a remote file account and judges how it stands. remote_account_of
 * copies the kind, label, server URL, user and flags out of the account's configuration without
 * checking them. collection_url checks the server URL and derives the root of the files from it.
 * availability_of calls collection_url, so a configuration that cannot yield a root needs
 * attention before any reported status counts. The text functions give each availability its
 * wording, and validate_remote_name checks names for new folders and renames.
 */
#include "remote/remote_account.hpp"

namespace files::remote {

namespace {

// Form feed and vertical tab count as space too; an all-space display name gives empty text, which
// falls back to the kind's default label.
std::string trimmed(std::string_view text)
{
    constexpr std::string_view k_space = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(k_space);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(k_space) - first + 1));
}

}

std::optional<RemoteAccount> remote_account_of(const accounts::Account& account)
{
    RemoteAccount remote{.id = account.id};
    // Kinds are compared exactly, so "WebDAV" or "Webdav" is not a remote file account.
    if (account.kind == "webdav")
        remote.kind = AccountKind::WebDav;
    else if (account.kind == "nextcloud")
        remote.kind = AccountKind::Nextcloud;
    else
        return std::nullopt;
    remote.label = trimmed(account.display_name);
    if (remote.label.empty())
        remote.label = remote.kind == AccountKind::Nextcloud ? "Nextcloud" : "WebDAV";
    // A missing server URL or user becomes empty text instead of failing here; collection_url
    // judges the URL later.
    remote.server_url = account.config_text("server_url").value_or("");
    remote.user = account.config_text("username").value_or("");
    remote.enabled = account.enabled;
    if (remote.kind == AccountKind::Nextcloud) {
        auto use_files = account.config.find("use_files");
        // A missing key leaves file access on; only a stored value equal to false turns it off.
        // WebDAV accounts keep the default true.
        remote.files_allowed = use_files == account.config.end() || *use_files != false;
    }
    return remote;
}

std::expected<RemoteUrl, RemoteError> collection_url(const RemoteAccount& account)
{
    if (!kavo_net::url::check_server_url(account.server_url))
        return std::unexpected(RemoteError::NeedsAttention);
    auto server = RemoteUrl::parse(account.server_url);
    if (!server)
        return std::unexpected(RemoteError::NeedsAttention);
    RemoteUrl root = server->as_collection();
    if (account.kind == AccountKind::Nextcloud) {
        for (std::string_view segment : {"remote.php", "dav", "files"})
            root = root.child(segment, true);
        root = root.child(account.user, true);
    }
    return root;
}

Availability availability_of(const RemoteAccount& account, const std::optional<accounts::AccountSyncStatus>& status,
                             bool connecting)
{
    if (!account.enabled)
        return Availability::Disabled;
    // Checked before connecting and status, so a broken configuration shows NeedsAttention even
    // while an operation runs or after an earlier success.
    if (!account.files_allowed || !collection_url(account))
        return Availability::NeedsAttention;
    if (connecting)
        return Availability::Connecting;
    if (!status)
        return Availability::NeverContacted;
    switch (status->state) {
    case accounts::SyncState::Succeeded: return Availability::Ready;
    case accounts::SyncState::Offline: return Availability::Offline;
    case accounts::SyncState::NeedsAuthentication: return Availability::SignInRequired;
    // Failed, like any state not listed, ends as NeedsAttention.
    case accounts::SyncState::Failed: break;
    }
    return Availability::NeedsAttention;
}

std::string_view availability_short_text(Availability availability)
{
    switch (availability) {
    case Availability::Disabled: return "Disabled";
    case Availability::NeverContacted: return "Not checked yet";
    case Availability::Connecting: return "Connecting";
    case Availability::Ready: return "Ready to mount";
    case Availability::Offline: return "Offline";
    case Availability::SignInRequired: return "Sign-in required";
    case Availability::NeedsAttention: break;
    }
    return "Needs attention";
}

std::string_view availability_long_text(Availability availability)
{
    switch (availability) {
    case Availability::Disabled: return "This account is disabled in Settings";
    case Availability::NeverContacted: return "The account has not been checked yet";
    case Availability::Connecting: return "This account is connecting";
    case Availability::Ready: return "The remote file account is ready";
    case Availability::Offline: return "This account is waiting for a network connection";
    case Availability::SignInRequired: return "Sign in again in Settings before opening files";
    case Availability::NeedsAttention: break;
    }
    return "This account needs attention in Settings";
}

std::expected<void, RemoteError> validate_remote_name(std::string_view name)
{
    // The view is given length 3 so the NUL is one of the refused characters; a plain literal
    // would end before it.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::unexpected(RemoteError::NeedsAttention);
    return {};
}

}
