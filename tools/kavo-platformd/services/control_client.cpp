/*
 * Client side of the control socket. The request text is checked to be one JSON object, rewritten
 * onto a single line and written to RUNTIME/control.sock. The first reply line is then read back
 * and echoed to standard output, and its "ok" member chooses the exit status.
 */
#include "services/control_client.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>

namespace kavo_platformd {

namespace {

// Every failure reported through here exits with k_ctl_unreachable, a malformed request included.
int fail(const std::string& text)
{
    std::cerr << "kavo-platformd ctl: " << text << "\n";
    return k_ctl_unreachable;
}

}

int run_control_client(const std::filesystem::path& runtime, const std::string& request)
{
    nlohmann::json parsed = nlohmann::json::parse(request, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return fail("the request must be one JSON object");
    std::filesystem::path socket_path = runtime / "control.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating NUL, which the zero-initialised address already
    // holds.
    if (socket_path.native().size() >= sizeof address.sun_path)
        return fail("the socket path is too long");
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size());
    kavo_services::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(kavo_services::Error::from_errno(errno, "cannot connect to " + kavo_services::lossy_utf8(socket_path)).text);
    // Sent on one line whatever the caller's layout was.
    std::string line = parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    for (std::string_view rest = line; !rest.empty();) {
        // MSG_NOSIGNAL turns a connection the daemon has closed into an EPIPE error instead of a
        // SIGPIPE that would end the client.
        ssize_t n = ::send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(kavo_services::Error::from_errno(errno, "sending the request").text);
        rest.remove_prefix(size_t(n));
    }
    std::string reply;
    char chunk[65536];
    // Reads until the first newline. Any bytes after it are cut off below.
    while (reply.find('\n') == std::string::npos) {
        ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("the daemon closed the connection without a reply");
        reply.append(chunk, size_t(n));
    }
    reply.resize(reply.find('\n'));
    std::cout << reply << "\n" << std::flush;
    nlohmann::json parsed_reply = nlohmann::json::parse(reply, nullptr, false);
    // Any other reply counts as an error reply with status 1, whether it is not JSON, has no "ok"
    // or has "ok" false.
    bool ok = parsed_reply.is_object() && parsed_reply.contains("ok") && parsed_reply["ok"] == true;
    return ok ? k_ctl_ok : k_ctl_error_reply;
}

}
