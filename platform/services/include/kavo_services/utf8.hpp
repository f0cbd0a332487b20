#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kavo_services {

bool is_valid_utf8(std::string_view bytes);

// Converts raw bytes to UTF-8 text; every invalid sequence becomes U+FFFD. This is the only way
// a path or a name is turned into text.
std::string lossy_utf8(std::string_view bytes);
inline std::string lossy_utf8(const std::filesystem::path& path) { return lossy_utf8(std::string_view(path.native())); }

// The first `max_characters` characters of the text, never ending inside a UTF-8 sequence. A
// character is what lossy_utf8 makes one code point of: a valid sequence, or an invalid one
// (which it shows as one U+FFFD).
std::string_view utf8_prefix(std::string_view text, size_t max_characters);

}
