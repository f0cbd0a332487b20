/*
 * Tests the account-level helpers. These cover segment encoding, turning a stored account into a
 * RemoteAccount with remote_account_of, building its collection URL, deciding its Availability and
 * checking names for new items. Accepted and refused inputs are listed as tables of cases, so a
 * new rule is added as one more row.
 */
#include "remote/remote_account.hpp"

#include <gtest/gtest.h>

namespace files::remote {
namespace {

// Every account shares the id acct and is enabled; tests vary only the kind, config and display
// name.
accounts::Account account(std::string kind, nlohmann::json config, std::string name = "")
{
    auto id = accounts::AccountId::parse("acct");
    return accounts::Account{.id = *id, .kind = std::move(kind), .display_name = std::move(name), .enabled = true, .config = std::move(config)};
}

TEST(RemoteUrlTest, SegmentsRoundTrip)
{
    // The encoded form never holds a slash, so a/b stays one segment, and decoding gives back the
    // exact name.
    for (std::string_view name : {"plain", "a b", "100%", "a/b", "ä", "?#[]", "..x", "~-._"}) {
        EXPECT_EQ(decode_segment(encode_segment(name)), name);
        EXPECT_EQ(encode_segment(name).find('/'), std::string::npos) << name;
    }
    // Malformed escapes, one with a non-hex pair and one cut short, pass through unchanged.
    EXPECT_EQ(decode_segment("%zz%4"), "%zz%4");
}

TEST(RemoteAccountTest, CollectionUrls)
{
    struct Case {
        const char* name;
        accounts::Account account;
        const char* url; // nullptr: the account needs attention
    } cases[] = {
        {"webdav gets a trailing slash", account("webdav", {{"server_url", "https://dav.example/files"}}),
         "https://dav.example:443/files/"},
        {"webdav root", account("webdav", {{"server_url", "https://dav.example:8443"}}), "https://dav.example:8443/"},
        {"nextcloud user path", account("nextcloud", {{"server_url", "https://cloud.example/nc/"}, {"username", "ann lee"}}),
         "https://cloud.example:443/nc/remote.php/dav/files/ann%20lee/"},
        {"http", account("webdav", {{"server_url", "http://dav.example/"}}), nullptr},
        {"user in URL", account("webdav", {{"server_url", "https://ann@dav.example/"}}), nullptr},
        {"password in URL", account("webdav", {{"server_url", "https://ann:pw@dav.example/"}}), nullptr},
        {"query", account("webdav", {{"server_url", "https://dav.example/?a=1"}}), nullptr},
        {"fragment", account("webdav", {{"server_url", "https://dav.example/#top"}}), nullptr},
        {"missing", account("webdav", nlohmann::json::object()), nullptr},
        {"not text", account("webdav", {{"server_url", 5}}), nullptr},
    };
    // remote_account_of accepts every case; only collection_url refuses, always with
    // NeedsAttention. For example, the user ann lee ends in remote.php/dav/files/ann%20lee/.
    for (const Case& c : cases) {
        auto remote = remote_account_of(c.account);
        ASSERT_TRUE(remote) << c.name;
        auto url = collection_url(*remote);
        ASSERT_EQ(bool(url), c.url != nullptr) << c.name;
        if (c.url)
            EXPECT_EQ(url->text(), c.url) << c.name;
        else
            EXPECT_EQ(url.error(), RemoteError::NeedsAttention) << c.name;
    }
}

TEST(RemoteAccountTest, KindsLabelsAndFileAccess)
{
    // A kind other than webdav or nextcloud yields no remote account.
    EXPECT_FALSE(remote_account_of(account("mail", {})));
    // A blank display name falls back to the kind's label; a given name is trimmed.
    EXPECT_EQ(remote_account_of(account("webdav", {}, "  "))->label, "WebDAV");
    EXPECT_EQ(remote_account_of(account("nextcloud", {}))->label, "Nextcloud");
    EXPECT_EQ(remote_account_of(account("nextcloud", {}, " Personal cloud "))->label, "Personal cloud");
    EXPECT_TRUE(remote_account_of(account("nextcloud", {{"use_files", true}}))->files_allowed);
    // Only the boolean false turns files off, and only for nextcloud: the string false and a
    // webdav account keep them on.
    EXPECT_TRUE(remote_account_of(account("nextcloud", {{"use_files", "false"}}))->files_allowed);
    EXPECT_FALSE(remote_account_of(account("nextcloud", {{"use_files", false}}))->files_allowed);
    EXPECT_TRUE(remote_account_of(account("webdav", {{"use_files", false}}))->files_allowed);
}

TEST(RemoteAccountTest, Availability)
{
    auto ready = *remote_account_of(account("webdav", {{"server_url", "https://dav.example/"}}));
    auto disabled = ready;
    disabled.enabled = false;
    auto broken = *remote_account_of(account("webdav", {{"server_url", "http://dav.example/"}}));
    using accounts::AccountSyncStatus;
    using accounts::SyncState;
    // The cases fix the precedence. Disabled wins even while connecting, and no status means never
    // contacted. Connecting wins over a stored Offline, and an unusable URL needs attention even
    // after a successful sync.
    struct Case {
        const char* name;
        RemoteAccount account;
        std::optional<AccountSyncStatus> status;
        bool connecting;
        Availability expected;
    } cases[] = {
        {"disabled", disabled, AccountSyncStatus{SyncState::Succeeded, 1}, true, Availability::Disabled},
        {"never contacted", ready, std::nullopt, false, Availability::NeverContacted},
        {"connecting", ready, AccountSyncStatus{SyncState::Offline, 1}, true, Availability::Connecting},
        {"ready", ready, AccountSyncStatus{SyncState::Succeeded, 1}, false, Availability::Ready},
        {"offline", ready, AccountSyncStatus{SyncState::Offline, 1}, false, Availability::Offline},
        {"sign-in", ready, AccountSyncStatus{SyncState::NeedsAuthentication, 1}, false, Availability::SignInRequired},
        {"failed", ready, AccountSyncStatus{SyncState::Failed, 1}, false, Availability::NeedsAttention},
        {"unusable URL", broken, AccountSyncStatus{SyncState::Succeeded, 1}, false, Availability::NeedsAttention},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(availability_of(c.account, c.status, c.connecting)), int(c.expected)) << c.name;
    EXPECT_EQ(availability_short_text(Availability::Ready), "Ready to mount");
    EXPECT_EQ(availability_long_text(Availability::SignInRequired), "Sign in again in Settings before opening files");
}

TEST(RemoteAccountTest, NamesThatAreNoSingleSegmentAreRefused)
{
    // The last value is a three-byte view that keeps an embedded NUL, which is refused like the
    // slashes and dot names.
    for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a/b"),
                                 std::string_view("a\\b"), std::string_view("a\0b", 3)})
        EXPECT_EQ(validate_remote_name(bad), std::unexpected(RemoteError::NeedsAttention)) << bad;
    // Three dots and a leading dot are allowed, and %20 stays literal text rather than being
    // decoded.
    for (std::string_view good : {"New Folder", "...", ".hidden", "a b%20"})
        EXPECT_TRUE(validate_remote_name(good)) << good;
}

}
}
