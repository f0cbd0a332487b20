#include "fileops/image_size.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using files::fileops::ImageSize;
using files::fileops::image_size_of;
using files::fileops::read_image_size;

namespace {

std::string be16(unsigned v) { return {char(v >> 8), char(v & 0xff)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xffff); }
std::string le16(unsigned v) { return {char(v & 0xff), char(v >> 8)}; }
std::string le24(uint32_t v) { return le16(v & 0xffff) + char(v >> 16); }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }

std::string png(uint32_t w, uint32_t h) { return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string(5, '\0'); }
// A JPEG whose frame header follows an EXIF segment, as a camera writes it.
std::string jpeg(unsigned w, unsigned h, char frame = '\xc0')
{
    std::string exif = "Exif" + std::string(2, '\0') + std::string(100, 'x');
    return std::string("\xff\xd8\xff\xe1") + be16(unsigned(exif.size() + 2)) + exif + "\xff" + frame + be16(11) + '\x08' + be16(h) + be16(w) +
        "\x01\x01\x11\x00";
}
std::string bmp(int32_t w, int32_t h) { return "BM" + std::string(12, '\0') + le32(40) + le32(uint32_t(w)) + le32(uint32_t(h)) + std::string(8, '\0'); }
std::string webp(const char* chunk, std::string payload)
{
    return "RIFF" + le32(uint32_t(payload.size() + 12)) + "WEBP" + chunk + le32(uint32_t(payload.size())) + payload + std::string(8, '\0');
}

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}

TEST(ImageSize, HeadersOfEachFormat)
{
    struct Case {
        const char* label;
        std::string head;
        std::optional<ImageSize> size;
    } cases[] = {
        {"png", png(640, 480), ImageSize{640, 480}},
        {"png cut short", png(640, 480).substr(0, 20), std::nullopt},
        {"png of no pixels", png(0, 480), std::nullopt},
        {"png beyond its format", png(0x80000000u, 1), std::nullopt},
        {"jpeg after exif", jpeg(4000, 3000), ImageSize{4000, 3000}},
        {"progressive jpeg", jpeg(800, 600, '\xc2'), ImageSize{800, 600}},
        {"jpeg cut in its metadata", jpeg(800, 600).substr(0, 60), std::nullopt},
        {"jpeg with data before a frame", std::string("\xff\xd8\xff\xda") + be16(4) + "xx", std::nullopt},
        {"jpeg segment of length 0", std::string("\xff\xd8\xff\xe0") + be16(0) + std::string(20, '\0'), std::nullopt},
        {"gif", "GIF89a" + le16(32) + le16(16) + "\0", ImageSize{32, 16}},
        {"bmp bottom up", bmp(100, 50), ImageSize{100, 50}},
        {"bmp top down", bmp(100, -50), ImageSize{100, 50}},
        {"bmp of negative width", bmp(-100, 50), std::nullopt},
        {"bmp of the oldest header", "BM" + std::string(12, '\0') + le32(12) + le16(7) + le16(9) + std::string(6, '\0'), ImageSize{7, 9}},
        {"webp lossy", webp("VP8 ", std::string(3, '\0') + "\x9d\x01\x2a" + le16(320) + le16(0xC000 | 200) + "xx"), ImageSize{320, 200}},
        {"webp lossless", webp("VP8L", "\x2f" + le32((99u) | (49u << 14)) + "xxxxx"), ImageSize{100, 50}},
        {"webp extended", webp("VP8X", std::string(4, '\0') + le24(1919) + le24(1079)), ImageSize{1920, 1080}},
        {"riff of another kind", "RIFF" + le32(100) + "WAVEfmt " + std::string(40, '\0'), std::nullopt},
        {"text", "hello, world, this is not an image at all", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(image_size_of(bytes(c.head)), c.size);
    }
}

TEST(ImageSize, ReadsFilesOnlyRegularOnes)
{
    kavo_testing::TempTree tree;
    tree.file("photo.jpg", jpeg(4000, 3000));
    tree.file("fake.png", "not a png");
    ASSERT_EQ(::mkfifo(tree.path("pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(read_image_size(tree.path("photo.jpg")), (ImageSize{4000, 3000}));
    EXPECT_EQ(read_image_size(tree.path("fake.png")), std::nullopt);
    EXPECT_EQ(read_image_size(tree.path("pipe.png")), std::nullopt) << "a FIFO is never read";
    EXPECT_EQ(read_image_size(tree.path("missing.png")), std::nullopt);
}
