#include "accounts_commands.hpp"
#include "accounts_options.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto command = kavo_accounts_tool::parse_command(args);
    if (!command) {
        std::cerr << "kavo-accounts: " << command.error() << "\n"
                  << kavo_accounts_tool::k_synopsis << "Try 'kavo-accounts --help'.\n";
        return kavo_accounts_tool::k_exit_usage;
    }
    return kavo_accounts_tool::run(*command);
}
