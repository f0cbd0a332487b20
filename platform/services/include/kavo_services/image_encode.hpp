#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kavo_services {

// Opaque 8-bit RGB pixels, three bytes each, row by row from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The picture as the bytes of a PNG file, or why it could not be encoded (an empty picture, or
// pixels that do not match its size).
std::expected<std::string, std::string> encode_png(const RgbImage& image);
// The same as a baseline JPEG file; `quality` from 1 to 100.
std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, int quality = 90);

}
