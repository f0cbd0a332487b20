/*
 * Exercises the remote client against a live test server from RemoteSuite. Each test stores
 * accounts and their secrets, opens a RemoteClient with open_remote_account, and calls the
 * listing, folder, rename, delete and download functions. It then checks the returned message or
 * RemoteError, the server's disk or a local temporary folder, and the SyncState stored for the
 * account. The server's request log shows that refused accounts send no request and that requests
 * to another origin carry no credentials.
 */
#include "remote/dav_client.hpp"
#include "remote/remote_fixture.hpp"

#include <gtest/gtest.h>

namespace files::remote {
namespace {

using accounts::SyncState;
using kavo_testing::TempTree;

// Empty subclass, so these tests share RemoteSuite's server, keyring and per-test account folders
// under their own suite name.
class DavClientTest : public RemoteSuite {};

TEST_F(DavClientTest, OpeningRefusesAccountsBeforeAnyRequest)
{
    // Each account below is wrong in one way: wrong kind, files turned off, disabled, a URL form
    // the client refuses, or a missing or empty secret.
    add_account("mail", "mail", {{"server_url", server().url("/dav/")}}, "pw");
    add_account("no-files", "nextcloud", {{"server_url", server().url("/")}, {"use_files", false}}, "pw");
    add_account("off", "webdav", {{"server_url", server().url("/dav/")}}, "pw", false);
    // Plain http to the same port, built by hand rather than with server().url.
    add_account("http", "webdav", {{"server_url", "http://127.0.0.1:" + std::to_string(server().port()) + "/dav/"}}, "pw");
    add_account("user-in-url", "webdav", {{"server_url", "https://ann@127.0.0.1:" + std::to_string(server().port()) + "/dav/"}}, "pw");
    add_account("query", "webdav", {{"server_url", server().url("/dav/?x=1")}}, "pw");
    add_account("fragment", "webdav", {{"server_url", server().url("/dav/#x")}}, "pw");
    add_account("no-url", "webdav", nlohmann::json::object(), "pw");
    add_account("no-secret", "webdav", {{"server_url", server().url("/dav/")}}, std::nullopt);
    add_account("empty-secret", "webdav", {{"server_url", server().url("/dav/")}}, "");
    // Pairs each account with the error opening must give; missing is never added, so it stands
    // for an unknown id.
    struct Case {
        const char* account;
        RemoteError expected;
    } cases[] = {
        {"missing", RemoteError::AccountUnavailable},   {"mail", RemoteError::AccountUnavailable},
        {"no-files", RemoteError::AccountUnavailable},  {"off", RemoteError::AccountUnavailable},
        {"http", RemoteError::NeedsAttention},          {"user-in-url", RemoteError::NeedsAttention},
        {"query", RemoteError::NeedsAttention},         {"fragment", RemoteError::NeedsAttention},
        {"no-url", RemoteError::NeedsAttention},        {"no-secret", RemoteError::SignInNeeded},
        {"empty-secret", RemoteError::SignInNeeded},
    };
    // Request count before the loop; it must be unchanged after it, so every refusal happens
    // before the client contacts the server.
    size_t before = server().requests().size();
    for (const Case& c : cases) {
        auto client = open_remote_account(id(c.account));
        // A successful open maps to an empty optional, so an account that opens when it should not
        // fails the comparison and is named in the message.
        EXPECT_EQ(client ? std::optional<RemoteError>() : client.error(), c.expected) << c.account;
    }
    EXPECT_EQ(server().requests().size(), before);
}

TEST_F(DavClientTest, ListsWebDavAndNextcloudFolders)
{
    // The file content is 12 bytes, which the size check below expects.
    server().put_file("listing/Report 2024.txt", "twelve bytes");
    server().put_folder("listing/Photos");
    add_webdav("plain", server().url("/dav/listing"));
    add_webdav("slash", server().url("/dav/listing/"));
    // Reached through a path other than /dav/; the loop expects it to list the same two entries.
    add_webdav("moved", server().url("/same/listing"));
    // Nextcloud gets only the bare server URL; the client builds the user's files path, which the
    // root check below expects.
    add_account("cloud", "nextcloud", {{"server_url", server().url("")}, {"username", server().user()}}, server().password());

    for (std::string_view account : {"plain", "slash", "moved"}) {
        RemoteClient client = open(account);
        // Listing the root returns its children only, not the folder itself, hence a count of two.
        auto entries = list_remote_folder(client, client.root);
        ASSERT_TRUE(entries) << account << ": " << entries.error();
        ASSERT_EQ(entries->size(), 2u) << account;
        // Sorted by name because the server's order is not part of the check.
        std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        EXPECT_EQ((*entries)[0].name, "Photos");
        EXPECT_TRUE((*entries)[0].is_folder);
        EXPECT_EQ((*entries)[1].name, "Report 2024.txt");
        EXPECT_EQ((*entries)[1].size, 12u);
        // A successful listing records Succeeded for the account.
        EXPECT_EQ(status(account), SyncState::Succeeded) << account;
    }

    RemoteClient cloud = open("cloud");
    EXPECT_EQ(cloud.root.path_text(), "/remote.php/dav/files/" + server().user());
    // The listing folder sits under the Nextcloud user root, so it is reached as a child marked as
    // a folder.
    auto listing = list_remote_folder(cloud, cloud.root.child("listing", true));
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->size(), 2u);
    // Every PROPFIND the server saw during this test carried credentials.
    for (const auto& request : server().requests())
        EXPECT_TRUE(request.method != "PROPFIND" || request.had_credentials) << request.path;
}

TEST_F(DavClientTest, RefusedCredentialsAskToSignInAgain)
{
    server().put_folder("forbidden/inner");
    // wrong sends a bad password and denied asks for a folder the server refuses; both must give
    // SignInNeeded and store NeedsAuthentication.
    add_webdav("wrong", server().url("/dav/"), "not the password");
    add_webdav("denied", server().url("/dav/forbidden/"));
    for (std::string_view account : {"wrong", "denied"}) {
        RemoteClient client = open(account);
        EXPECT_EQ(list_remote_folder(client, client.root), std::unexpected(RemoteError::SignInNeeded)) << account;
        EXPECT_EQ(status(account), SyncState::NeedsAuthentication) << account;
    }
}

TEST_F(DavClientTest, CredentialsNeverReachAnotherOrigin)
{
    // Paths whose answers lead to another port or another host name, as the expected
    // RedirectedElsewhere shows.
    add_webdav("elsewhere", server().url("/other-port/"));
    add_webdav("other-name", server().url("/other-host/"));
    for (std::string_view account : {"elsewhere", "other-name"}) {
        RemoteClient client = open(account);
        EXPECT_EQ(list_remote_folder(client, client.root), std::unexpected(RemoteError::RedirectedElsewhere)) << account;
    }
    // The other origin may have been contacted, but none of its requests carried credentials.
    for (const auto& request : server().other_requests())
        EXPECT_FALSE(request.had_credentials) << request.path;

    // A URL that the account does not hold is refused before anything is sent.
    add_webdav("mine", server().url("/dav/mine/"));
    RemoteClient client = open("mine");
    // Same path as the account's root, but on the other origin.
    auto outside = *RemoteUrl::parse(server().other_url("/dav/mine/x"));
    EXPECT_EQ(delete_remote_item(client, outside), std::unexpected(RemoteError::NeedsAttention));
    // Same origin but outside /dav/mine/, so also outside what the account holds.
    EXPECT_EQ(delete_remote_item(client, *RemoteUrl::parse(server().url("/dav/x"))), std::unexpected(RemoteError::NeedsAttention));
    EXPECT_TRUE(server().other_requests().empty() || !server().other_requests().back().had_credentials);
}

TEST_F(DavClientTest, NoServerMeansOffline)
{
    // Nothing is expected to listen on port 1, so the connection fails; this is reported as
    // Offline both in the result and in the stored status.
    add_webdav("down", "https://127.0.0.1:1/dav/");
    RemoteClient client = open("down");
    EXPECT_EQ(list_remote_folder(client, client.root), std::unexpected(RemoteError::Offline));
    EXPECT_EQ(status("down"), SyncState::Offline);
}

TEST_F(DavClientTest, ChangesFoldersAndNames)
{
    server().put_file("changes/a.txt", "a");
    server().put_file("changes/taken.txt", "taken");
    server().put_folder("changes/old");
    add_webdav("changes", server().url("/dav/changes/"));
    RemoteClient client = open("changes");
    const RemoteUrl& root = client.root;
    std::filesystem::path disk = server().dav_root() / "changes";

    // Success returns a message; the folder is then checked on the server's own disk.
    EXPECT_EQ(create_remote_folder(client, root, "New Folder"), "Created remote folder");
    EXPECT_TRUE(std::filesystem::is_directory(disk / "New Folder"));
    // Creating the same name twice is refused with Failed rather than reusing the folder.
    EXPECT_EQ(create_remote_folder(client, root, "New Folder"), std::unexpected(RemoteError::Failed));

    // The new name holds a space and a percent sign. On the wire it becomes b%20100%25.txt, while
    // on disk the decoded name appears.
    EXPECT_EQ(rename_remote_item(client, root.child("a.txt", false), "b 100%.txt"), "Renamed remote file");
    EXPECT_EQ(read_file(disk / "b 100%.txt"), "a");
    // Folders are renamed through the same call and get the same message.
    EXPECT_EQ(rename_remote_item(client, root.child("old", true), "new"), "Renamed remote file");
    EXPECT_TRUE(std::filesystem::is_directory(disk / "new"));
    // The server must not replace the item that has the name.
    EXPECT_EQ(rename_remote_item(client, root.child("b 100%.txt", false), "taken.txt"), std::unexpected(RemoteError::Changed));
    // Both files keep their contents after the refused rename.
    EXPECT_EQ(read_file(disk / "taken.txt"), "taken");
    EXPECT_EQ(read_file(disk / "b 100%.txt"), "a");

    EXPECT_EQ(delete_remote_item(client, root.child("taken.txt", false)), "Deleted remote file");
    EXPECT_EQ(delete_remote_item(client, root.child("new", true)), "Deleted remote file");
    // taken.txt and new are gone, so only the created folder and the renamed file remain.
    EXPECT_EQ(names_in(disk), (std::vector<std::string>{"New Folder", "b 100%.txt"}));
    EXPECT_EQ(status("changes"), SyncState::Succeeded);

    // Empty names, dot segments and names with either slash are refused with NeedsAttention by
    // both calls.
    for (std::string_view bad : {"..", ".", "", "a/b", "a\\b"}) {
        EXPECT_EQ(create_remote_folder(client, root, bad), std::unexpected(RemoteError::NeedsAttention)) << bad;
        EXPECT_EQ(rename_remote_item(client, root.child("b 100%.txt", false), bad), std::unexpected(RemoteError::NeedsAttention))
            << bad;
    }
    EXPECT_FALSE(server_saw("MOVE", "/changes/b%20100%25.txt") && server_saw("MKCOL", "/changes/"));
    // The refused names left the folder unchanged.
    EXPECT_EQ(names_in(disk), (std::vector<std::string>{"New Folder", "b 100%.txt"}));
}

TEST_F(DavClientTest, DownloadsWithoutReplacingAnything)
{
    server().put_file("downloads/report.txt", "the report");
    server().put_file("downloads/kept.txt", "remote copy");
    add_webdav("downloads", server().url("/dav/downloads/"));
    RemoteClient client = open("downloads");
    // A fresh local folder under the system temp directory serves as the download target.
    TempTree local(std::filesystem::temp_directory_path());
    local.file("kept.txt", "local copy");

    // The result message names the full local path that was written.
    auto done = download_remote_file(client, client.root.child("report.txt", false), local.root());
    EXPECT_EQ(done, "Downloaded to " + (local.root() / "report.txt").string());
    EXPECT_EQ(read_file(local.root() / "report.txt"), "the report");

    // A local file with the same name blocks the download with Changed and keeps the local copy.
    EXPECT_EQ(download_remote_file(client, client.root.child("kept.txt", false), local.root()),
              std::unexpected(RemoteError::Changed));
    EXPECT_EQ(read_file(local.root() / "kept.txt"), "local copy");

    // A name that would leave the folder is never used.
    for (std::string_view name : {"..", "../escape", "a/b"})
        EXPECT_EQ(download_remote_file(client, client.root.child(name, false), local.root()),
                  std::unexpected(RemoteError::InvalidResponse))
            << name;
    // A remote item that does not exist gives Failed.
    EXPECT_EQ(download_remote_file(client, client.root.child("missing.txt", false), local.root()),
              std::unexpected(RemoteError::Failed));
    // Only the first download and the prepared file exist, so no refused download left a file
    // behind.
    EXPECT_EQ(names_in(local.root()), (std::vector<std::string>{"kept.txt", "report.txt"}));
}

TEST_F(DavClientTest, AnswersOverTheirLimitAreRefused)
{
    // A listing of more than 4 MiB (the server streams it in chunks), a file that declares more
    // than 64 MiB, and a stream of more than 64 MiB without a length.
    std::string long_name(200, 'n');
    // 8000 names of 200 characters plus a number give 1.6 million characters of names before any
    // XML markup.
    for (int i = 0; i < 8000; ++i)
        server().put_file("big/" + long_name + std::to_string(i), "");
    std::filesystem::path huge = server().put_file("files/huge.bin", "");
    // Grows the empty file to one byte over k_download_limit without the test writing the bytes
    // itself.
    std::filesystem::resize_file(huge, k_download_limit + 1);
    add_webdav("limits", server().url("/dav/"));
    RemoteClient client = open("limits");
    TempTree local(std::filesystem::temp_directory_path());

    EXPECT_EQ(list_remote_folder(client, client.root.child("big", true)), std::unexpected(RemoteError::TooLarge));
    EXPECT_EQ(download_remote_file(client, client.root.child("files", true).child("huge.bin", false), local.root()),
              std::unexpected(RemoteError::TooLarge));
    // The last segment is the number of zero bytes streamed, here one over the limit.
    RemoteUrl stream = client.root.child("stream", true).child("zeros", true).child(std::to_string(k_download_limit + 1), false);
    EXPECT_EQ(download_remote_file(client, stream, local.root()), std::unexpected(RemoteError::TooLarge));
    // Exactly the limit is fine.
    RemoteUrl fits = client.root.child("stream", true).child("zeros", true).child(std::to_string(k_download_limit), false);
    // Exactly the limit downloads; the file takes the last segment as its name.
    EXPECT_TRUE(download_remote_file(client, fits, local.root()));
    // Only this file remains: the refused downloads left nothing in the folder.
    EXPECT_EQ(names_in(local.root()), (std::vector<std::string>{std::to_string(k_download_limit)}));
    EXPECT_EQ(std::filesystem::file_size(local.root() / std::to_string(k_download_limit)), k_download_limit);
}

}
}
