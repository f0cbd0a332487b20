/*
 * Entry point of the simulator: it parses the command line and hands off to one command. --help,
 * --version, launch and identities are decided on the first argument alone, and launch and
 * identities parse their own remaining arguments. serve and ctl share one option parser that fills
 * a ServeOptions. ctl then uses only the runtime folder and one positional request, while serve
 * needs the backing and mount folders and no positional arguments.
 */
#include "identities.hpp"
#include "services/control_client.hpp"
#include "services/launch.hpp"
#include "services/serve.hpp"

#include "kavo_version/version.hpp"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed in front of the help text and after every usage error.
constexpr std::string_view k_synopsis =
    "usage: kavo-platformd serve --backing DIR --mount DIR --runtime DIR\n"
    "                            [--seed FILE]\n"
    "       kavo-platformd ctl --runtime DIR 'JSON'\n"
    "       kavo-platformd launch --runtime DIR -- COMMAND ARGS...\n"
    "       kavo-platformd identities [--people N] [--devices M]\n"
    "       kavo-platformd --help | --version\n";

constexpr std::string_view k_help =
    "\n"
    "The platform simulator: a record store, a FUSE workspace over a backing folder\n"
    "and the platform's services, for tests, benchmarks and demos.\n"
    "\n"
    "Commands:\n"
    "  serve       mount the workspace and serve until SIGTERM or SIGINT; prints\n"
    "              \"ready MOUNT\" once the mount answers\n"
    "  ctl         send one JSON request to RUNTIME/control.sock, print the reply\n"
    "  launch      run COMMAND with the received-file service handed over as the\n"
    "              descriptor kavo-fs\n"
    "  identities  print a trusted identity directory of N people (default 2) with\n"
    "              M devices each (default 1)\n"
    "\n"
    "Options:\n"
    "  --backing DIR   the folder that holds the workspace's content\n"
    "  --mount DIR     where the workspace is mounted\n"
    "  --runtime DIR   the folder of the store and the sockets\n"
    "  --seed FILE     a JSON seed of records, settings and people\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  done (serve: stopped by SIGTERM or SIGINT)\n"
    "  1  failed, or ctl got an error reply\n"
    "  2  wrong usage, or ctl could not reach the simulator\n"
    "launch ends with the status of COMMAND once that runs.\n";

// A closed pipe or a full disk must not pass for a printed text.
int print(std::string_view text)
{
    std::cout << text;
    // A failed write leaves the stream in a failed state, so testing it after the flush catches
    // errors from the buffered text as well.
    if (std::cout.flush())
        return 0;
    std::cerr << "kavo-platformd: cannot write to standard output\n";
    return 1;
}

int usage_error(std::string_view text)
{
    std::cerr << "kavo-platformd: " << text << "\n" << k_synopsis;
    return 2;
}

}

int main(int argc, char** argv)
{
    // argv[0], the program's own name, is left out.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return usage_error("a command is missing");
    // Help and version are only recognised as the first argument. Under serve or ctl a later
    // --help is an unknown option.
    if (args[0] == "--help" || args[0] == "-h")
        return print(std::string(k_synopsis) + std::string(k_help));
    if (args[0] == "--version")
        return print("kavo-platformd " + std::string(kavo_version::k_version) + "\n");
    std::string_view command = args[0];
    // Anything here with a leading dash, such as -v, is neither help nor version.
    if (command.starts_with("-"))
        return usage_error("unknown option " + std::string(command));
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
        // Both serve and ctl accept all four value options. A repeated option keeps its last
        // value.
        bool takes_value = arg == "--backing" || arg == "--mount" || arg == "--runtime" || arg == "--seed";
        if (!takes_value) {
            // A single-dash argument such as -x is not caught here and becomes positional. ctl
            // then sends it as its request, and serve rejects it.
            if (arg.starts_with("--"))
                return usage_error("unknown option " + std::string(arg));
            positional.emplace_back(arg);
            continue;
        }
        // The value is the next argument whatever it is. So `--mount --runtime` sets mount to the
        // text "--runtime".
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
    // Checked before the command split because ctl and serve both need it.
    if (serve.runtime.empty())
        return usage_error("--runtime is required");
    if (command == "ctl") {
        if (positional.size() != 1)
            return usage_error("ctl takes one JSON request");
        return kavo_platformd::run_control_client(serve.runtime, positional[0]);
    }
    // Any positional argument is a usage error for serve.
    if (serve.backing.empty() || serve.mount.empty() || !positional.empty())
        return usage_error("serve needs --backing and --mount and no other arguments");
    return kavo_platformd::serve(serve);
}
