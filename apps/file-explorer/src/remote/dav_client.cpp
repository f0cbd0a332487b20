/*
 * Carries out WebDAV operations on a remote account's files. The account is opened from its stored
 * settings and the secret vault, and the operations list a folder with PROPFIND, create, rename
 * and delete items, and download a file into a local folder. Each operation on an item first
 * checks that its URL lies inside the account's root, then sends a single request through the
 * blocking HTTP client. Transport failures and HTTP statuses are mapped to RemoteError, and the
 * account's status reporter is told of successes, offline states, sign-in needs and failures.
 * Changes return a short message on success.
 */
#include "remote/dav_client.hpp"

#include "fileops/random_id.hpp"
#include "fileops/rename_no_replace.hpp"

#include "kavo_accounts/account_store.hpp"
#include "kavo_accounts/secret_vault.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::remote {

namespace {

using kavo_net::http::ErrorKind;
using kavo_net::http::Method;
using kavo_net::http::Request;
using kavo_net::http::Response;

// Answers to requests that carry no listing or file are short; anything longer is not read.
constexpr size_t k_small_answer_limit = size_t(64) << 10;

// Every request carries the account's credential and the response limit chosen by the caller.
Request request_to(const RemoteClient& client, Method method, const RemoteUrl& url, size_t limit)
{
    Request request;
    request.method = method;
    request.url = url.text();
    request.auth = client.credential;
    request.response_limit = limit;
    return request;
}

// A failure of the exchange itself, told to the account's status where it says something
// about the account.
RemoteError exchange_failure(RemoteClient& client, const kavo_net::http::Error& error)
{
    // Only connect, TLS and timeout failures mark the account offline; a redirect to another
    // origin or too many redirects marks it failed, and the other kinds leave its status as it
    // was.
    switch (error.kind) {
    case ErrorKind::Connect:
    case ErrorKind::Tls:
    case ErrorKind::Timeout:
        client.reporter.offline(client.account.id);
        return RemoteError::Offline;
    case ErrorKind::RedirectToOtherOrigin:
        client.reporter.failed(client.account.id);
        return RemoteError::RedirectedElsewhere;
    case ErrorKind::TooLarge:
        return RemoteError::TooLarge;
    case ErrorKind::InvalidRequest:
        return RemoteError::NeedsAttention;
    case ErrorKind::Protocol:
        return RemoteError::InvalidResponse;
    case ErrorKind::TooManyRedirects:
        client.reporter.failed(client.account.id);
        return RemoteError::Failed;
    // A local write failure maps to Failed without touching the account's status.
    case ErrorKind::LocalWrite:
        break;
    }
    return RemoteError::Failed;
}

// The answer when it is a success; else what its status means, told to the account's status.
std::expected<Response, RemoteError> checked(RemoteClient& client, std::expected<Response, kavo_net::http::Error> answer)
{
    if (!answer)
        return std::unexpected(exchange_failure(client, answer.error()));
    long status = answer->status;
    if (answer->is_success())
        return std::move(*answer);
    // A redirect answer handed back by the client is treated as leading elsewhere and is not
    // reported to the account.
    if (status >= 300 && status < 400)
        return std::unexpected(RemoteError::RedirectedElsewhere);
    if (status == 401 || status == 403) {
        client.reporter.needs_authentication(client.account.id);
        return std::unexpected(RemoteError::SignInNeeded);
    }
    // 412 means a precondition failed, for example Overwrite F meeting an existing destination,
    // and is returned as Changed without a report.
    if (status == 412)
        return std::unexpected(RemoteError::Changed);
    client.reporter.failed(client.account.id);
    return std::unexpected(RemoteError::Failed);
}

std::expected<void, RemoteError> inside_account(const RemoteClient& client, const RemoteUrl& url)
{
    // Checked before any request is built, so nothing is sent for a URL outside the account's
    // root.
    if (!client.root.contains(url))
        return std::unexpected(RemoteError::NeedsAttention);
    return {};
}

// Shared by the folder creation, rename and delete: a success reports the account as working and
// returns the caller's message.
std::expected<std::string, RemoteError> change(RemoteClient& client, Request request, std::string done)
{
    auto answer = checked(client, client.http.send(request));
    if (!answer)
        return std::unexpected(answer.error());
    client.reporter.succeeded(client.account.id);
    return done;
}

// A name the local folder can hold as one entry.
bool usable_local_name(std::string_view name)
{
    // The separator set is given an explicit length of 2 so that the NUL is included rather than
    // ending the literal.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool name_taken(const std::filesystem::path& path)
{
    struct stat st;
    // Any lstat failure other than ENOENT counts as taken, so an unreadable folder refuses the
    // download; lstat also sees a dangling link as taken.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Puts the finished file at its name unless something is there. Where the file system cannot
// rename without replacing, a hard link does the same.
std::expected<void, RemoteError> place_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    auto renamed = fileops::rename_no_replace(from, to);
    if (renamed)
        return {};
    int errnum = renamed.error();
    // EINVAL or ENOSYS means the no-replace rename is unsupported; link fails with EEXIST when the
    // target exists, which gives the same guarantee.
    if (errnum == EINVAL || errnum == ENOSYS) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return {};
        }
        errnum = errno;
    }
    // Something that appeared at the target after the earlier check shows up as EEXIST and is
    // reported as Changed.
    return std::unexpected(errnum == EEXIST ? RemoteError::Changed : RemoteError::Failed);
}

}

