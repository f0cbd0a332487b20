#pragma once

#include "record_index/root_source.hpp"

#include <filesystem>
#include <string>

namespace files::record_index {

// Every extended attribute fits in 64 KiB on Linux; the generation hashes whole values, also
// those too long to be read as documents, so that any change of them is seen.
inline constexpr size_t k_generation_value_bound = 65536;

// A digest of what the root's index is made of, as 64 lower-case hexadecimal digits: the v3
// manifest when the root carries one, else the root's size and modification time and the v2
// manifest and v1 projection. Folder contents are never read.
std::string root_generation(RootSource& source, const std::filesystem::path& root);

}
