/*
 * Finds and decodes an EPUB's cover by following a chain of lookups. It reads
 * META-INF/container.xml from the ZIP and takes the package document's path from it. It reads the
 * package, takes the cover href, resolves it against the package path, and decodes that entry's
 * bytes. Each read reopens the archive on the same descriptor from offset zero with libarchive's
 * seekable ZIP reader and scans the entries by exact name. The byte cap rises at each step, and
 * any step's error string is passed up unchanged.
 */
#include "thumbnail_epub.hpp"

#include "thumbnail_epub_package.hpp"
#include "thumbnail_file.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <unistd.h>

namespace kavo_services::thumbs {

namespace {

// Per-entry caps: 65536 bytes for the container, 1048576 for the package, and 16777216 for the
// cover.
constexpr size_t k_max_container_bytes = 64 << 10;
constexpr size_t k_max_package_bytes = 1 << 20;
constexpr size_t k_max_cover_bytes = 16 << 20;
// A book has hundreds of entries; far more is a hostile archive.
constexpr int k_max_entries = 100000;

// Lets unique_ptr free the libarchive reader on every return path out of read_entry.
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The bytes of one entry, at most max_bytes, whatever size the entry's header claims.
std::expected<std::string, std::string> read_entry(int fd, std::string_view name, size_t max_bytes)
{
    // Each call rewinds, because the previous reader left the shared descriptor at some offset.
    // The descriptor stays owned by the caller's RegularFile.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::unexpected(std::string("cannot rewind the book"));
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader)
        return std::unexpected(std::string("out of memory"));
    // Only the seekable ZIP reader: it takes the central directory, and no other format or
    // filter is ever tried on a file named .epub.
    archive_read_support_format_zip_seekable(reader.get());
    // Reads from the descriptor in 64 KiB blocks.
    if (archive_read_open_fd(reader.get(), fd, 64 << 10) != ARCHIVE_OK)
        return std::unexpected(std::string("not a ZIP archive"));
    archive_entry* entry = nullptr;
    // After k_max_entries headers without a match, the entry is reported as missing.
    for (int i = 0; i < k_max_entries; ++i) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN is tolerated; only ARCHIVE_FAILED and ARCHIVE_FATAL, which lie below it,
        // abort the read.
        if (status < ARCHIVE_WARN)
            return std::unexpected(std::string("broken ZIP archive"));
        const char* entry_name = archive_entry_pathname_utf8(entry);
        // Falls back to the raw name when no UTF-8 form is available. The match is exact, with no
        // case folding or path normalization.
        if (!entry_name)
            entry_name = archive_entry_pathname(entry);
        if (!entry_name || name != entry_name)
            continue;
        // The header size is checked first when it is set. The running total in the loop then
        // enforces the cap even when the header omits the size or understates it.
        if (archive_entry_size_is_set(entry) && static_cast<uint64_t>(archive_entry_size(entry)) > max_bytes)
            return std::unexpected(std::string("entry too large"));
        std::string bytes;
        char buffer[64 << 10];
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (n == 0)
                return bytes;
            if (n < 0)
                return std::unexpected(std::string("broken ZIP entry"));
            if (bytes.size() + static_cast<size_t>(n) > max_bytes)
                return std::unexpected(std::string("entry too large"));
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    return std::unexpected(std::string("entry missing: ") + std::string(name));
}

}

Decoded decode_epub_cover(const std::filesystem::path& path, int side)
{
    auto file = RegularFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    auto container = read_entry(file->fd(), "META-INF/container.xml", k_max_container_bytes);
    if (!container)
        return std::unexpected(container.error());
    auto package_path = package_path_from_container(*container);
    if (!package_path)
        return std::unexpected(package_path.error());
    auto package = read_entry(file->fd(), *package_path, k_max_package_bytes);
    if (!package)
        return std::unexpected(package.error());
    auto href = cover_href_from_package(*package);
    if (!href)
        return std::unexpected(href.error());
    auto cover_path = resolve_package_href(*package_path, *href);
    if (!cover_path)
        return std::unexpected(cover_path.error());
    auto cover = read_entry(file->fd(), *cover_path, k_max_cover_bytes);
    if (!cover)
        return std::unexpected(cover.error());
    // decode_image_bytes counts the encoded bytes against the 40 MiB budget, so a 16 MiB cover
    // leaves 24 MiB for decoding.
    return decode_image_bytes(*cover, side);
}

}
