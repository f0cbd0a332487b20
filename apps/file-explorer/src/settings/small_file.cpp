#include "settings/small_file.hpp"

#include "kavo_services/atomic_write.hpp"
#include "kavo_services/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::settings {

using kavo_services::Error;
using kavo_services::UniqueFd;

FileBytes read_small_file(const std::filesystem::path& file, size_t max_bytes)
{
    // Non-blocking, so that a FIFO in its place cannot hang the start.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        return std::unexpected(Error::from_errno(errno, "open"));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(Error::from_errno(errno, "stat"));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(Error{"not a regular file"});
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(Error::from_errno(errno, "read"));
        if (n == 0)
            return bytes;
        if (bytes.size() + size_t(n) > max_bytes)
            return std::unexpected(Error::from_errno(EFBIG));
        bytes.append(buffer, size_t(n));
    }
}

std::expected<void, Error> write_settings_file(const std::filesystem::path& file, std::string_view bytes,
                                               mode_t new_file_mode)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return kavo_services::write_file_atomically(file, bytes, {new_file_mode, kavo_services::Durability::Synced});
}

}
