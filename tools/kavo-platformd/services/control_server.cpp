/*
 * Serves the control socket from its own thread. start binds the listening socket, and the
 * constructor launches a thread that hands each accepted connection to serve. serve answers each
 * newline-terminated request with one reply line, in order. The destructor requests a stop, joins
 * the thread and removes the socket file.
 */
#include "services/control_server.hpp"

#include "services/control_requests.hpp"

#include "services/listen_socket.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavo_platformd {

namespace {

// A seed for a large workspace is one long line.
constexpr size_t k_max_line_bytes = size_t(64) << 20;
// A client that sends nothing for this long loses its connection, so the next one is served.
constexpr int k_idle_limit_ms = 5000;

}

// The listener is bound before the object exists, so a bind failure returns its text and no thread
// is started.
std::expected<std::unique_ptr<ControlServer>, std::string> ControlServer::start(RecordStore& store,
                                                                                std::filesystem::path socket_path,
                                                                                std::string mount)
{
    auto listener = listen_unix(socket_path, "the control socket");
    if (!listener)
        return std::unexpected(listener.error());
    return std::unique_ptr<ControlServer>(new ControlServer(store, std::move(socket_path), std::move(mount), std::move(*listener)));
}

ControlServer::ControlServer(RecordStore& store, std::filesystem::path socket_path, std::string mount,
                             kavo_services::UniqueFd listener)
    : m_store(store)
    , m_socket_path(std::move(socket_path))
    , m_mount(std::move(mount))
    , m_listener(std::move(listener))
    , m_thread([this](std::stop_token stop) { run(stop); })
{
}

// The thread is joined before the unlink, so the socket file is removed only after serving has
// ended.
ControlServer::~ControlServer()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    ::unlink(m_socket_path.c_str());
}

void ControlServer::run(std::stop_token stop)
{
    accept_each(m_listener.get(), stop, [&](kavo_services::UniqueFd connection) { serve(connection.get(), stop); });
}

void ControlServer::serve(int connection, std::stop_token stop)
{
    std::string buffer;
    char chunk[65536];
    // Serving ends when wait_readable returns false, on end of file or a receive error, on a
    // failed send, or on an over-long line.
    while (wait_readable(connection, stop, k_idle_limit_ms)) {
        ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        buffer.append(chunk, size_t(n));
        // Several requests in one chunk are each answered in turn. A partial last line stays in
        // the buffer for the next receive.
        for (size_t newline; (newline = buffer.find('\n')) != std::string::npos;) {
            auto reply = handle_control_request(m_store, std::string_view(buffer).substr(0, newline), m_mount);
            // Erased only after handling, because the request view points into the buffer.
            buffer.erase(0, newline + 1);
            if (!send_all(connection, reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n"))
                return;
        }
        // Checked after the complete lines are removed, so the limit applies to the unfinished
        // line alone: 64 << 20 bytes, or 64 MiB.
        if (buffer.size() > k_max_line_bytes) {
            send_all(connection, R"({"ok":false,"error":"the request line is longer than 64 MiB"})" "\n");
            return;
        }
    }
}

}
