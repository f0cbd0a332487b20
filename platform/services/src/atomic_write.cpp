#include "kavo_services/atomic_write.hpp"
#include "kavo_services/atomic_write_test_api.hpp"

#include "kavo_services/hex.hpp"
#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavo_services {

namespace {

constexpr int k_name_attempts = 32;
// Leaves room for the dot and the suffix within the 255 bytes a name may have.
constexpr size_t k_max_name_part = 200;

// Names only need to differ: the exclusive create never follows or reuses anything.
std::string random_suffix()
{
    std::array<uint8_t, 8> bytes {};
    if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != ssize_t(bytes.size())) {
        auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(::getpid()) << 40);
        for (auto& byte : bytes) {
            byte = uint8_t(now);
            now >>= 8;
        }
    }
    return to_hex(bytes);
}

class Writer {
public:
    Writer(const std::filesystem::path& path, const AtomicWriteOptions& options)
        : m_path(path), m_options(options)
    {
    }

    std::expected<void, Error> run(std::string_view bytes, const AtomicWriteTestApi::BeforeRename* before_rename)
    {
        std::filesystem::path folder = m_path.parent_path();
        m_name = m_path.filename().native();
        if (m_name.empty() || m_name == "." || m_name == "..")
            return std::unexpected(Error::from_errno(EISDIR, step("write")));
        m_folder = UniqueFd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder)
            return std::unexpected(Error::from_errno(errno, step("open the folder of")));
        UniqueFd file = create_temporary();
        if (!file)
            return std::unexpected(Error::from_errno(errno, step("create a file beside")));
        if (auto written = fill(std::move(file), bytes); !written)
            return discard(written.error());
        if (before_rename && *before_rename)
            (*before_rename)(folder / m_temporary);
        if (::renameat(m_folder.get(), m_temporary.c_str(), m_folder.get(), m_name.c_str()) != 0)
            return discard(Error::from_errno(errno, step("rename over")));
        // The rename is only durable once the folder is. File systems that cannot sync a
        // folder say EINVAL; their renames are as durable as they can be.
        if (m_options.durability == Durability::Synced && ::fsync(m_folder.get()) != 0 && errno != EINVAL)
            return std::unexpected(Error::from_errno(errno, step("sync the folder of")));
        return {};
    }

private:
    std::string step(std::string_view what) const { return fmt::format("{} {}", what, lossy_utf8(m_path)); }

    // A file that is replaced keeps its permission bits; a new one gets the asked mode.
    std::optional<mode_t> existing_mode() const
    {
        struct stat st;
        if (::fstatat(m_folder.get(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return st.st_mode & 07777;
    }

    UniqueFd create_temporary()
    {
        auto kept_mode = existing_mode();
        // Built by appending: GCC 12 warns wrongly about "." + a temporary string in release builds.
        std::string base(".");
        base.append(m_name, 0, k_max_name_part);
        base.append(".tmp-");
        for (int attempt = 0; attempt < k_name_attempts; ++attempt) {
            m_temporary = base + random_suffix();
            UniqueFd fd(::openat(m_folder.get(), m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                 kept_mode ? S_IRUSR | S_IWUSR : m_options.new_file_mode));
            if (fd) {
                if (kept_mode && ::fchmod(fd.get(), *kept_mode) != 0) {
                    int errnum = errno;
                    ::unlinkat(m_folder.get(), m_temporary.c_str(), 0);
                    errno = errnum;
                    return {};
                }
                return fd;
            }
            if (errno != EEXIST)
                return {};
        }
        errno = EEXIST;
        return {};
    }

    std::expected<void, Error> fill(UniqueFd file, std::string_view bytes) const
    {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::unexpected(Error::from_errno(n < 0 ? errno : EIO, step("write")));
            done += size_t(n);
        }
        if (m_options.durability == Durability::Synced && ::fsync(file.get()) != 0)
            return std::unexpected(Error::from_errno(errno, step("sync")));
        // Some file systems report a failed write back only here.
        if (auto closed = file.close(); !closed)
            return std::unexpected(Error::from_errno(closed.error(), step("write")));
        return {};
    }

    std::unexpected<Error> discard(Error error) const
    {
        ::unlinkat(m_folder.get(), m_temporary.c_str(), 0);
        return std::unexpected(std::move(error));
    }

    const std::filesystem::path& m_path;
    const AtomicWriteOptions& m_options;
    UniqueFd m_folder;
    std::string m_name;
    std::string m_temporary;
};

}

std::expected<void, Error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                 const AtomicWriteOptions& options)
{
    return Writer(path, options).run(bytes, nullptr);
}

std::expected<void, Error> AtomicWriteTestApi::write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view bytes,
                                                                     const AtomicWriteOptions& options,
                                                                     const BeforeRename& before_rename)
{
    return Writer(path, options).run(bytes, &before_rename);
}

}
