/*
 * Unix-socket helpers shared by the daemon's services: creating a listener, checking a peer's uid,
 * and reading and writing that can be stopped. accept_each hands each accepted connection to a
 * serve callback, which typically reads one request with read_frame (built on read_exactly and
 * wait_readable) and replies with send_all. Every wait is cut into 100 ms polls, so a
 * std::stop_token is noticed within one slice.
 */
#include "services/listen_socket.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavo_platformd {

std::expected<kavo_services::UniqueFd, std::string> listen_unix(const std::filesystem::path& path, std::string_view what)
{
    // errno is read when the lambda is called, so it has to be called right after the failing
    // system call.
    auto failure = [&](std::string_view step) {
        return std::unexpected(kavo_services::Error::from_errno(errno, std::string(step) + " " + kavo_services::lossy_utf8(path)).text);
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path)
        return std::unexpected(std::string(what) + " path is too long: " + kavo_services::lossy_utf8(path));
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    kavo_services::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return failure("socket for");
    struct stat st{};
    // lstat does not follow links, so only an actual socket file is removed. A regular file or a
    // symlink stays, and bind then fails.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failure("cannot bind");
    // Up to 16 connections can wait in the backlog while one is being served.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(listener.get(), 16) != 0)
        return failure("cannot listen on");
    return listener;
}

bool same_user(int connection)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the peer's credentials as of connect. They are compared with this
    // process's effective uid.
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool wait_readable(int fd, std::stop_token stop, int limit_ms)
{
    constexpr int k_slice_ms = 100;
    // Time is counted in slices, not measured: a limit of 5000 allows up to 50 polls. A poll cut
    // short by EINTR still counts as a full 100 ms. A stop request ends the wait with false.
    for (int waited = 0; !stop.stop_requested() && (limit_ms < 0 || waited < limit_ms); waited += k_slice_ms) {
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, k_slice_ms);
        // A positive count also covers POLLHUP or POLLERR; the following recv then reports them as
        // 0 or an error.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool read_exactly(int fd, std::span<uint8_t> out, std::stop_token stop, int limit_ms)
{
    for (size_t got = 0; got < out.size();) {
        if (!wait_readable(fd, stop, limit_ms))
            return false;
        ssize_t n = ::recv(fd, out.data() + got, out.size() - got, 0);
        // An interrupted recv is retried, which goes through wait_readable again first.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed the stream before all the bytes arrived.
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool send_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE, which returns false, instead of a SIGPIPE
        // that would end the process.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

void accept_each(int listener, std::stop_token stop, const std::function<void(kavo_services::UniqueFd)>& serve)
{
    // A failed accept4 or a peer of another user is simply closed when `connection` leaves scope.
    // serve runs on this thread, so a slow client delays the next accept.
    while (wait_readable(listener, stop, -1)) {
        kavo_services::UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection && same_user(connection.get()))
            serve(std::move(connection));
    }
}

std::optional<std::vector<uint8_t>> read_frame(int fd, std::stop_token stop, int limit_ms, size_t max_payload)
{
    std::array<uint8_t, 4> header{};
    if (!read_exactly(fd, header, stop, limit_ms))
        return std::nullopt;
    // The four header bytes are a big-endian length: bytes 00 00 01 02 give 258.
    uint32_t size = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    // With max_payload 65536, a header of 70000 (or 0) returns nothing and the body stays unread
    // on the socket.
    if (size == 0 || size > max_payload)
        return std::nullopt;
    std::vector<uint8_t> payload(size);
    if (!read_exactly(fd, payload, stop, limit_ms))
        return std::nullopt;
    return payload;
}

}
