#pragma once

#include "kavo_services/unique_fd.hpp"

#include <cerrno>
#include <dirent.h>
#include <expected>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The names in the folder behind `folder` (a descriptor it does not take) in listing order,
// without "." and "..", read whole before the caller adds or removes any; the errno of a failed
// open or read.
inline std::expected<std::vector<std::string>, int> folder_names(int folder)
{
    DirStream dir(UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir)
        return std::unexpected(errno);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* d = ::readdir(dir.get())) {
        std::string_view name(d->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    if (errno != 0)
        return std::unexpected(errno);
    return names;
}

}
