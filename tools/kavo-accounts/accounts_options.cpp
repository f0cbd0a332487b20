#include "accounts_options.hpp"

#include <map>
#include <optional>

namespace kavo_accounts_tool {

namespace {

using Unexpected = std::unexpected<std::string>;

std::expected<AddAccount, std::string> parse_add(const std::vector<std::string_view>& args)
{
    std::map<std::string_view, std::optional<std::string>> values{
        {"--id", {}}, {"--kind", {}}, {"--name", {}}, {"--url", {}}, {"--user", {}}};
    for (size_t i = 1; i < args.size(); ++i) {
        std::string_view option = args[i];
        std::optional<std::string_view> value;
        if (size_t equals = option.find('='); option.starts_with("--") && equals != std::string_view::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        auto slot = values.find(option);
        if (slot == values.end())
            return Unexpected("unknown option for add: " + std::string(args[i]));
        if (slot->second)
            return Unexpected(std::string(option) + " is given twice");
        if (!value) {
            if (i + 1 == args.size())
                return Unexpected(std::string(option) + " needs a value");
            value = args[++i];
        }
        slot->second = std::string(*value);
    }
    for (const auto& [option, value] : values)
        if (!value)
            return Unexpected("add needs " + std::string(option));
    return AddAccount{*values["--id"], *values["--kind"], *values["--name"], *values["--url"], *values["--user"]};
}

// The one argument of enable, disable, remove and set-secret.
std::expected<std::string, std::string> single_id(const std::vector<std::string_view>& args)
{
    if (args.size() != 2)
        return Unexpected(std::string(args[0]) + " takes one account id");
    return std::string(args[1]);
}

}

std::expected<Command, std::string> parse_command(const std::vector<std::string_view>& args)
{
    if (args.empty())
        return Unexpected("no command given");
    std::string_view command = args[0];
    if (command == "--help" || command == "-h" || command == "help")
        return ShowHelp{};
    if (command == "--version")
        return ShowVersion{};
    if (command.starts_with("-"))
        return Unexpected("unknown option " + std::string(command));
    if (command == "add")
        return parse_add(args);
    if (command == "list") {
        if (args.size() != 1)
            return Unexpected("list takes no arguments");
        return ListAccounts{};
    }
    if (command != "enable" && command != "disable" && command != "remove" && command != "set-secret")
        return Unexpected("unknown command: " + std::string(command));
    auto id = single_id(args);
    if (!id)
        return Unexpected(id.error());
    if (command == "enable" || command == "disable")
        return SetEnabled{*id, command == "enable"};
    if (command == "remove")
        return RemoveAccount{*id};
    return SetSecret{*id};
}

}
