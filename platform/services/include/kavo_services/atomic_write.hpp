#pragma once

#include "kavo_services/durability.hpp"
#include "kavo_services/error.hpp"

#include <expected>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace kavo_services {

struct AtomicWriteOptions {
    // Permission bits of a file that did not exist yet, before the umask; a file that is replaced
    // keeps the bits it had.
    mode_t new_file_mode = 0644;
    // Synced: the file before the rename and its folder after it. Unsynced suits caches that
    // check what they read: other readers still never see part of a file, but a power loss may
    // lose the new contents or leave an empty file.
    Durability durability = Durability::Synced;
};

// Replaces the file at `path` with `bytes`, so that it always holds either its old contents or
// the new ones, never a part of them. The bytes go to a hidden file beside it, created
// exclusively as "." + name + ".tmp-" + 16 random hex digits, which is renamed over `path` once
// it is complete. A crash before that rename leaves the old file untouched and the hidden file
// behind, which nothing reads. A link at `path` is replaced, not followed. The folder must exist.
std::expected<void, Error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                 const AtomicWriteOptions& options = {});

}
