#include "fileops/item_attributes.hpp"

#include "fileops/unique_fd.hpp"
#include "fileops/work_area_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>

namespace files::fileops {

namespace {

// Holds the names of almost every item's attributes, so that listing them is one call.
constexpr size_t k_names_on_stack = 1024;

// The value of one attribute into `value`; false when it is gone or cannot be read.
bool read_attribute(int fd, const char* name, std::string& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0 || size_t(size) > k_attribute_value_limit)
            return false;
        value.resize(size_t(size));
        ssize_t n = ::fgetxattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(size_t(n));
            return true;
        }
        // The value grew between the two calls.
        if (errno != ERANGE)
            return false;
    }
    return false;
}

}

bool carries_over(std::string_view name)
{
    return name.starts_with("user.") && !name.starts_with("user.kavo.") && !name.starts_with("user.jux.")
        && name != k_work_area_attribute;
}

void copy_extended_attributes(int from, int to)
{
    char on_stack[k_names_on_stack];
    std::string on_heap;
    const char* names = on_stack;
    ssize_t length = ::flistxattr(from, on_stack, sizeof on_stack);
    if (length < 0 && errno == ERANGE) {
        ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size <= 0)
            return;
        on_heap.resize(size_t(size));
        length = ::flistxattr(from, on_heap.data(), on_heap.size());
        names = on_heap.data();
    }
    if (length <= 0)
        return;
    std::string value;
    std::string_view list(names, size_t(length));
    // Each name ends with a NUL; a list cut short by a racing change ends at its last whole name.
    for (size_t end; (end = list.find('\0')) != std::string_view::npos; list.remove_prefix(end + 1)) {
        const char* name = list.data();
        if (!carries_over(std::string_view(name, end)) || !read_attribute(from, name, value))
            continue;
        (void) ::fsetxattr(to, name, value.data(), value.size(), 0);
    }
}

void set_extended_attributes(int fd, const std::vector<ExtendedAttribute>& attributes)
{
    for (const ExtendedAttribute& attribute : attributes)
        (void) ::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0);
}

bool is_refusal(int errnum)
{
    // EPERM: FAT refuses permission bits it cannot show; EOPNOTSUPP: file systems that keep
    // neither; EACCES and EROFS: some FUSE file systems refuse attributes that way.
    return errnum == EPERM || errnum == EOPNOTSUPP || errnum == ENOTSUP || errnum == EACCES || errnum == EROFS;
}

int set_permissions(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0 || is_refusal(errno))
        return 0;
    return errno;
}

int set_times(int fd, const struct timespec& accessed, const struct timespec& modified)
{
    const struct timespec times[2] = {accessed, modified};
    if (::futimens(fd, times) == 0 || is_refusal(errno))
        return 0;
    // A time the file system cannot hold (before 1980 on FAT, after 2038 on some) is lost
    // like a refusal.
    if (errno == EINVAL || errno == EOVERFLOW)
        return 0;
    return errno;
}

mode_t creation_mask()
{
    constexpr mode_t k_usual = 022;
    UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!status)
        return k_usual;
    char buffer[4096];
    ssize_t n = ::read(status.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return k_usual;
    std::string_view text(buffer, size_t(n));
    constexpr std::string_view k_field = "\nUmask:\t";
    size_t at = text.find(k_field);
    if (at == std::string_view::npos)
        return k_usual;
    mode_t mask = 0;
    bool any = false;
    for (size_t i = at + k_field.size(); i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i, any = true)
        mask = mode_t(mask * 8 + mode_t(text[i] - '0'));
    return any ? mask & 0777 : k_usual;
}

}
