#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavo_accounts_tool {

inline constexpr std::string_view k_synopsis = R"(Usage: kavo-accounts COMMAND [ARGUMENTS]
       kavo-accounts --help | --version
)";

inline constexpr std::string_view k_usage = R"(Usage: kavo-accounts COMMAND [ARGUMENTS]
       kavo-accounts --help | --version

Sets up the remote file accounts of the platform.

Commands:
  add --id ID --kind webdav|nextcloud --name NAME --url URL --user USER
                     adds an enabled account; URL must be https, without user
                     name, password, query or fragment
  list               one account a line, fields separated by tabs: id, kind,
                     enabled or disabled, last status, name, server URL, user
  enable ID          lets Files use the account again
  disable ID         keeps the account but stops Files from using it
  remove ID          removes the account and its stored secret
  set-secret ID      stores the account's password or app token, read from
                     standard input (without echo on a terminal)

Options:
  -h, --help         show this help and exit
  --version          show the version and exit

Environment:
  XDG_CONFIG_HOME    the accounts, kept in $XDG_CONFIG_HOME/kavo/accounts.json
  XDG_STATE_HOME     the last status of each account, in
                     $XDG_STATE_HOME/kavo/account-status.json
  DBUS_SESSION_BUS_ADDRESS
                     the session bus, whose Secret Service keeps the secrets

Exit status:
  0  done
  1  failed
  2  wrong usage
)";

struct AddAccount {
    std::string id;
    std::string kind;
    std::string name;
    std::string url;
    std::string user;
};
struct ListAccounts { };
struct SetEnabled {
    std::string id;
    bool enabled = true;
};
struct RemoveAccount {
    std::string id;
};
struct SetSecret {
    std::string id;
};
struct ShowHelp { };
struct ShowVersion { };

using Command = std::variant<AddAccount, ListAccounts, SetEnabled, RemoveAccount, SetSecret, ShowHelp, ShowVersion>;

// The command the arguments (without the program name) ask for, or why they are wrong.
std::expected<Command, std::string> parse_command(const std::vector<std::string_view>& args);

}
