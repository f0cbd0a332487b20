/*
 * Implements RootSource on the local file system with getxattr and stat, both of which follow
 * links. A single buffer is reused across reads, so each returned view is valid only until the
 * next attribute call.
 */
#include "record_index/root_source.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <vector>

namespace files::record_index {

namespace {

class FileSystemSource final : public RootSource {
public:
    std::optional<std::string_view> attribute(const std::filesystem::path& root, const std::string& name, size_t bound) override
    {
        // One byte more than the bound tells a longer value apart without reading it whole.
        if (m_buffer.size() < bound + 1)
            m_buffer.resize(bound + 1);
        // With a bound of 49152, a 49153-byte result means the value is longer and is refused; a
        // value longer than the buffer fails with ERANGE and is refused as well.
        ssize_t n = ::getxattr(root.c_str(), name.c_str(), m_buffer.data(), bound + 1);
        if (n < 0 || size_t(n) > bound)
            return std::nullopt;
        return std::string_view(m_buffer.data(), size_t(n));
    }

    std::optional<Status> status(const std::filesystem::path& root) override
    {
        struct stat st{};
        if (::stat(root.c_str(), &st) != 0)
            return std::nullopt;
        Status out;
        out.size = uint64_t(st.st_size);
        // Negative seconds are left out, as Status documents.
        if (st.st_mtim.tv_sec >= 0) {
            out.seconds = int64_t(st.st_mtim.tv_sec);
            out.nanoseconds = uint32_t(st.st_mtim.tv_nsec);
        }
        return out;
    }

private:
    std::vector<char> m_buffer;
};

}

std::unique_ptr<RootSource> file_system_source() { return std::make_unique<FileSystemSource>(); }

}