std::expected<RemoteClient, RemoteError> open_remote_account(const accounts::AccountId& id)
{
    auto store = accounts::AccountStore::load();
    if (!store)
        return std::unexpected(RemoteError::AccountUnavailable);
    const accounts::Account* account = store->get(id);
    auto remote = account ? remote_account_of(*account) : std::nullopt;
    // A disabled account, or one whose file access is off, is refused as unavailable before any
    // secret is read.
    if (!remote || !remote->enabled || !remote->files_allowed)
        return std::unexpected(RemoteError::AccountUnavailable);
    auto root = collection_url(*remote);
    if (!root)
        return std::unexpected(root.error());

    auto vault = accounts::vault::SecretVault::open();
    if (!vault)
        return std::unexpected(RemoteError::SignInNeeded);
    auto secret = vault->get(id);
    // A failed vault read, no stored secret or an empty one all mean the user has to sign in.
    if (!secret || !*secret || (*secret)->empty())
        return std::unexpected(RemoteError::SignInNeeded);

    // Redirects are followed only within the same origin.
    auto http = kavo_net::http::blocking_client()
                    .user_agent(std::string(k_user_agent))
                    .redirect_policy(kavo_net::http::RedirectPolicy::same_origin())
                    .build();
    // Failing to build the client is reported as Offline.
    if (!http)
        return std::unexpected(RemoteError::Offline);
    kavo_net::http::BasicAuth credential{remote->user, std::move(**secret)};
    return RemoteClient{.account = std::move(*remote),
                        .root = std::move(*root),
                        .http = std::move(*http),
                        .credential = std::move(credential),
                        .reporter = accounts::AccountSyncReporter()};
}

std::expected<std::vector<RemoteEntry>, RemoteError> list_remote_folder(RemoteClient& client, const RemoteUrl& folder)
{
    if (auto inside = inside_account(client, folder); !inside)
        return std::unexpected(inside.error());
    // The collection form of the folder is asked for with Depth 1, which covers the folder and its
    // direct children.
    RemoteUrl collection = folder.as_collection();
    Request request = request_to(client, Method::Propfind, collection, k_listing_limit);
    request.headers = {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}};
    request.body = std::string(k_propfind_body);
    auto answer = checked(client, client.http.send(request));
    if (!answer)
        return std::unexpected(answer.error());
    // A server that moved the folder names its items where it answered from; they are listed
    // as the items of the folder that was asked for.
    auto answered = RemoteUrl::parse(answer->url);
    RemoteUrl named = answered ? answered->as_collection() : collection;
    auto entries = parse_propfind(answer->body, named);
    if (!entries)
        return std::unexpected(entries.error());
    // Entry URLs are rebased only when the answer came from another place; otherwise the parsed
    // URLs are kept as they are.
    if (!named.same_place(collection))
        for (RemoteEntry& entry : *entries)
            entry.url = collection.rebased(named, entry.url);
    client.reporter.succeeded(client.account.id);
    return entries;
}

