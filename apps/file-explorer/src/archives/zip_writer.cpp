#include "archives/zip_writer.hpp"

#include "jobs/job_progress.hpp"

#include "fileops/handles.hpp"
#include "archives/utf8_names_scope.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <archive_entry.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace files::fileops {

namespace {

constexpr size_t k_buffer_size = 256 * 1024;

using kavo_services::Error;

std::unexpected<Error> failure(int error, std::string_view context)
{
    return std::unexpected(Error::from_errno(error, context));
}

// Member names are bytes; messages are text.
std::unexpected<Error> name_failure(int error, const std::string& archive_name)
{
    return failure(error, kavo_services::lossy_utf8(std::string_view(archive_name)));
}

// The names in a folder in listing order, read before any of them is added so that only one
// descriptor per level stays open while the subfolders are.
std::expected<std::vector<std::string>, Error> list_names(int folder, const std::string& archive_name)
{
    auto names = kavo_services::folder_names(folder);
    if (!names)
        return name_failure(names.error(), archive_name);
    return std::move(*names);
}

}

ZipWriter::ZipWriter(int fd) : m_archive(archive_write_new()), m_fd(fd) {}

ZipWriter::~ZipWriter() { archive_write_free(m_archive); }

std::expected<void, Error> ZipWriter::open()
{
    if (!m_archive)
        return failure(ENOMEM, "zip");
    if (archive_write_set_format_zip(m_archive) != ARCHIVE_OK || archive_write_zip_set_compression_deflate(m_archive) != ARCHIVE_OK
        // Without this the last block is padded with zeros behind the central directory.
        || archive_write_set_bytes_in_last_block(m_archive, 1) != ARCHIVE_OK
        || archive_write_open(m_archive, this, nullptr, &ZipWriter::write_out, nullptr) != ARCHIVE_OK)
        return library_error();
    return {};
}

// libarchive's own descriptor writer reports every failure as "Write error"; the system's reason
// ("No space left on device") is the one a user can act on. A failed write is kept here and
// what follows is dropped, while libarchive is told that all went well: a writer it had to stop
// would keep the compressor of the member it was writing for good.
la_ssize_t ZipWriter::write_out(struct archive*, void* self, const void* buffer, size_t length)
{
    auto* writer = static_cast<ZipWriter*>(self);
    const char* bytes = static_cast<const char*>(buffer);
    for (size_t done = 0; done < length && writer->m_write_error == 0;) {
        ssize_t n = ::write(writer->m_fd, bytes + done, length - done);
        if (n < 0 && errno != EINTR)
            writer->m_write_error = errno;
        if (n > 0)
            done += size_t(n);
    }
    return la_ssize_t(length);
}

std::expected<void, Error> ZipWriter::add(int dir_fd, const char* name, const std::string& archive_name)
{
    if (jobs::cancel_requested())
        return std::unexpected(Error::text_only(std::string(jobs::k_cancelled)));
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return name_failure(errno, archive_name);
    if (S_ISDIR(st.st_mode))
        return add_folder(dir_fd, name, archive_name);
    if (S_ISREG(st.st_mode))
        return add_file(dir_fd, name, archive_name);
    ++m_left_out;
    return {};
}

std::expected<void, Error> ZipWriter::finish()
{
    if (archive_write_close(m_archive) != ARCHIVE_OK || m_write_error != 0)
        return library_error();
    return {};
}

std::unexpected<Error> ZipWriter::library_error() const
{
    if (m_write_error != 0)
        return std::unexpected(Error::from_errno(m_write_error));
    if (const char* text = archive_error_string(m_archive))
        return std::unexpected(Error {text, std::max(archive_errno(m_archive), 0)});
    return failure(archive_errno(m_archive) > 0 ? archive_errno(m_archive) : EIO, "zip");
}

std::expected<void, Error> ZipWriter::write_header(const std::string& archive_name, const struct stat& st, mode_t type)
{
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    if (!entry)
        return name_failure(ENOMEM, archive_name);
    // Stored as given, with no conversion: a name that is not UTF-8 keeps its bytes, and so
    // comes back as the same name when the archive is extracted. libarchive flags a name that is
    // not ASCII as UTF-8 when the thread's character set is UTF-8, so the scope decides the flag.
    std::optional<Utf8NamesScope> utf8_names;
    std::optional<ByteNamesScope> byte_names;
    if (kavo_services::is_valid_utf8(archive_name))
        utf8_names.emplace();
    else
        byte_names.emplace();
    archive_entry_copy_pathname(entry.get(), archive_name.c_str());
    archive_entry_set_filetype(entry.get(), type);
    archive_entry_set_perm(entry.get(), st.st_mode & 07777);
    archive_entry_set_size(entry.get(), type == AE_IFREG ? st.st_size : 0);
    archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (archive_write_header(m_archive, entry.get()) < ARCHIVE_WARN || m_write_error != 0)
        return library_error();
    ++m_members;
    return {};
}

std::expected<void, Error> ZipWriter::add_folder(int dir_fd, const char* name, const std::string& archive_name)
{
    UniqueFd folder(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0)
        return name_failure(errno, archive_name);
    KAVO_TRY(write_header(archive_name + "/", st, AE_IFDIR));
    std::vector<std::string> children = KAVO_TRY(list_names(folder.get(), archive_name));
    for (const std::string& child : children)
        KAVO_TRY(add(folder.get(), child.c_str(), archive_name + "/" + child));
    return {};
}

std::expected<void, Error> ZipWriter::add_file(int dir_fd, const char* name, const std::string& archive_name)
{
    // O_NONBLOCK keeps a fifo swapped in since the status read from blocking the open.
    UniqueFd file(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0)
        return name_failure(errno, archive_name);
    if (!S_ISREG(st.st_mode)) {
        ++m_left_out;
        return {};
    }
    KAVO_TRY(write_header(archive_name, st, AE_IFREG));
    if (!m_buffer)
        m_buffer.reset(new char[k_buffer_size]);
    for (;;) {
        ssize_t n = ::read(file.get(), m_buffer.get(), k_buffer_size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return name_failure(errno, archive_name);
        if (n == 0)
            return {};
        if (archive_write_data(m_archive, m_buffer.get(), size_t(n)) < 0 || m_write_error != 0)
            return library_error();
        jobs::count_bytes(uint64_t(n));
        if (jobs::cancel_requested())
            return std::unexpected(Error::text_only(std::string(jobs::k_cancelled)));
    }
}

}
