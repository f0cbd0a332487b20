#pragma once

#include "kavo_services/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace files::fileops {

struct ZipSummary {
    // Members written, folders included.
    uint64_t members = 0;
    // Links and special files that were met and left out.
    uint64_t left_out = 0;
};

// Compresses the sources, in the given order, into a new ZIP file at `zip_path`. Each source is
// stored under its final path component (its bytes); a folder as "name/" followed by its
// contents, recursively in directory-listing order; regular files with Deflate. Symbolic links
// and special files are left out, wherever they are; when that leaves nothing to store the
// compression fails instead of making an empty archive. The ZIP is written as a part file
// beside `zip_path` (zip_part_file.hpp), flushed to disk, and renamed to `zip_path` without
// replacing anything; a name taken meanwhile is an error. On failure the part file is removed.
std::expected<ZipSummary, kavo_services::Error> create_zip(const std::filesystem::path& zip_path,
                                                           const std::vector<std::filesystem::path>& sources);

}
