#include "fs/workspace_fs.hpp"

#include "store/history_actions.hpp"
#include "store/record_index_publisher.hpp"

#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kavo_platformd {

namespace {

constexpr std::string_view k_pin_attr = "user.kavo.pin";
constexpr std::string_view k_availability_control_attr = "user.kavo.availability-control";

// One open file: its backing descriptor, and whether its content was changed through it.
struct Handle {
    int fd;
    bool written;
};

WorkspaceFs& fs()
{
    return *static_cast<WorkspaceFs*>(fuse_get_context()->private_data);
}

// FUSE paths begin with "/"; the store and the *at calls want them relative.
std::string relative(const char* path)
{
    return path[0] == '/' ? std::string(path + 1) : std::string(path);
}

const char* at(const char* path)
{
    return path[0] == '/' && path[1] == '\0' ? "." : path + 1;
}

Handle& handle(const fuse_file_info* fi)
{
    return *reinterpret_cast<Handle*>(fi->fh);
}

int result(int rc)
{
    return rc < 0 ? -errno : rc;
}

bool is_platform_name(std::string_view name)
{
    return name.starts_with("user.kavo.") || name.starts_with("user.jux.");
}

bool is_control_name(std::string_view name)
{
    return name == k_pin_attr || name == k_availability_control_attr || is_history_control_name(name);
}

// Running as root, the daemon would own every new item; the caller should, so that the
// permission checks the kernel makes on later calls are the caller's own.
void give_to_caller(const char* path)
{
    if (::geteuid() != 0)
        return;
    const fuse_context* context = fuse_get_context();
    (void)::fchownat(fs().backing_fd(), at(path), context->uid, context->gid, AT_SYMLINK_NOFOLLOW);
}

void* op_init(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Content can change in the backing folder behind the kernel's back.
    config->auto_cache = 1;
    return fuse_get_context()->private_data;
}

int op_getattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    if (fi)
        return result(::fstat(handle(fi).fd, st));
    return result(::fstatat(fs().backing_fd(), at(path), st, AT_SYMLINK_NOFOLLOW));
}

