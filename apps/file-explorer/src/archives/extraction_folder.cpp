#include "archives/extraction_folder.hpp"
#include "fileops/handles.hpp"
#include "fileops/work_area_lock.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files::fileops {

namespace {

constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t k_cached_folders = 64;

using kavo_services::Error;

std::unexpected<Error> failure(int error, std::string_view relative)
{
    return std::unexpected(Error::from_errno(error, kavo_services::lossy_utf8(relative)));
}

// Unlinks every non-folder in the folder and names its subfolders.
std::vector<std::string> clear_files(int folder)
{
    std::vector<std::string> subfolders;
    DirStream dir(UniqueFd(::openat(folder, ".", k_folder_flags)));
    if (!dir)
        return subfolders;
    while (dirent* d = ::readdir(dir.get())) {
        std::string_view name(d->d_name);
        if (name == "." || name == "..")
            continue;
        bool is_folder = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_folder = ::fstatat(folder, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (is_folder)
            subfolders.emplace_back(name);
        else
            ::unlinkat(folder, d->d_name, 0);
    }
    return subfolders;
}

// Removes `name` in `parent` with everything below it, never following a link. It walks down
// with O_NOFOLLOW and back up through "..", holding one folder open at a time, so that even a
// very deep tree costs no more descriptors, and reads every folder once. It stops at the first
// folder that cannot be removed (which is then left, with what remains in it) rather than
// trying it again.
void remove_tree(int parent, const std::string& name)
{
    UniqueFd current(::openat(parent, name.c_str(), k_folder_flags));
    if (!current) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    struct Level {
        std::string name;
        std::vector<std::string> subfolders;
    };
    std::vector<Level> levels;
    levels.push_back({name, clear_files(current.get())});
    for (;;) {
        Level& level = levels.back();
        if (!level.subfolders.empty()) {
            std::string subfolder = std::move(level.subfolders.back());
            level.subfolders.pop_back();
            UniqueFd below(::openat(current.get(), subfolder.c_str(), k_folder_flags));
            if (!below) {
                // Replaced by something that is not a folder since it was listed.
                if (::unlinkat(current.get(), subfolder.c_str(), 0) != 0)
                    return;
                continue;
            }
            current = std::move(below);
            std::vector<std::string> subfolders = clear_files(current.get());
            levels.push_back({std::move(subfolder), std::move(subfolders)});
            continue;
        }
        std::string done = std::move(level.name);
        levels.pop_back();
        if (levels.empty()) {
            ::unlinkat(parent, done.c_str(), AT_REMOVEDIR);
            return;
        }
        UniqueFd up(::openat(current.get(), "..", k_folder_flags));
        if (!up || ::unlinkat(up.get(), done.c_str(), AT_REMOVEDIR) != 0)
            return;
        current = std::move(up);
    }
}

}

std::expected<std::unique_ptr<ExtractionFolder>, Error> ExtractionFolder::reserve(const std::filesystem::path& parent,
                                                                                   const std::string& name)
{
    UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd)
        return failure(errno, parent.native());
    std::string prefix = "." + name + ".extracting-" + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 1000; ++n) {
        std::string candidate = prefix + std::to_string(n);
        // Creating is the test for being free, so two extractions cannot both take one name.
        if (::mkdirat(parent_fd.get(), candidate.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            return failure(errno, parent.native());
        }
        UniqueFd root(::openat(parent_fd.get(), candidate.c_str(), k_folder_flags));
        if (!root) {
            int error = errno;
            ::unlinkat(parent_fd.get(), candidate.c_str(), AT_REMOVEDIR);
            return failure(error, candidate);
        }
        // Held until the folder is published or removed, so that a recovery of leftovers can
        // tell this folder in use from one whose extraction died. Lost to such a recovery in
        // the instant before the lock, the name is left to it.
        if (!lock_new_work_area(parent_fd.get(), candidate, root.get()))
            continue;
        std::unique_ptr<ExtractionFolder> folder(new ExtractionFolder(std::move(parent_fd), std::move(candidate), name, std::move(root)));
        folder->m_creation_mask = creation_mask();
        return folder;
    }
    return std::unexpected(Error::text_only(std::string(k_no_temporary_folder)));
}

ExtractionFolder::ExtractionFolder(UniqueFd parent, std::string temporary_name, std::string name, UniqueFd root)
    : m_parent(std::move(parent)), m_temporary_name(std::move(temporary_name)), m_name(std::move(name)), m_root(std::move(root))
{
}

ExtractionFolder::~ExtractionFolder()
{
    if (m_published)
        return;
    m_folders.clear();
    // Removed under the lock, which goes with the root's descriptor.
    remove_tree(m_parent.get(), m_temporary_name);
    m_root.reset();
}

std::expected<int, Error> ExtractionFolder::folder_fd(std::string_view relative)
{
    if (relative.empty())
        return m_root.get();
    // A longer path could be made here through descriptors but not reached by anyone afterwards.
    if (relative.size() >= PATH_MAX)
        return failure(ENAMETOOLONG, relative);
    if (auto found = m_folders.find(std::string(relative)); found != m_folders.end())
        return found->second.get();

    int current = m_root.get();
    UniqueFd held;
    std::string component;
    for (size_t begin = 0; begin < relative.size();) {
        size_t end = relative.find('/', begin);
        if (end == std::string_view::npos)
            end = relative.size();
        component.assign(relative.substr(begin, end - begin));
        begin = end + 1;
        int fd = ::openat(current, component.c_str(), k_folder_flags);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(current, component.c_str(), 0777) == 0)
                m_made.emplace_back(relative.substr(0, end));
            else if (errno != EEXIST)
                return failure(errno, relative.substr(0, end));
            fd = ::openat(current, component.c_str(), k_folder_flags);
        }
        if (fd < 0)
            return failure(errno, relative.substr(0, end));
        held.reset(fd);
        current = fd;
    }
    if (m_folders.size() >= k_cached_folders)
        m_folders.clear();
    return m_folders.emplace(std::string(relative), std::move(held)).first->second.get();
}

