#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace files::record_index {

// What the record index reads of a workspace root: its extended attributes and its status.
// The file system is the one source in the program; tests and benchmarks give others.
class RootSource {
public:
    struct Status {
        uint64_t size = 0;
        // Present only for a modification time at or after the epoch.
        std::optional<int64_t> seconds;
        uint32_t nanoseconds = 0;
    };

    virtual ~RootSource() = default;
    // The attribute's value, valid until the next read; nothing when it is absent, cannot be
    // read or is longer than `bound` (the longer value is never read whole).
    virtual std::optional<std::string_view> attribute(const std::filesystem::path& root, const std::string& name, size_t bound) = 0;
    // The root's status, following links; nothing when it cannot be read.
    virtual std::optional<Status> status(const std::filesystem::path& root) = 0;
};

// Reads the roots through the file system, following links (a root may be configured as a link
// to the workspace).
std::unique_ptr<RootSource> file_system_source();

}
