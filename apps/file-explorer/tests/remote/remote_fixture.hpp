/*
 * Test support for the remote client: file helpers and RemoteSuite, which starts one secret
 * service and one DAV test server for the whole suite. Each test gets fresh config and state
 * folders through environment variables. Tests store accounts with add_account or add_webdav, open
 * them with open, and inspect results through status, server_saw and the server's request log.
 * Suite setup must succeed before any test runs; SetUp stops each test when it did not.
 */
#pragma once

#include "remote/dav_client.hpp"

#include "kavo_accounts/account_store.hpp"
#include "kavo_accounts/secret_vault.hpp"
#include "kavo_testing/dav_server.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/secret_service.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace files::remote {

using accounts::AccountId;
using accounts::SyncState;
using kavo_testing::DavServer;
using kavo_testing::EnvScope;
using kavo_testing::SecretServiceBus;
using kavo_testing::TempTree;

// Dereferences the parse result unchecked; tests pass only names the parser accepts.
inline AccountId id(std::string_view text) { return *AccountId::parse(text); }

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted so that comparisons do not depend on directory iteration order.
inline std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One Apache and one keyring for the suite; each test has its own account files, local folder
// and remote names.
class RemoteSuite : public testing::Test {
protected:
    // An ASSERT here only returns from this function and leaves the pointer null; SetUp then fails
    // every test.
    static void SetUpTestSuite()
    {
        auto bus = SecretServiceBus::start();
        ASSERT_TRUE(bus) << bus.error();
        s_bus = std::move(*bus);
        auto server = DavServer::start();
        ASSERT_TRUE(server) << server.error();
        s_server = std::move(*server);
    }

    // The server is reset before the bus, the reverse of start order.
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_bus.reset();
    }

    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr);
        ASSERT_NE(s_bus, nullptr);
    }

    static DavServer& server() { return *s_server; }

    // Stores an account and, when given, its secret.
    void add_account(std::string_view name, std::string kind, nlohmann::json config, std::optional<std::string> secret,
                     bool enabled = true)
    {
        // Loads the store from the config folder this test's environment points to and saves it
        // again, so open_remote_account reads the new account from disk.
        auto store = accounts::AccountStore::load();
        ASSERT_TRUE(store) << store.error();
        ASSERT_TRUE(store->add(accounts::Account{.id = id(name), .kind = std::move(kind), .display_name = "", .enabled = enabled,
                                                 .config = std::move(config)}));
        ASSERT_TRUE(store->save());
        // nullopt stores no secret, but an empty string is still stored; that difference separates
        // the no-secret and empty-secret cases.
        if (secret) {
            auto vault = accounts::vault::SecretVault::open();
            ASSERT_TRUE(vault) << vault.error();
            ASSERT_TRUE(vault->set(id(name), *secret, "test"));
        }
    }

    void add_webdav(std::string_view name, std::string server_url, std::optional<std::string> secret = std::nullopt)
    {
        // The username comes from the test server. The secret defaults to the server's password,
        // so passing another one is how a wrong password is tested.
        add_account(name, "webdav", {{"server_url", std::move(server_url)}, {"username", server().user()}},
                    secret.value_or(server().password()));
    }

    RemoteClient open(std::string_view name)
    {
        auto client = open_remote_account(id(name));
        // Throws with the readable error, so a test that expects to open stops right away.
        if (!client)
            throw std::runtime_error("cannot open the account: " + std::string(remote_error_text(client.error())));
        return std::move(*client);
    }

    // Empty when the status store cannot load or has no entry for the account.
    std::optional<SyncState> status(std::string_view name)
    {
        auto statuses = accounts::AccountSyncStatusStore::load();
        if (!statuses)
            return std::nullopt;
        auto got = statuses->get(id(name));
        return got ? std::optional(got->state) : std::nullopt;
    }

    // Whether the server was asked for this method on a path ending so.
    bool server_saw(std::string_view method, std::string_view path_end)
    {
        for (const auto& request : server().requests())
            if (request.method == method && request.path.ends_with(path_end))
                return true;
        return false;
    }

    // Members start in declaration order, and the environment scopes below take their paths from
    // m_home, so it must come first.
    TempTree m_home{std::filesystem::temp_directory_path()};
    EnvScope m_config{"XDG_CONFIG_HOME", m_home.path("config").string()};
    EnvScope m_state{"XDG_STATE_HOME", m_home.path("state").string()};
    // The CA variable gets the server's certificate file only when the server started; otherwise
    // it gets nullopt.
    EnvScope m_ca{"KAVO_NET_CA_FILE", s_server ? std::optional(s_server->ca_file().string()) : std::nullopt};

private:
    // Static and shared by every test in the suite; the suite hooks set them up and reset them.
    static inline std::unique_ptr<SecretServiceBus> s_bus;
    static inline std::unique_ptr<DavServer> s_server;
};

}
