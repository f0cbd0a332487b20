/*
 * Wraps eventfd as a stop flag and writes whole buffers to non-blocking sockets. make_event,
 * signal_event and clear_event create, set and reset the flag, and send_all watches the same
 * descriptor, as stop_fd, to decide when to stop waiting on a slow reader.
 */
#include "automation/automation_io.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavo_ui::automation {

namespace {
// Long enough for a reader that is merely slow to take a large reply, short enough for shutdown.
constexpr std::chrono::milliseconds k_shutdown_grace{2000};
}

UniqueFd make_event() { return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }

void signal_event(int event_fd)
{
    uint64_t one = 1;
    // The only failure is a counter at its maximum, which is still readable.
    [[maybe_unused]] ssize_t n = ::write(event_fd, &one, sizeof one);
}

void clear_event(int event_fd)
{
    uint64_t value = 0;
    // Reading an eventfd returns the whole counter and resets it to zero, so one read clears any
    // number of signals.
    [[maybe_unused]] ssize_t n = ::read(event_fd, &value, sizeof value);
}

bool is_readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool send_all(int socket_fd, std::string_view data, int stop_fd)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure instead of SIGPIPE, and
        // MSG_DONTWAIT keeps this call from blocking.
        ssize_t n = ::send(socket_fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        pollfd fds[2] = {{socket_fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            timeout = int(left.count());
        }
        // Once the deadline is set only the socket is polled, since the stop flag stays readable
        // and would end every poll at once.
        int ready = ::poll(fds, deadline ? 1 : 2, timeout);
        if (ready < 0 && errno != EINTR)
            return false;
        if (!deadline && (fds[1].revents & POLLIN))
            deadline = Clock::now() + k_shutdown_grace;
    }
    return true;
}

}