std::expected<void, Error> ExtractionFolder::make_folder(std::string_view relative, KeptAttributes kept)
{
    KAVO_TRY(folder_fd(relative));
    // The extraction folder itself ("./" in a TAR) is not kept: it becomes a folder of its own.
    bool keeps = kept.permissions || kept.modified || !kept.attributes.empty();
    if (keeps && !relative.empty())
        m_to_settle.push_back({std::string(relative), std::move(kept)});
    return {};
}

std::expected<void, Error> ExtractionFolder::keep(int fd, std::string_view relative, const KeptAttributes& kept, mode_t always) const
{
    // Attributes before the mode: a user attribute is set only with write permission.
    set_extended_attributes(fd, kept.attributes);
    if (kept.permissions) {
        if (int error = set_permissions(fd, (*kept.permissions & 0777 & ~m_creation_mask) | always); error != 0)
            return failure(error, relative);
    }
    if (kept.modified) {
        if (int error = set_times(fd, {0, UTIME_OMIT}, *kept.modified); error != 0)
            return failure(error, relative);
    }
    return {};
}

std::expected<void, Error> ExtractionFolder::keep_file_attributes(int fd, std::string_view relative, const KeptAttributes& kept,
                                                                   struct stat* status) const
{
    // Attributes first: a user attribute is set only with write permission. The time before
    // the mode, which leaves the time as it is.
    set_extended_attributes(fd, kept.attributes);
    if (kept.modified) {
        if (int error = set_times(fd, {0, UTIME_OMIT}, *kept.modified); error != 0)
            return failure(error, relative);
    }
    struct stat own {};
    struct stat& seen = status ? *status : own;
    if ((kept.permissions || status) && ::fstat(fd, &seen) != 0)
        return failure(errno, relative);
    // Created 0666 through the umask, a file mostly has the mode it keeps already; it is
    // changed only where it differs.
    if (kept.permissions) {
        mode_t wanted = *kept.permissions & 0777 & ~m_creation_mask;
        if ((seen.st_mode & 07777) != wanted) {
            if (int error = set_permissions(fd, wanted); error != 0)
                return failure(error, relative);
            seen.st_mode = (seen.st_mode & S_IFMT) | wanted;
        }
    }
    return {};
}

std::expected<void, Error> ExtractionFolder::settle_folders()
{
    // Every path below a folder sorts after it, so in descending order each folder comes after
    // everything inside it; the stable sort keeps the archive's order for a folder named twice,
    // whose last entry then wins.
    std::stable_sort(m_to_settle.begin(), m_to_settle.end(),
                     [](const FolderToSettle& a, const FolderToSettle& b) { return a.relative > b.relative; });
    for (const FolderToSettle& folder : m_to_settle) {
        int fd = KAVO_TRY(folder_fd(folder.relative));
        KAVO_TRY(keep(fd, folder.relative, folder.kept, S_IRWXU));
    }
    m_to_settle.clear();
    return {};
}

std::expected<void, Error> ExtractionFolder::print_folders(jobs::TreePrintBuilder& print) const
{
    for (const std::string& relative : m_made) {
        struct stat st {};
        if (::fstatat(m_root.get(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(errno, relative);
        print.add(relative, st);
    }
    return {};
}

std::expected<std::vector<std::string>, Error> ExtractionFolder::top_names() const
{
    auto names = kavo_services::folder_names(m_root.get());
    if (!names)
        return failure(names.error(), m_temporary_name);
    return std::move(*names);
}

bool ExtractionFolder::is_folder(const std::string& name) const
{
    struct stat st {};
    return ::fstatat(m_root.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

std::expected<UniqueFd, Error> ExtractionFolder::create_file(std::string_view relative)
{
    if (relative.size() >= PATH_MAX)
        return failure(ENAMETOOLONG, relative);
    size_t slash = relative.rfind('/');
    std::string_view parent = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
    std::string leaf(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    int folder = KAVO_TRY(folder_fd(parent));
    UniqueFd fd(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd)
        return failure(errno, relative);
    return fd;
}

std::expected<void, Error> ExtractionFolder::publish()
{
    m_folders.clear();
    // A plain rename would quietly replace an empty folder that appeared under the final name
    // while the archive was being written.
    if (::renameat2(m_parent.get(), m_temporary_name.c_str(), m_parent.get(), m_name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY)
            return std::unexpected(Error {std::string(k_destination_exists), EEXIST});
        return failure(errno, m_name);
    }
    m_published = true;
    m_root.reset();
    return {};
}

std::expected<void, int> ExtractionFolder::publish_as(const std::string& name)
{
    m_folders.clear();
    if (::renameat2(m_parent.get(), m_temporary_name.c_str(), m_parent.get(), name.c_str(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno == ENOTEMPTY ? EEXIST : errno);
    m_published = true;
    m_root.reset();
    return {};
}

std::expected<void, int> ExtractionFolder::move_out(const std::string& top, const std::string& name)
{
    // The cached descriptors would still reach the folders after they moved.
    m_folders.clear();
    if (::renameat2(m_root.get(), top.c_str(), m_parent.get(), name.c_str(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno);
    return {};
}

}
