#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace files::fileops {

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// The pixel size a PNG, JPEG, GIF, BMP or WebP file states in its header, read from the file's
// first bytes alone; nothing for another format, a header cut short, or a size of zero. Nothing
// is decoded beyond the header, so a file that lies about its size is not caught here.
std::optional<ImageSize> image_size_of(std::span<const uint8_t> head);

// The same for a file, reading at most k_image_head_limit bytes of it (a JPEG's size comes after
// its metadata, which cameras keep within that).
inline constexpr size_t k_image_head_limit = 256 * 1024;
std::optional<ImageSize> read_image_size(const std::filesystem::path& file);

}
