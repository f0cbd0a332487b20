#include "main/demo_folder.hpp"

#include "kavo_services/error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace files::launch {

namespace {

std::unexpected<std::string> failure(const std::string& step)
{
    return std::unexpected(kavo_services::Error::from_errno(errno, step).text);
}

}

std::expected<std::filesystem::path, std::string> fresh_temp_item(std::string_view name)
{
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        return std::unexpected("no temporary folder: " + ec.message());
    std::filesystem::path item = temp / std::string(name);
    // Removes a link itself, never what it points at.
    std::filesystem::remove_all(item, ec);
    if (ec)
        return std::unexpected("could not remove " + item.string() + ": " + ec.message());
    std::filesystem::create_directories(temp, ec);
    if (ec)
        return std::unexpected("could not create " + temp.string() + ": " + ec.message());
    return item;
}

std::expected<std::filesystem::path, std::string> fresh_demo_folder(std::string_view name)
{
    auto folder = fresh_temp_item(name);
    if (!folder)
        return folder;
    // Not create_directories: in a shared temporary folder a name someone else made meanwhile
    // (a link to their folder, say) must stop the run rather than receive the demo files.
    if (::mkdir(folder->c_str(), 0700) != 0)
        return failure("create " + folder->string());
    return folder;
}

std::expected<void, std::string> set_demo_attribute(const std::filesystem::path& path, const std::string& name, std::string_view value)
{
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return failure("set " + name + " on " + path.string());
    return {};
}

std::expected<void, std::string> write_demo_file(const std::filesystem::path& path, std::string_view bytes, const DemoAttributes& attributes,
                                                 uint64_t length)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure("create " + path.string());
    if (length > bytes.size() && ::ftruncate(fd, off_t(length)) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return failure("write " + path.string());
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            return failure("write " + path.string());
        }
        bytes.remove_prefix(size_t(n));
    }
    if (::close(fd) != 0)
        return failure("write " + path.string());
    for (const auto& [name, value] : attributes)
        if (auto set = set_demo_attribute(path, name, value); !set)
            return set;
    return {};
}

std::expected<void, std::string> make_demo_subfolder(const std::filesystem::path& path)
{
    if (::mkdir(path.c_str(), 0755) != 0)
        return failure("create " + path.string());
    return {};
}

}
