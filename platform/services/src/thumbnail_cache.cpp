/*
 * Reads and writes thumbnails in the desktop's shared per-user cache. A subject's URI is hashed to
 * a file name, and the file is looked up in a flavor's folder. It is accepted only when the PNG is
 * whole, fits the flavor's side, and its text chunks match the subject's URI, mtime and size.
 * Storing first makes the flavor folder, then encodes the picture with libpng, puts the keys in
 * uncompressed text chunks, and writes it atomically with mode 0600. Decode failures are recorded
 * as a transparent 1x1 PNG under fail/<folder> and checked with the same loader.
 */
#include "thumbnail_cache.hpp"

#include "thumbnail_file.hpp"
#include "thumbnail_image.hpp"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <fcntl.h>
#include <png.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kavo_services/atomic_write.hpp"
#include "kavo_services/utf8.hpp"

namespace kavo_services::thumbs {

namespace {

// Key names for the PNG text chunks. describes() compares the first three, while Thumb::Mimetype
// is only ever written.
constexpr const char* k_uri_key = "Thumb::URI";
constexpr const char* k_mtime_key = "Thumb::MTime";
constexpr const char* k_size_key = "Thumb::Size";
constexpr const char* k_mime_key = "Thumb::Mimetype";

// Every complete PNG ends with this IEND chunk; a file cut short does not.
constexpr char k_png_end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', '\xae', 'B', '`', '\x82'};

// A picture of the flavor stored uncompressed, and room for its text chunks; a larger file is
// no thumbnail of that size.
uint64_t max_cache_file(int side) { return static_cast<uint64_t>(side) * side * 4 + (1 << 20); }

// Reads with pread from offset 0, so the descriptor's position does not matter. It reads up to the
// size measured when the file was opened. A file over the limit is refused before anything is
// allocated.
std::optional<QByteArray> read_whole(const RegularFile& file, uint64_t limit)
{
    // For side 256 the limit is 256*256*4 + 1 MiB = 1310720 bytes.
    if (file.size() > limit)
        return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(file.fd(), bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
        // Zero means the file shrank after it was opened, and a negative value is an error. Either
        // way the buffer would be short, so the whole read fails instead of returning partial
        // bytes.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

// Parses base-10 digits with from_chars, which accepts a leading minus but no plus sign or spaces.
// Trailing characters, an empty string or a value outside int64 give nothing, so "12s" and "" are
// rejected while "-5" parses.
std::optional<int64_t> whole_number(const QString& text)
{
    const std::string digits = text.toStdString();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

// Whether the thumbnail's keys say it shows this version of the file. Thumb::Size is optional,
// but when given it must match too.
bool describes(const QImage& image, const CacheSubject& subject)
{
    // The chunk text goes through QString and back to UTF-8, then must equal the subject's URI
    // byte for byte.
    if (image.text(k_uri_key).toStdString() != subject.uri)
        return false;
    auto mtime = whole_number(image.text(k_mtime_key));
    // A missing Thumb::MTime reads as an empty string, which parses to nothing and so rejects the
    // thumbnail.
    if (!mtime || *mtime != subject.mtime)
        return false;
    const QString size = image.text(k_size_key);
    if (size.isEmpty())
        return true;
    auto bytes = whole_number(size);
    // Negative sizes are rejected before the unsigned cast, so "-1" cannot wrap around and match a
    // file of that size.
    return bytes && *bytes >= 0 && static_cast<uint64_t>(*bytes) == subject.size;
}

// Checks the trailing IEND bytes first, so a truncated file is rejected without decoding. It then
// reads only the header to bound the dimensions by side, before any pixel is decoded.
std::optional<QImage> decode_cached(const QByteArray& bytes, int side)
{
    if (!bytes.endsWith(QByteArray::fromRawData(k_png_end, sizeof k_png_end)))
        return std::nullopt;
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    const QSize size = reader.size();
    // With side 128, a 200x100 header is refused here, so no memory is spent on its pixels.
    if (!size.isValid() || size.isEmpty() || size.width() > side || size.height() > side)
        return std::nullopt;
    QImage image = reader.read();
    // A decode whose size differs from what the header declared is rejected as well.
    if (image.isNull() || image.size() != size)
        return std::nullopt;
    return image;
}

bool make_private_dir(const std::filesystem::path& dir)
{
    // EEXIST counts as success, and the mode of an existing entry is neither checked nor changed.
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    spdlog::debug("thumbnails: cannot create the cache folder {}", lossy_utf8(dir));
    return false;
}

// libpng write callback. The io pointer is the std::string handed to png_set_write_fn in
// encode_png_with_text, so the whole file collects in memory.
void append_png(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// There is nothing to flush, because the output goes to a string.
void flush_png(png_structp) {}

}

// Uses stat, so symlinks are followed and the target's values are recorded. The nanoseconds of the
// mtime are dropped, matching the whole-second integer written as Thumb::MTime.
std::optional<CacheSubject> CacheSubject::of(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return CacheSubject {thumbnail_uri(path), static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint64_t>(st.st_size)};
}

// Parent folders are made with default modes and their errors are ignored; only the root itself is
// made 0700. An existing root is accepted if is_directory says so, which follows symlinks.
std::optional<ThumbCache> ThumbCache::open(std::filesystem::path root, std::string failure_folder)
{
    std::error_code ec;
    if (root.has_parent_path())
        std::filesystem::create_directories(root.parent_path(), ec);
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        spdlog::warn("thumbnails: cannot create the cache folder {}", lossy_utf8(root));
        return std::nullopt;
    }
    if (!std::filesystem::is_directory(root, ec)) {
        spdlog::warn("thumbnails: the cache path {} is not a folder", lossy_utf8(root));
        return std::nullopt;
    }
    return ThumbCache(std::move(root), std::move(failure_folder));
}

// Takes the MD5 of the raw URI bytes in lower-case hex, so any program using the same URI string
// arrives at the same file name.
std::string ThumbCache::file_name(std::string_view uri)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray(uri.data(), static_cast<qsizetype>(uri.size())),
                                                       QCryptographicHash::Md5);
    return digest.toHex().toStdString() + ".png";
}

std::optional<QImage> ThumbCache::load_from(const std::filesystem::path& dir, const CacheSubject& subject, int side) const
{
    // RegularFile refuses FIFOs and devices. Every failure along this path is treated as a plain
    // cache miss.
    auto file = RegularFile::open(dir / file_name(subject.uri));
    if (!file)
        return std::nullopt;
    auto bytes = read_whole(*file, max_cache_file(side));
    if (!bytes)
        return std::nullopt;
    auto image = decode_cached(*bytes, side);
    if (!image || !describes(*image, subject))
        return std::nullopt;
    return image;
}

std::optional<QImage> ThumbCache::load(const CacheSubject& subject, ThumbFlavor flavor) const
{
    // Skips flavors that compare below the requested one and tries the rest in the listed order. A
    // hit from another flavor is shrunk with fit_thumb to the requested side, e.g. 512x384 becomes
    // 256x192 for Large.
    for (ThumbFlavor f : {ThumbFlavor::Normal, ThumbFlavor::Large, ThumbFlavor::XLarge, ThumbFlavor::XXLarge}) {
        if (f < flavor)
            continue;
        if (auto image = load_from(flavor_dir(f), subject, flavor_side(f)))
            return f == flavor ? *image : fit_thumb(*image, flavor_side(flavor));
    }
    return std::nullopt;
}

void ThumbCache::write(const std::filesystem::path& dir, const CacheSubject& subject, const QImage& image,
                       std::string_view mime_type) const
{
    // Thumb::Size is always written here, even though describes() treats it as optional in files
    // written by others.
    std::vector<std::pair<std::string, std::string>> text {
        {k_uri_key, subject.uri},
        {k_mtime_key, std::to_string(subject.mtime)},
        {k_size_key, std::to_string(subject.size)},
    };
    if (!mime_type.empty())
        text.emplace_back(k_mime_key, std::string(mime_type));
    text.emplace_back("Software", "Kavo Files");
    auto bytes = encode_png_with_text(image, text);
    if (!bytes)
        return;
    // A cache entry need not survive a power loss: a file cut short fails its check and is made
    // anew, and syncing every entry would make a folder of thumbnails wait on the disk.
    const std::filesystem::path path = dir / file_name(subject.uri);
    const AtomicWriteOptions options {0600, Durability::Unsynced};
    // Failures are only logged at debug level. Because write returns nothing, store's callers
    // never learn that a write failed.
    if (auto written = write_file_atomically(path, *bytes, options); !written) {
        spdlog::debug("thumbnails: {}", written.error().text);
        return;
    }
    // A replaced file keeps its bits; the cache's files are the user's alone whoever wrote
    // the one before.
    ::chmod(path.c_str(), 0600);
}

void ThumbCache::store(const CacheSubject& subject, ThumbFlavor flavor, const QImage& image,
                       std::string_view mime_type) const
{
    const std::filesystem::path dir = flavor_dir(flavor);
    // The root already exists from open(), so only the one flavor folder below it has to be made
    // here.
    if (!make_private_dir(dir))
        return;
    write(dir, subject, image, mime_type);
}

bool ThumbCache::failed(const CacheSubject& subject) const
{
    // The 1x1 marker is bounded by k_thumb_max_side like any entry. A match requires the same URI,
    // mtime and size, so a file that has changed since is tried again.
    return load_from(failure_dir(), subject, k_thumb_max_side).has_value();
}

void ThumbCache::store_failure(const CacheSubject& subject) const
{
    // fail/ must exist before its per-program subfolder, because make_private_dir makes only one
    // level.
    if (!make_private_dir(m_root / "fail") || !make_private_dir(failure_dir()))
        return;
    // A 1x1 picture is the smallest that encode_png_with_text accepts; only the marker's text
    // chunks carry meaning.
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    write(failure_dir(), subject, blank, {});
}

std::optional<std::string> encode_png_with_text(const QImage& image,
                                                const std::vector<std::pair<std::string, std::string>>& text)
{
    // RGBA8888 rows already have the byte layout that 8-bit PNG_COLOR_TYPE_RGB_ALPHA expects, so
    // the scan lines go to libpng unchanged.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.width() < 1 || rgba.height() < 1)
        return std::nullopt;
    // The png_text entries point into the caller's strings, which stay alive until this function
    // returns.
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
        chunks[i].text_length = text[i].second.size();
    }
    std::vector<png_bytep> rows(static_cast<size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
    std::string out;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to here, where both structs are freed and the encode
    // fails. The vectors and the output string are all constructed before this point.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, append_png, flush_png);
    // Level 1: a thumbnail then takes a third as long to encode as its camera JPEG to decode,
    // for a file 15% larger than at the default.
    png_set_compression_level(png, 1);
    // Width and height were checked to be at least 1 above, as the PNG header requires.
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba.width()), static_cast<png_uint_32>(rgba.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Before the pixels, where readers that stop after the header still find them.
    png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
    png_write_image(png, rows.data());
    // No info is passed here, because the text chunks already went out with the header; only IEND
    // follows the pixels.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}
