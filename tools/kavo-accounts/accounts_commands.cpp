#include "accounts_commands.hpp"

#include "kavo_accounts/account_store.hpp"
#include "kavo_accounts/account_sync_status.hpp"
#include "kavo_accounts/secret_vault.hpp"
#include "kavo_net/url.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_version/version.hpp"
#include "secret_input.hpp"

#include <fmt/format.h>
#include <iostream>

namespace kavo_accounts_tool {

namespace {

using accounts::Account;
using accounts::AccountId;
using accounts::AccountStore;

int fail(int status, std::string_view text)
{
    std::cerr << "kavo-accounts: " << text << "\n";
    return status;
}

// A field of the tab-separated listing on one line.
std::string field(std::string_view text)
{
    std::string out = kavo_services::lossy_utf8(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out.empty() ? "-" : out;
}

// The store and the id of an account it holds; the exit status when either is missing.
struct Target {
    AccountStore store;
    AccountId id;
};

std::expected<Target, int> load_target(std::string_view text)
{
    auto id = AccountId::parse(text);
    if (!id)
        return std::unexpected(fail(k_exit_usage, id.error().text));
    auto store = AccountStore::load();
    if (!store)
        return std::unexpected(fail(k_exit_failed, store.error().text));
    if (!store->get(*id))
        return std::unexpected(fail(k_exit_failed, fmt::format("there is no account with the id {}", id->value())));
    return Target{std::move(*store), std::move(*id)};
}

int add(const AddAccount& request)
{
    auto id = AccountId::parse(request.id);
    if (!id)
        return fail(k_exit_usage, id.error().text);
    if (request.kind != "webdav" && request.kind != "nextcloud")
        return fail(k_exit_usage, "the kind must be webdav or nextcloud");
    if (auto usable = kavo_net::url::check_server_url(request.url); !usable)
        return fail(k_exit_usage, "the server URL cannot be used: " + usable.error());
    for (const std::string* text : {&request.name, &request.user, &request.url})
        if (!kavo_services::is_valid_utf8(*text))
            return fail(k_exit_usage, "names and URLs must be UTF-8");
    if (request.user.empty())
        return fail(k_exit_usage, "the user name is empty");

    auto store = AccountStore::load();
    if (!store)
        return fail(k_exit_failed, store.error().text);
    Account account{.id = *id,
                    .kind = request.kind,
                    .display_name = request.name,
                    .enabled = true,
                    .config = {{"server_url", request.url}, {"username", request.user}}};
    if (auto added = store->add(std::move(account)); !added)
        return fail(k_exit_failed, added.error().text);
    if (auto saved = store->save(); !saved)
        return fail(k_exit_failed, saved.error().text);
    return k_exit_ok;
}

int list()
{
    auto store = AccountStore::load();
    if (!store)
        return fail(k_exit_failed, store.error().text);
    // Statuses are only informative: without them every account reads as never checked.
    auto statuses = accounts::AccountSyncStatusStore::load();
    for (const Account& account : store->accounts()) {
        std::optional<accounts::AccountSyncStatus> status = statuses ? statuses->get(account.id) : std::nullopt;
        std::cout << field(account.id.value()) << '\t' << field(account.kind) << '\t'
                  << (account.enabled ? "enabled" : "disabled") << '\t'
                  << (status ? accounts::state_name(status->state) : "-") << '\t' << field(account.display_name) << '\t'
                  << field(account.config_text("server_url").value_or("")) << '\t'
                  << field(account.config_text("username").value_or("")) << '\n';
    }
    std::cout.flush();
    return std::cout ? k_exit_ok : fail(k_exit_failed, "cannot write the list");
}

int set_enabled(const SetEnabled& request)
{
    auto target = load_target(request.id);
    if (!target)
        return target.error();
    target->store.set_enabled(target->id, request.enabled);
    if (auto saved = target->store.save(); !saved)
        return fail(k_exit_failed, saved.error().text);
    return k_exit_ok;
}

int remove(const RemoveAccount& request)
{
    auto target = load_target(request.id);
    if (!target)
        return target.error();
    target->store.remove(target->id);
    if (auto saved = target->store.save(); !saved)
        return fail(k_exit_failed, saved.error().text);
    (void)accounts::AccountSyncReporter().forget(target->id);

    auto vault = accounts::vault::SecretVault::open();
    std::expected<bool, accounts::Error> removed = vault ? vault->remove(target->id) : std::unexpected(vault.error());
    if (!removed)
        return fail(k_exit_failed, "the account is removed, but its stored secret may remain: " + removed.error().text);
    return k_exit_ok;
}

int set_secret(const SetSecret& request)
{
    auto target = load_target(request.id);
    if (!target)
        return target.error();
    const Account& account = *target->store.get(target->id);
    auto secret = read_secret(fmt::format("Secret for {}: ", account.id.value()));
    if (!secret)
        return fail(k_exit_failed, secret.error());
    if (secret->empty())
        return fail(k_exit_failed, "the secret is empty; nothing was stored");
    auto vault = accounts::vault::SecretVault::open();
    std::string label = account.display_name.empty() ? fmt::format("Kavo account {}", account.id.value())
                                                     : fmt::format("Kavo account {} ({})", account.id.value(), account.display_name);
    std::expected<void, accounts::Error> stored = vault ? vault->set(account.id, *secret, label)
                                                        : std::unexpected(vault.error());
    wipe(*secret);
    if (!stored)
        return fail(k_exit_failed, stored.error().text);
    return k_exit_ok;
}

}

int run(const Command& command)
{
    struct Runner {
        int operator()(const AddAccount& c) const { return add(c); }
        int operator()(const ListAccounts&) const { return list(); }
        int operator()(const SetEnabled& c) const { return set_enabled(c); }
        int operator()(const RemoveAccount& c) const { return remove(c); }
        int operator()(const SetSecret& c) const { return set_secret(c); }
        int operator()(const ShowHelp&) const
        {
            std::cout << k_usage;
            return printed();
        }
        int operator()(const ShowVersion&) const
        {
            std::cout << "kavo-accounts " << kavo_version::k_version << "\n";
            return printed();
        }
        // A closed pipe or a full disk must not pass for a printed text.
        static int printed() { return std::cout.flush() ? k_exit_ok : fail(k_exit_failed, "cannot write to standard output"); }
    };
    return std::visit(Runner{}, command);
}

}
