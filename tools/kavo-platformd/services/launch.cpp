/*
 * Parses `--runtime DIR -- COMMAND ARGS...`, connects a stream socket to DIR/received.sock and
 * replaces this process with COMMAND through execvp. Before the exec it moves the connection onto
 * descriptor 3 and sets the LISTEN_* variables. Only the error paths return, and each prints one
 * line to stderr.
 */
#include "services/launch.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/unique_fd.hpp"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kavo_platformd {

namespace {

// Where the convention's descriptors start.
constexpr int k_first_descriptor = 3;

int fail(int status, const std::string& text)
{
    std::cerr << "kavo-platformd launch: " << text << "\n";
    return status;
}

}

int launch(std::span<const std::string_view> args)
{
    std::filesystem::path runtime;
    size_t at = 0;
    // Before `--`, only `--runtime DIR` pairs are accepted, and the last one wins. For example,
    // `--runtime /r -- app x` stops with at = 2 on "--", so the command starts at index 3.
    for (; at < args.size() && args[at] != "--"; ++at) {
        if (args[at] != "--runtime" || at + 1 == args.size())
            return fail(2, "usage: kavo-platformd launch --runtime DIR -- COMMAND ARGS...");
        runtime = std::string(args[++at]);
    }
    // at + 1 >= size rejects both a missing `--` (at == size) and an empty command after it.
    if (runtime.empty() || at + 1 >= args.size())
        return fail(2, "usage: kavo-platformd launch --runtime DIR -- COMMAND ARGS...");

    std::filesystem::path socket_path = runtime / "received.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The check keeps one byte of sun_path free for the terminating zero, which the zeroed
    // `address{}` already holds.
    if (socket_path.native().size() >= sizeof address.sun_path)
        return fail(1, "the runtime folder's path is too long");
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size());
    kavo_services::UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (!connection || ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(1, kavo_services::Error::from_errno(errno, "cannot reach the received-file service at " + socket_path.string()).text);

    // The program keeps this process and so its pid: LISTEN_PID names it.
    if (connection.get() != k_first_descriptor) {
        if (::dup2(connection.get(), k_first_descriptor) < 0)
            return fail(1, kavo_services::Error::from_errno(errno, "dup2").text);
        // After dup2, descriptor 3 holds the connection, so the original number is closed.
        connection.reset();
    } else {
        // The socket already sits on descriptor 3, so ownership is released; otherwise the
        // UniqueFd destructor would close the descriptor being handed over.
        connection.release();
    }
    ::fcntl(k_first_descriptor, F_SETFD, 0);
    ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
    ::setenv("LISTEN_FDS", "1", 1);
    ::setenv("LISTEN_FDNAMES", "kavo-fs", 1);

    // The words are copied into owned strings because execvp takes `char*` and the span holds
    // string_views.
    std::vector<std::string> command(args.begin() + long(at) + 1, args.end());
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // This is reached only when execvp failed; errno still holds its reason.
    return fail(127, kavo_services::Error::from_errno(errno, "cannot run " + command[0]).text);
}

}
