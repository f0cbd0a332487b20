#pragma once

#include <expected>
#include <filesystem>

namespace files::fileops {

// Flushes a written file, or a folder whose entries changed, to stable storage; the errno when
// that failed. File systems that cannot sync a folder (EINVAL) count as flushed.
std::expected<void, int> flush_to_disk(int fd);

// Flushes a folder's entries, opened by its path.
std::expected<void, int> flush_folder(const std::filesystem::path& folder);

// Called just before a moved item's source is deleted, for the tests that check what was
// flushed by then.
void note_removing_source(const std::filesystem::path& source);

}
