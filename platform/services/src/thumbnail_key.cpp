/*
 * Maps thumbnail flavors to their side in pixels and their folder name, picks a flavor for a
 * display size, and classifies paths by extension. It also builds the SHA-256 key that names an
 * entry in the program's own cache. The key hashes a versioned encoding of the flavor's side
 * followed by either the content hash or the path, time and size. A changed file or a different
 * flavor therefore gives a different name.
 */
#include "kavo_services/thumbnails.hpp"
#include "kavo_services/hex.hpp"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <string_view>

namespace kavo_services {

namespace {

// Bump when the pictures change (size, format), so old cache files are no longer found.
constexpr std::string_view k_encoding_version = "kavo-thumb-1";

// Writes little-endian whatever the host's byte order, lowest byte first, so 256 appends 00 01 00
// 00 00 00 00 00.
void append_u64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Handles ASCII only and ignores the locale, unlike std::tolower.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}

int flavor_side(ThumbFlavor flavor)
{
    // XXLarge, and any value outside the listed cases, falls through to 1024.
    switch (flavor) {
    case ThumbFlavor::Normal:
        return 128;
    case ThumbFlavor::Large:
        return 256;
    case ThumbFlavor::XLarge:
        return 512;
    case ThumbFlavor::XXLarge:
        break;
    }
    return 1024;
}

const char* flavor_folder(ThumbFlavor flavor)
{
    // XXLarge, and any value outside the listed cases, falls through to "xx-large".
    switch (flavor) {
    case ThumbFlavor::Normal:
        return "normal";
    case ThumbFlavor::Large:
        return "large";
    case ThumbFlavor::XLarge:
        return "x-large";
    case ThumbFlavor::XXLarge:
        break;
    }
    return "xx-large";
}

// Picks the first flavor whose side covers the request: 128 gives Normal, 129 and 200 give Large,
// and anything above 512 gives XXLarge. A NaN fails every comparison and also gets XXLarge.
ThumbFlavor flavor_for_side(float pixels)
{
    for (ThumbFlavor flavor : {ThumbFlavor::Normal, ThumbFlavor::Large, ThumbFlavor::XLarge})
        if (pixels <= static_cast<float>(flavor_side(flavor)))
            return flavor;
    return ThumbFlavor::XXLarge;
}

ThumbCategory category_for_path(const std::filesystem::path& path)
{
    std::string extension = path.extension().native();
    // Catches an empty extension or a lone dot. std::filesystem gives a name such as ".png" no
    // extension at all, so it also gets None.
    if (extension.size() < 2)
        return ThumbCategory::None;
    extension.erase(0, 1);
    // Lower-cases the extension so that "PHOTO.JPG" matches the jpg row.
    std::ranges::transform(extension, extension.begin(), ascii_lower);
    struct Row {
        std::string_view extension;
        ThumbCategory category;
    };
    static constexpr Row k_rows[] = {
        {"png", ThumbCategory::Image},  {"jpg", ThumbCategory::Image}, {"jpeg", ThumbCategory::Image},
        {"gif", ThumbCategory::Image},  {"webp", ThumbCategory::Image}, {"bmp", ThumbCategory::Image},
        {"pdf", ThumbCategory::Pdf},    {"epub", ThumbCategory::Epub},
    };
    for (const Row& row : k_rows)
        if (row.extension == extension)
            return row.category;
    return ThumbCategory::None;
}

// The canonical encoding is a version tag, the picture size, then either "h" and the 32 hash
// bytes, or "p", the path's length and bytes, the time and the size as little-endian integers.
// Lengths are explicit so no two inputs share an encoding.
ThumbKey ThumbKey::of_path_meta(const std::filesystem::path& path,
                                const std::optional<std::array<uint8_t, 32>>& content_hash, int64_t modified_ms,
                                uint64_t size, ThumbFlavor flavor)
{
    std::string encoding(k_encoding_version);
    // The NUL ends the version tag, so the tag's bytes cannot run into the side field that
    // follows.
    encoding.push_back('\0');
    append_u64(encoding, static_cast<uint64_t>(flavor_side(flavor)));
    if (content_hash) {
        encoding.push_back('h');
        encoding.append(reinterpret_cast<const char*>(content_hash->data()), content_hash->size());
    } else {
        const std::string& bytes = path.native();
        encoding.push_back('p');
        append_u64(encoding, bytes.size());
        encoding.append(bytes);
        // Negative times clamp to 0, so for one path and size every time before the epoch shares a
        // key.
        append_u64(encoding, static_cast<uint64_t>(std::max<int64_t>(modified_ms, 0)));
        append_u64(encoding, size);
    }
    ThumbKey key;
    crypto_hash_sha256(key.m_digest.data(), reinterpret_cast<const unsigned char*>(encoding.data()),
                       encoding.size());
    return key;
}

std::string ThumbKey::cache_name() const
{
    return to_hex(m_digest) + ".png";
}

size_t ThumbKey::hash() const
{
    size_t value = 0;
    // Copies the first sizeof(size_t) bytes of the SHA-256 digest in host byte order. Since
    // SHA-256 output is already evenly spread, no further mixing is done.
    std::memcpy(&value, m_digest.data(), sizeof value);
    return value;
}

}