std::expected<std::string, RemoteError> create_remote_folder(RemoteClient& client, const RemoteUrl& parent, std::string_view name)
{
    if (auto valid = validate_remote_name(name); !valid)
        return std::unexpected(valid.error());
    if (auto inside = inside_account(client, parent); !inside)
        return std::unexpected(inside.error());
    // MKCOL targets the child in collection form; a refused creation that is not an auth failure
    // or 412 ends as Failed and is reported.
    return change(client, request_to(client, Method::Mkcol, parent.child(name, true), k_small_answer_limit), "Created remote folder");
}

std::expected<std::string, RemoteError> rename_remote_item(RemoteClient& client, const RemoteUrl& item, std::string_view new_name)
{
    if (auto valid = validate_remote_name(new_name); !valid)
        return std::unexpected(valid.error());
    auto parent = item.parent();
    // The account's root itself cannot be renamed.
    if (!parent || item.same_place(client.root))
        return std::unexpected(RemoteError::NeedsAttention);
    if (auto inside = inside_account(client, item); !inside)
        return std::unexpected(inside.error());
    Request request = request_to(client, Method::Move, item, k_small_answer_limit);
    // Overwrite F makes the server refuse an existing destination, which checked turns into
    // Changed; the destination keeps the item's collection form.
    request.headers = {{"Destination", parent->child(new_name, item.is_collection()).text()}, {"Overwrite", "F"}};
    return change(client, std::move(request), "Renamed remote file");
}

std::expected<std::string, RemoteError> delete_remote_item(RemoteClient& client, const RemoteUrl& item)
{
    if (auto inside = inside_account(client, item); !inside)
        return std::unexpected(inside.error());
    // Deleting the account's root itself is refused.
    if (item.same_place(client.root))
        return std::unexpected(RemoteError::NeedsAttention);
    return change(client, request_to(client, Method::Delete, item, k_small_answer_limit), "Deleted remote file");
}

std::expected<std::string, RemoteError> download_remote_file(RemoteClient& client, const RemoteUrl& file,
                                                            const std::filesystem::path& local_folder)
{
    if (auto inside = inside_account(client, file); !inside)
        return std::unexpected(inside.error());
    auto name = file.last_segment();
    // A decoded "%2F" or ".." must never lead out of the folder.
    if (!name || !usable_local_name(*name))
        return std::unexpected(RemoteError::InvalidResponse);
    // The name was checked above for separators, ".", ".." and NUL, so the target is a direct
    // child of local_folder.
    std::filesystem::path target = local_folder / *name;
    // An existing target refuses the download before anything is fetched; place_without_replacing
    // guards again at the end.
    if (name_taken(target))
        return std::unexpected(RemoteError::Changed);

    // The body is written to a hidden file with a random name, so an unfinished download never
    // appears under the real name.
    std::filesystem::path partial = local_folder / (".kavo-download-" + fileops::random_identifier());
    // O_EXCL with O_NOFOLLOW refuses any existing file or link at the temporary name.
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return std::unexpected(RemoteError::Failed);
    auto answer = checked(client, client.http.download(request_to(client, Method::Get, file, k_download_limit), fd));
    // fsync runs before the file is placed, and close runs even when the download failed; a
    // failure of either counts as not written.
    bool written = answer && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!answer || !written) {
        ::unlink(partial.c_str());
        // A transport or HTTP failure keeps its mapped error; a failed fsync or close becomes
        // Failed.
        return std::unexpected(answer ? RemoteError::Failed : answer.error());
    }
    // The account is reported as working once the body has arrived, even if placing the file then
    // fails locally.
    client.reporter.succeeded(client.account.id);
    if (auto placed = place_without_replacing(partial, target); !placed) {
        ::unlink(partial.c_str());
        return std::unexpected(placed.error());
    }
    return "Downloaded to " + target.string();
}

}
