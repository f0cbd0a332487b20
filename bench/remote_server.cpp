// remote-server ENTRIES: a DAV server on 127.0.0.1 (the test fixture's Apache) with a folder
// of ENTRIES files, a Secret Service with the account's secret, and the account "bench" in
// $XDG_CONFIG_HOME. Prints url=, ca=, user=, password=, bus= lines and "ready", then serves
// until its standard input closes.
#include "kavo_accounts/account_store.hpp"
#include "kavo_accounts/secret_vault.hpp"
#include "kavo_testing/dav_server.hpp"
#include "kavo_testing/secret_service.hpp"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: remote-server ENTRIES\n");
        return 2;
    }
    int count = std::stoi(argv[1]);
    auto bus = kavo_testing::SecretServiceBus::start();
    auto server = kavo_testing::DavServer::start();
    if (!bus || !server) {
        std::fprintf(stderr, "remote-server: %s\n", (bus ? server.error() : bus.error()).c_str());
        return 1;
    }
    for (int i = 0; i < count; ++i)
        (*server)->put_file("bench/entry-" + std::to_string(i) + ".txt", "x");
    auto id = *accounts::AccountId::parse("bench");
    auto store = accounts::AccountStore::load();
    if (!store || !store->add({id, "webdav", "Bench", true, {{"server_url", (*server)->url("/dav/bench/")}, {"username", (*server)->user()}}})
        || !store->save()) {
        std::fprintf(stderr, "remote-server: cannot store the account\n");
        return 1;
    }
    auto vault = accounts::vault::SecretVault::open();
    if (!vault || !vault->set(id, (*server)->password(), "bench")) {
        std::fprintf(stderr, "remote-server: cannot store the secret\n");
        return 1;
    }
    std::cout << "url=" << (*server)->url("/dav/bench/") << "\nca=" << (*server)->ca_file().string() << "\nuser=" << (*server)->user()
              << "\npassword=" << (*server)->password() << "\nbus=" << (*bus)->address() << "\nready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