int op_readlink(const char* path, char* buffer, size_t size)
{
    ssize_t n = ::readlinkat(fs().backing_fd(), at(path), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int op_mknod(const char* path, mode_t mode, dev_t device)
{
    if (::mknodat(fs().backing_fd(), at(path), mode, device) != 0)
        return -errno;
    give_to_caller(path);
    fs().store().item_created(relative(path));
    return 0;
}

int op_mkdir(const char* path, mode_t mode)
{
    if (::mkdirat(fs().backing_fd(), at(path), mode) != 0)
        return -errno;
    give_to_caller(path);
    fs().store().item_created(relative(path));
    return 0;
}

int op_unlink(const char* path)
{
    if (::unlinkat(fs().backing_fd(), at(path), 0) != 0)
        return -errno;
    fs().store().item_removed(relative(path));
    return 0;
}

int op_rmdir(const char* path)
{
    if (::unlinkat(fs().backing_fd(), at(path), AT_REMOVEDIR) != 0)
        return -errno;
    fs().store().item_removed(relative(path));
    return 0;
}

int op_symlink(const char* target, const char* path)
{
    if (::symlinkat(target, fs().backing_fd(), at(path)) != 0)
        return -errno;
    give_to_caller(path);
    return 0;
}

int op_rename(const char* from, const char* to, unsigned int flags)
{
    if (::renameat2(fs().backing_fd(), at(from), fs().backing_fd(), at(to), flags) != 0)
        return -errno;
    fs().store().item_renamed(relative(from), relative(to),
                              (flags & RENAME_EXCHANGE) ? RenameKind::Exchange : RenameKind::Move);
    return 0;
}

int op_link(const char* from, const char* to)
{
    if (::linkat(fs().backing_fd(), at(from), fs().backing_fd(), at(to), 0) != 0)
        return -errno;
    // A second name is a second item of the workspace, with a record of its own.
    fs().store().item_created(relative(to));
    return 0;
}

int op_chmod(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (fi)
        return result(::fchmod(handle(fi).fd, mode));
    return result(::fchmodat(fs().backing_fd(), at(path), mode, 0));
}

int op_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    if (fi)
        return result(::fchown(handle(fi).fd, uid, gid));
    return result(::fchownat(fs().backing_fd(), at(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int op_truncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (fi) {
        handle(fi).written = true;
        return result(::ftruncate(handle(fi).fd, size));
    }
    int fd = ::openat(fs().backing_fd(), at(path), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    int rc = ::ftruncate(fd, size) == 0 ? 0 : -errno;
    ::close(fd);
    if (rc == 0)
        fs().store().content_changed(relative(path));
    return rc;
}

// The open waits while the content is downloaded; it gives up when the caller is interrupted
// or the file system is going down, which would otherwise wait for it.
bool abandoned()
{
    return fuse_interrupted() != 0 || fuse_session_exited(fuse_get_session(fuse_get_context()->fuse)) != 0;
}

int open_handle(fuse_file_info* fi, int fd, bool written)
{
    if (fd < 0)
        return -errno;
    fi->fh = reinterpret_cast<uint64_t>(new Handle{fd, written});
    return 0;
}

int op_open(const char* path, fuse_file_info* fi)
{
    bool replaces = (fi->flags & O_TRUNC) && (fi->flags & O_ACCMODE) != O_RDONLY;
    if (!replaces) {
        if (int error = fs().store().await_content(relative(path), abandoned))
            return -error;
    }
    int fd = ::openat(fs().backing_fd(), at(path), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    return open_handle(fi, fd, replaces);
}

int op_create(const char* path, mode_t mode, fuse_file_info* fi)
{
    int fd = ::openat(fs().backing_fd(), at(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    give_to_caller(path);
    fs().store().item_created(relative(path));
    return open_handle(fi, fd, false);
}

int op_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    ssize_t n = ::pread(handle(fi).fd, buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int op_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    handle(fi).written = true;
    ssize_t n = ::pwrite(handle(fi).fd, buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int op_statfs(const char*, struct statvfs* st)
{
    return result(::fstatvfs(fs().backing_fd(), st));
}

int op_release(const char* path, fuse_file_info* fi)
{
    Handle* h = reinterpret_cast<Handle*>(fi->fh);
    ::close(h->fd);
    if (h->written && path)
        fs().store().content_changed(relative(path));
    delete h;
    return 0;
}

int op_fsync(const char*, int datasync, fuse_file_info* fi)
{
    return result(datasync ? ::fdatasync(handle(fi).fd) : ::fsync(handle(fi).fd));
}

int op_fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi)
{
    handle(fi).written = true;
    return result(::fallocate(handle(fi).fd, mode, offset, length));
}

int op_setxattr(const char* path, const char* name, const char* value, size_t size, int flags)
{
    std::string_view n(name);
    if (is_control_name(n))
        return -fs().store().write_control(relative(path), n, std::string_view(value, size));
    if (is_platform_name(n))
        return -EPERM;
    return result(::lsetxattr(fs().backing_path(path).c_str(), name, value, size, flags));
}

int op_getxattr(const char* path, const char* name, char* value, size_t size)
{
    if (!is_platform_name(name))
        return result(int(::lgetxattr(fs().backing_path(path).c_str(), name, value, size)));
    auto* index = fs().store().record_index();
    bool index_name = index && std::string_view(path) == "/" && RecordIndexPublisher::is_index_name(name);
    auto projection = index_name ? index->read(name) : fs().store().read_projection(relative(path), name);
    if (!projection)
        return -projection.error();
    if (size == 0)
        return int(projection->size());
    if (size < projection->size())
        return -ERANGE;
    std::memcpy(value, projection->data(), projection->size());
    return int(projection->size());
}

int op_listxattr(const char* path, char* list, size_t size)
{
    std::string names;
    for (const std::string& name : fs().store().projection_names(relative(path)))
        names.append(name).push_back('\0');
    if (auto* index = fs().store().record_index(); index && std::string_view(path) == "/")
        for (const std::string& name : index->names())
            names.append(name).push_back('\0');
    std::string backing_path = fs().backing_path(path);
    ssize_t length = ::llistxattr(backing_path.c_str(), nullptr, 0);
    if (length > 0) {
        std::string own(size_t(length), '\0');
        length = ::llistxattr(backing_path.c_str(), own.data(), own.size());
        // Platform names on the backing file are not the platform's word; only the store's are.
        for (size_t start = 0; length > 0 && start < size_t(length);) {
            std::string_view name(own.data() + start);
            if (!is_platform_name(name))
                names.append(name).push_back('\0');
            start += name.size() + 1;
        }
    }
    if (size == 0)
        return int(names.size());
    if (size < names.size())
        return -ERANGE;
    std::memcpy(list, names.data(), names.size());
    return int(names.size());
}

int op_removexattr(const char* path, const char* name)
{
    if (is_platform_name(name))
        return -EPERM;
    return result(::lremovexattr(fs().backing_path(path).c_str(), name));
}

int op_opendir(const char* path, fuse_file_info* fi)
{
    int fd = ::openat(fs().backing_fd(), at(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int error = errno;
        ::close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

int op_readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags)
{
    // The whole folder in one call (offset 0 for every entry); the library keeps it for the
    // reads that follow and asks again only on a rewind.
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        struct stat st{};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0)
            break;
    }
    return -errno;
}

int op_releasedir(const char*, fuse_file_info* fi)
{
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int op_utimens(const char* path, const timespec times[2], fuse_file_info* fi)
{
    if (fi)
        return result(::futimens(handle(fi).fd, times));
    return result(::utimensat(fs().backing_fd(), at(path), times, AT_SYMLINK_NOFOLLOW));
}

fuse_operations make_operations()
{
    fuse_operations ops{};
    ops.init = op_init;
    ops.getattr = op_getattr;
    ops.readlink = op_readlink;
    ops.mknod = op_mknod;
    ops.mkdir = op_mkdir;
    ops.unlink = op_unlink;
    ops.rmdir = op_rmdir;
    ops.symlink = op_symlink;
    ops.rename = op_rename;
    ops.link = op_link;
    ops.chmod = op_chmod;
    ops.chown = op_chown;
    ops.truncate = op_truncate;
    ops.open = op_open;
    ops.create = op_create;
    ops.read = op_read;
    ops.write = op_write;
    ops.statfs = op_statfs;
    ops.release = op_release;
    ops.fsync = op_fsync;
    ops.fallocate = op_fallocate;
    ops.setxattr = op_setxattr;
    ops.getxattr = op_getxattr;
    ops.listxattr = op_listxattr;
    ops.removexattr = op_removexattr;
    ops.opendir = op_opendir;
    ops.readdir = op_readdir;
    ops.releasedir = op_releasedir;
    ops.utimens = op_utimens;
    return ops;
}

}

WorkspaceFs::WorkspaceFs(RecordStore& store, std::filesystem::path backing, int backing_fd)
    : m_store(store)
    , m_backing(backing.native())
    , m_backing_fd(backing_fd)
{
}

const fuse_operations& WorkspaceFs::operations()
{
    static const fuse_operations ops = make_operations();
    return ops;
}

std::string WorkspaceFs::backing_path(const char* path) const
{
    return path[0] == '/' && path[1] == '\0' ? m_backing : m_backing + path;
}

}
