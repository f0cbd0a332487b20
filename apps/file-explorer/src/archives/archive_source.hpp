#pragma once

#include "fileops/unique_fd.hpp"
#include "kavo_services/error.hpp"

#include <algorithm>
#include <archive.h>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace files::fileops {

// An archive file as libarchive's client: positioned reads into one buffer that is handed out
// without copying. The seekable ZIP reader jumps to every member's local header; when the member
// lies in the buffer already that costs nothing, where a plain file client would read a whole
// block again for every member.
class ArchiveSource {
public:
    static std::expected<std::unique_ptr<ArchiveSource>, kavo_services::Error> open(const std::filesystem::path& path);
    // Reads from a descriptor already open for reading, such as an archive held in memory.
    static std::expected<std::unique_ptr<ArchiveSource>, kavo_services::Error> open(UniqueFd fd);
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    // Installs this source as the read, seek and skip callbacks of a reader not yet opened; the
    // source must outlive the reader.
    void attach(struct archive* reader);

    // The archive's descriptor, for positioned reads of its own (the ZIP central directory).
    int fd() const { return m_fd.get(); }
    // Shows the reader only the first `size` bytes: a ZIP up to the end of the end record that
    // our directory reader chose, so that libarchive, which takes the last one it finds, cannot
    // be led to a forged one in the comment.
    void limit_size(int64_t size) { m_size = std::min(m_size, size); }

private:
    static constexpr size_t k_buffer_size = 128 * 1024;

    ArchiveSource(UniqueFd fd, int64_t size);
    la_ssize_t read(struct archive* reader, const void** data);
    la_int64_t seek(la_int64_t offset, int whence);
    la_int64_t skip(la_int64_t request);

    UniqueFd m_fd;
    int64_t m_size;
    std::unique_ptr<char[]> m_buffer;
    int64_t m_buffer_start = 0;
    int64_t m_buffer_length = 0;
    int64_t m_pos = 0;
};

}
