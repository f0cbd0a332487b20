#include "fileops/image_size.hpp"

#include "fileops/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace files::fileops {

namespace {

using Bytes = std::span<const uint8_t>;

uint32_t be16(Bytes b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t be32(Bytes b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
uint32_t le16(Bytes b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t le24(Bytes b, size_t at) { return le16(b, at) | uint32_t(b[at + 2]) << 16; }
uint32_t le32(Bytes b, size_t at) { return le24(b, at) | uint32_t(b[at + 3]) << 24; }

bool starts_with(Bytes b, std::string_view magic, size_t at = 0)
{
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

std::optional<ImageSize> sized(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX)
        return std::nullopt;
    return ImageSize{uint32_t(width), uint32_t(height)};
}

std::optional<ImageSize> png(Bytes b)
{
    // The signature, then IHDR, the first chunk by rule.
    if (b.size() < 24 || !starts_with(b, "IHDR", 12))
        return std::nullopt;
    uint32_t width = be32(b, 16), height = be32(b, 20);
    // The format allows 2^31 − 1 at most.
    if (width > INT32_MAX || height > INT32_MAX)
        return std::nullopt;
    return sized(width, height);
}

std::optional<ImageSize> gif(Bytes b)
{
    if (b.size() < 10)
        return std::nullopt;
    return sized(le16(b, 6), le16(b, 8));
}

std::optional<ImageSize> bmp(Bytes b)
{
    if (b.size() < 26)
        return std::nullopt;
    uint32_t header = le32(b, 14);
    if (header == 12)
        return sized(le16(b, 18), le16(b, 20));
    if (header < 40)
        return std::nullopt;
    auto width = int32_t(le32(b, 18)), height = int32_t(le32(b, 22));
    // A negative height only says the rows run top down.
    if (width <= 0 || height == INT32_MIN)
        return std::nullopt;
    return sized(uint32_t(width), uint32_t(height < 0 ? -height : height));
}

std::optional<ImageSize> webp(Bytes b)
{
    if (b.size() < 30 || !starts_with(b, "WEBP", 8))
        return std::nullopt;
    if (starts_with(b, "VP8 ", 12)) {
        // A key frame's start code, then 14-bit sizes with 2 bits of scaling above them.
        if (b[23] != 0x9d || b[24] != 0x01 || b[25] != 0x2a)
            return std::nullopt;
        return sized(le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff);
    }
    if (starts_with(b, "VP8L", 12)) {
        if (b[20] != 0x2f)
            return std::nullopt;
        uint32_t bits = le32(b, 21);
        return sized((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (starts_with(b, "VP8X", 12))
        return sized(uint64_t(le24(b, 24)) + 1, uint64_t(le24(b, 27)) + 1);
    return std::nullopt;
}

bool is_frame_marker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

std::optional<ImageSize> jpeg(Bytes b)
{
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF)
            return std::nullopt;
        uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // The image data or its end came before any frame header.
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt;
        size_t length = be16(b, at + 2);
        if (length < 2)
            return std::nullopt;
        if (is_frame_marker(marker)) {
            // Length, precision, then height and width.
            if (length < 7 || at + 9 > b.size())
                return std::nullopt;
            return sized(be16(b, at + 7), be16(b, at + 5));
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}

std::optional<ImageSize> image_size_of(Bytes head)
{
    if (starts_with(head, "\x89PNG\r\n\x1a\n"))
        return png(head);
    if (starts_with(head, "\xFF\xD8\xFF"))
        return jpeg(head);
    if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a"))
        return gif(head);
    if (starts_with(head, "BM"))
        return bmp(head);
    if (starts_with(head, "RIFF"))
        return webp(head);
    return std::nullopt;
}

std::optional<ImageSize> read_image_size(const std::filesystem::path& file)
{
    // Non-blocking, so that a FIFO named like an image cannot hold up the caller.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::vector<uint8_t> head(std::min<size_t>(k_image_head_limit, size_t(st.st_size)));
    size_t filled = 0;
    std::optional<ImageSize> size;
    // Most formats say their size within the first few dozen bytes: read in steps.
    for (size_t step = 4096; filled < head.size() && !size; step *= 4) {
        size_t want = std::min(head.size(), filled + step) - filled;
        ssize_t n = ::read(fd.get(), head.data() + filled, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += size_t(n);
        size = image_size_of({head.data(), filled});
    }
    return size;
}

}
