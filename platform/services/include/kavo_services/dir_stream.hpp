#pragma once

#include "kavo_services/unique_fd.hpp"

#include <cerrno>
#include <dirent.h>
#include <utility>

namespace kavo_services {

// An owned directory stream; its descriptor doubles as the folder handle for *at calls.
class DirStream {
public:
    DirStream() = default;
    // Takes the descriptor over; on failure it is closed, the stream is empty and errno says why.
    explicit DirStream(UniqueFd fd)
    {
        m_dir = ::fdopendir(fd.get());
        if (m_dir) {
            fd.release();
            return;
        }
        int errnum = errno;
        fd.reset();
        errno = errnum;
    }
    DirStream(DirStream&& other) noexcept : m_dir(std::exchange(other.m_dir, nullptr)) {}
    DirStream& operator=(DirStream&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_dir = std::exchange(other.m_dir, nullptr);
        }
        return *this;
    }
    ~DirStream() { reset(); }

    explicit operator bool() const { return m_dir != nullptr; }
    DIR* get() const { return m_dir; }
    int fd() const { return ::dirfd(m_dir); }
    void reset()
    {
        if (m_dir)
            ::closedir(std::exchange(m_dir, nullptr));
    }

private:
    DIR* m_dir = nullptr;
};

}
