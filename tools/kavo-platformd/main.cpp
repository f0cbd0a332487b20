#include "control_client.hpp"
#include "identities.hpp"
#include "launch.hpp"
#include "serve.hpp"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view k_usage =
    "usage: kavo-platformd serve --backing DIR --mount DIR --runtime DIR [--seed FILE]\n"
    "       kavo-platformd ctl --runtime DIR 'JSON'\n"
    "       kavo-platformd launch --runtime DIR -- COMMAND ARGS...\n"
    "       kavo-platformd identities [--people N] [--devices M]\n";

int usage_error(std::string_view text)
{
    std::cerr << "kavo-platformd: " << text << "\n" << k_usage;
    return 2;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return usage_error("a command is missing");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << k_usage;
        return 0;
    }
    std::string_view command = args[0];
    if (command == "launch")
        return kavo_platformd::launch(std::span(args).subspan(1));
    if (command == "identities")
        return kavo_platformd::print_identities(std::span(args).subspan(1));
    if (command != "serve" && command != "ctl")
        return usage_error("unknown command " + std::string(command));

    kavo_platformd::ServeOptions serve;
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        bool takes_value = arg == "--backing" || arg == "--mount" || arg == "--runtime" || arg == "--seed";
        if (!takes_value) {
            if (arg.starts_with("--"))
                return usage_error("unknown option " + std::string(arg));
            positional.emplace_back(arg);
            continue;
        }
        if (i + 1 == args.size())
            return usage_error(std::string(arg) + " needs a value");
        std::string value(args[++i]);
        if (arg == "--backing")
            serve.backing = value;
        else if (arg == "--mount")
            serve.mount = value;
        else if (arg == "--runtime")
            serve.runtime = value;
        else
            serve.seed = value;
    }
    if (serve.runtime.empty())
        return usage_error("--runtime is required");
    if (command == "ctl") {
        if (positional.size() != 1)
            return usage_error("ctl takes one JSON request");
        return kavo_platformd::run_control_client(serve.runtime, positional[0]);
    }
    if (serve.backing.empty() || serve.mount.empty() || !positional.empty())
        return usage_error("serve needs --backing and --mount and no other arguments");
    return kavo_platformd::serve(serve);
}
