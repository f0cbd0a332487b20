#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kavo_platformd {

// A fresh random (version 4) UUID in its canonical lower-case text.
std::string new_uuid();
// The 16 bytes of a UUID text, or nullopt when the text is no UUID.
std::optional<std::array<uint8_t, 16>> uuid_bytes(std::string_view text);
bool is_nil_uuid(std::string_view text);

// Whether the text is exactly `bytes` bytes written as hexadecimal digits.
bool is_hex_of(std::string_view text, size_t bytes);
// The bytes of a hexadecimal text, or nullopt when it holds anything else or an odd count.
std::optional<std::string> from_hex(std::string_view text);

// SHA-256 of the file's content as 64 lower-case hexadecimal digits, or the errno that
// stopped the reading.
std::expected<std::string, int> sha256_of_file(int dir_fd, const std::string& relative_path);
std::string sha256_hex(std::string_view bytes);

uint64_t now_ms();

// The longest prefix of at most `max_bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view utf8_prefix_bytes(std::string_view text, size_t max_bytes);

}
