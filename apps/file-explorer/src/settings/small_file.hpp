#pragma once

#include "kavo_services/error.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace files::settings {

using FileBytes = std::expected<std::optional<std::string>, kavo_services::Error>;

// The bytes of a small file of settings, or none when there is no file. A file that exists but
// cannot be read whole is an error: no regular file (a pipe in its place is not waited on),
// unreadable, or larger than `max_bytes`.
FileBytes read_small_file(const std::filesystem::path& file, size_t max_bytes);

// Writes a file of settings so that it holds either its old contents or the new ones, making
// the configuration folder when it is missing.
std::expected<void, kavo_services::Error> write_settings_file(const std::filesystem::path& file,
                                                              std::string_view bytes, mode_t new_file_mode);

}
