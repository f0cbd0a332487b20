#pragma once

#include "remote/remote_error.hpp"
#include "remote/remote_url.hpp"

#include "kavo_accounts/account.hpp"
#include "kavo_accounts/account_sync_status.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace files::remote {

enum class AccountKind : uint8_t { WebDav, Nextcloud };

// What Files reads of a platform account that holds remote files.
struct RemoteAccount {
    accounts::AccountId id;
    AccountKind kind = AccountKind::WebDav;
    // The display name, trimmed; else "WebDAV" or "Nextcloud".
    std::string label = {};
    std::string server_url = {};
    std::string user = {};
    bool enabled = true;
    // Nextcloud accounts can have file access turned off.
    bool files_allowed = true;
};

// The account as a remote file account; nothing for kinds other than "webdav" and "nextcloud".
std::optional<RemoteAccount> remote_account_of(const accounts::Account& account);

// The root of the account's files: the server URL with "remote.php/dav/files/USER/" appended for
// Nextcloud, the server URL as a folder for WebDAV. NeedsAttention for a server URL that is not
// https, has no host, or holds a user name, password, query or fragment.
std::expected<RemoteUrl, RemoteError> collection_url(const RemoteAccount& account);

// How an account stands, as the sidebar and the details sheet show it.
enum class Availability : uint8_t {
    Disabled = 0,
    NeverContacted = 1,
    Connecting = 2,
    Ready = 3,
    Offline = 4,
    SignInRequired = 5,
    NeedsAttention = 6,
};

// From the account's enabled state, its last reported status and whether an operation of it is
// out now. An account whose configuration cannot work needs attention whatever it reported.
Availability availability_of(const RemoteAccount& account, const std::optional<accounts::AccountSyncStatus>& status,
                             bool connecting);

// "Ready to mount", … and "The remote file account is ready", …
std::string_view availability_short_text(Availability availability);
std::string_view availability_long_text(Availability availability);

// Refuses (NeedsAttention) a name for a new folder or a new name that cannot be one path
// segment: empty, ".", "..", or holding "/", "\" or NUL.
std::expected<void, RemoteError> validate_remote_name(std::string_view name);

}
