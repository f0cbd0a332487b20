#pragma once

#include "kavo_services/unique_fd.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kavo_services::thumbs {

// An open descriptor of a regular file, closed on destruction.
class RegularFile {
public:
    // Refuses anything but a regular file, so a FIFO or a device named like a picture never
    // blocks a worker.
    static std::expected<RegularFile, std::string> open(const std::filesystem::path& path);

    int fd() const { return m_fd.get(); }
    uint64_t size() const { return m_size; }
    // A path that opens this very file again, for libraries that only take a name.
    std::string proc_path() const;
    // Hands the descriptor over; the caller closes it.
    int release() { return m_fd.release(); }

private:
    RegularFile(UniqueFd fd, uint64_t size) : m_fd(std::move(fd)), m_size(size) {}
    UniqueFd m_fd;
    uint64_t m_size = 0;
};

// The value of an extended attribute of at most max_bytes; an attribute that is missing, empty,
// larger or unreadable is an error.
std::expected<std::string, std::string> read_attribute(const std::filesystem::path& path, const char* name,
                                                       size_t max_bytes);

}
