#pragma once

#include "kavo_services/thumbnails.hpp"

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

namespace kavo_services::thumbs {

// What the shared cache knows a file by: its canonical URI and the modification time (whole
// seconds) and size it had when it was read.
struct CacheSubject {
    std::string uri;
    int64_t mtime = 0;
    uint64_t size = 0;

    // From the file's status (links followed); nothing when it cannot be read.
    static std::optional<CacheSubject> of(const std::filesystem::path& path);
};

// The desktop's shared thumbnail cache: below its root one folder per flavor ("normal", "large",
// "x-large", "xx-large") and fail/<program>/, each file named by the MD5 of the subject's URI in
// lower-case hex plus ".png". A thumbnail carries Thumb::URI, Thumb::MTime and Thumb::Size as
// PNG text chunks and counts only while they match the file; one that does not is left for
// whoever makes the file's thumbnail next to replace. Folders are made 0700 and files 0600,
// written whole under a temporary name and renamed, so several programs may share the cache.
class ThumbCache {
public:
    // Makes the root (mode 0700) when it is missing; nothing when it cannot be made. The
    // subfolders are made when first written.
    static std::optional<ThumbCache> open(std::filesystem::path root, std::string failure_folder = "kavo-files");

    // The file name of a URI's thumbnails.
    static std::string file_name(std::string_view uri);

    // The subject's thumbnail in the flavor's folder, else one of a larger flavor scaled down.
    // Pictures in the cache, ours or another program's, are used as they are; the original
    // is never read.
    std::optional<QImage> load(const CacheSubject& subject, ThumbFlavor flavor) const;
    // Best effort: a cache that cannot be written only costs the next decode.
    void store(const CacheSubject& subject, ThumbFlavor flavor, const QImage& image,
               std::string_view mime_type = {}) const;

    // Whether this program recorded that it could not thumbnail the file as it is now.
    bool failed(const CacheSubject& subject) const;
    void store_failure(const CacheSubject& subject) const;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path flavor_dir(ThumbFlavor flavor) const { return m_root / flavor_folder(flavor); }
    std::filesystem::path failure_dir() const { return m_root / "fail" / m_failure_folder; }

private:
    ThumbCache(std::filesystem::path root, std::string failure_folder)
        : m_root(std::move(root)), m_failure_folder(std::move(failure_folder))
    {
    }
    std::optional<QImage> load_from(const std::filesystem::path& dir, const CacheSubject& subject, int side) const;
    void write(const std::filesystem::path& dir, const CacheSubject& subject, const QImage& image,
               std::string_view mime_type) const;

    std::filesystem::path m_root;
    std::string m_failure_folder;
};

// A PNG of the picture (8-bit RGBA) with the text chunks given, written as tEXt so that every
// reader of the cache finds them; nothing when the picture cannot be encoded.
std::optional<std::string> encode_png_with_text(const QImage& image,
                                                const std::vector<std::pair<std::string, std::string>>& text);

}
