#pragma once

#include "remote/propfind.hpp"
#include "remote/remote_account.hpp"
#include "remote/remote_error.hpp"
#include "remote/remote_url.hpp"

#include "kavo_accounts/account_sync_status.hpp"
#include "kavo_net/http.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace files::remote {

inline constexpr std::string_view k_user_agent = "Kavo-Files/0.2";
// The most bytes a download may have.
inline constexpr size_t k_download_limit = size_t(64) << 20;

// An opened remote account: its configuration, the root of its files, and an HTTP client that
// sends the account's credential with every request to the account's origin and to nowhere
// else. Belongs to one thread at a time (the worker of one operation).
struct RemoteClient {
    RemoteAccount account;
    RemoteUrl root;
    kavo_net::http::Client http;
    kavo_net::http::BasicAuth credential;
    accounts::AccountSyncReporter reporter;
};

// Reads the account and its secret and builds its client. AccountUnavailable for a missing,
// disabled or non-file account; NeedsAttention for a server URL that cannot be used; SignInNeeded
// when the vault has no usable secret. Nothing is sent.
std::expected<RemoteClient, RemoteError> open_remote_account(const accounts::AccountId& id);

// The operations. Each reports how its request ended to the account's status, and refuses
// (NeedsAttention, before any request) a URL outside the account's files: the credential goes
// only where the account's own configuration points.
std::expected<std::vector<RemoteEntry>, RemoteError> list_remote_folder(RemoteClient& client, const RemoteUrl& folder);
// "Created remote folder".
std::expected<std::string, RemoteError> create_remote_folder(RemoteClient& client, const RemoteUrl& parent, std::string_view name);
// "Renamed remote file". The server is told never to replace an item of the new name.
std::expected<std::string, RemoteError> rename_remote_item(RemoteClient& client, const RemoteUrl& item, std::string_view new_name);
// "Deleted remote file".
std::expected<std::string, RemoteError> delete_remote_item(RemoteClient& client, const RemoteUrl& item);
// "Downloaded to " and the local path. The file is written under a hidden name and put in place
// without replacing anything: Changed when the name is taken, before or after the download.
std::expected<std::string, RemoteError> download_remote_file(RemoteClient& client, const RemoteUrl& file,
                                                            const std::filesystem::path& local_folder);

}
