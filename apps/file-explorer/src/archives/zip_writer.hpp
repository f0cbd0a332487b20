#pragma once

#include "kavo_services/error.hpp"

#include <archive.h>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace files::fileops {

// libarchive's ZIP writer on an open file: deflated members, folders added with everything in
// them in directory-listing order, links and special files left out. Member names are the
// names' own bytes; the UTF-8 flag is set only on names that are valid UTF-8 and not ASCII.
class ZipWriter {
public:
    explicit ZipWriter(int fd);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    std::expected<void, kavo_services::Error> open();
    // Adds the item `name` of the folder `dir_fd` (AT_FDCWD with a path for a selected item)
    // as `archive_name` (bytes), a folder with its contents; links and special files are skipped.
    std::expected<void, kavo_services::Error> add(int dir_fd, const char* name, const std::string& archive_name);
    // Writes the central directory.
    std::expected<void, kavo_services::Error> finish();

    // Members written so far, folders included.
    uint64_t members() const { return m_members; }
    // Links and special files met so far and left out, wherever they were.
    uint64_t left_out() const { return m_left_out; }

private:
    static la_ssize_t write_out(struct archive* a, void* self, const void* buffer, size_t length);
    std::unexpected<kavo_services::Error> library_error() const;
    std::expected<void, kavo_services::Error> write_header(const std::string& archive_name, const struct stat& st, mode_t type);
    std::expected<void, kavo_services::Error> add_folder(int dir_fd, const char* name, const std::string& archive_name);
    std::expected<void, kavo_services::Error> add_file(int dir_fd, const char* name, const std::string& archive_name);

    struct archive* m_archive;
    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    uint64_t m_members = 0;
    uint64_t m_left_out = 0;
    // The errno of the first write to the file that failed.
    int m_write_error = 0;
};

}
