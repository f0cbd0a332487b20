#pragma once

#include <cerrno>
#include <expected>
#include <unistd.h>
#include <utility>

namespace kavo_services {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor now and reports what close said: on some file systems a write that
    // failed shows only here. The descriptor is gone either way. EINTR only says a signal came
    // in, so it is no failure.
    std::expected<void, int> close()
    {
        int fd = std::exchange(m_fd, -1);
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
            return {};
        return std::unexpected(errno);
    }
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}
