/*
 * Creates a numbered part file beside a ZIP's destination, marks it as a compression work area,
 * and then either renames it into place or removes it. create() opens the destination folder once
 * and keeps its descriptor, so the name tried, the unlink in the destructor and the rename in
 * commit() all resolve in that same folder. m_name doubles as ownership: while it is non-empty the
 * destructor deletes the part, commit() clears it once the rename succeeds, and a move empties the
 * source's name.
 */
#include "archives/zip_part_file.hpp"

#include "fileops/names.hpp"
#include "fileops/work_area_lock.hpp"

#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace files::fileops {

namespace {

using kavo_services::Error;

std::unexpected<Error> failure(int error, const std::filesystem::path& path)
{
    return std::unexpected(Error::from_errno(error, kavo_services::lossy_utf8(path)));
}

}

std::expected<ZipPartFile, Error> ZipPartFile::create(const std::filesystem::path& zip_path)
{
    std::filesystem::path folder = zip_path.parent_path();
    // An empty parent, as for a bare "a.zip", means the current folder.
    UniqueFd folder_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd)
        return failure(errno, folder);
    std::string stem = zip_path.stem().native();
    std::string name;
    // For stem "photos", n=1 tries "photos.zip.part" and n=3 tries "photos 3.zip.part"; O_EXCL
    // turns an existing name into EEXIST, which moves on to the next number.
    for (unsigned n = 1; n <= k_last_numbered_name; ++n) {
        name = n == 1 ? stem + ".zip.part" : stem + " " + std::to_string(n) + ".zip.part";
        UniqueFd fd(::openat(folder_fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST)
                continue;
            return failure(errno, folder / name);
        }
        // Lost to a recovery of leftovers in the instant before the lock: the name is left to it.
        if (!lock_new_work_area(folder_fd.get(), name, fd.get()))
            continue;
        (void) ::fsetxattr(fd.get(), k_work_area_attribute, k_compression_mark.data(), k_compression_mark.size(), 0);
        return ZipPartFile(std::move(folder), std::move(folder_fd), std::move(name), std::move(fd));
    }
    // Every candidate was taken, so EEXIST is reported against the last name tried.
    return failure(EEXIST, folder / name);
}

ZipPartFile::ZipPartFile(std::filesystem::path folder, UniqueFd folder_fd, std::string name, UniqueFd fd)
    : m_folder(std::move(folder)), m_folder_fd(std::move(folder_fd)), m_name(std::move(name)), m_fd(std::move(fd))
{
}

// The source's name is emptied so that its destructor unlinks nothing.
ZipPartFile::ZipPartFile(ZipPartFile&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_folder_fd(std::move(other.m_folder_fd)),
      m_name(std::exchange(other.m_name, {})),
      m_fd(std::move(other.m_fd))
{
}

ZipPartFile::~ZipPartFile()
{
    // Removed while still locked.
    if (!m_name.empty())
        ::unlinkat(m_folder_fd.get(), m_name.c_str(), 0);
    // Closed only after the unlink, so the part never stays under its name without its lock.
    m_fd.reset();
}

std::expected<void, Error> ZipPartFile::commit(const std::filesystem::path& final_path)
{
    // The finished archive is no work area any more.
    if (::fremovexattr(m_fd.get(), k_work_area_attribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        return failure(errno, path());
    // Synced before the rename, so the data is on disk before the archive appears under its final
    // name.
    if (::fsync(m_fd.get()) != 0)
        return failure(errno, path());
    // RENAME_NOREPLACE fails with EEXIST rather than overwrite final_path, which is resolved from
    // the current folder when relative.
    if (::renameat2(m_folder_fd.get(), m_name.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0)
        return failure(errno, final_path);
    // The part name is gone now, so the destructor must not unlink anything.
    m_name.clear();
    // A failed write that a file system reports only on close still fails the archive, which is
    // then taken away again.
    if (auto closed = m_fd.close(); !closed) {
        ::unlink(final_path.c_str());
        return failure(closed.error(), final_path);
    }
    return {};
}

}
