#pragma once

#include "kavo_services/atomic_write.hpp"

#include <functional>

namespace kavo_services {

// Lets a test act in the window that a crash could hit: the temporary file is complete (and
// synced when asked) and closed, but not yet renamed over the target.
class AtomicWriteTestApi {
public:
    using BeforeRename = std::function<void(const std::filesystem::path& temporary)>;
    static std::expected<void, Error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                            const AtomicWriteOptions& options,
                                                            const BeforeRename& before_rename);
};

}
