#pragma once

#include "kavo_services/thumbnailers.hpp"

#include <array>
#include <compare>
#include <expected>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavo_services {

// Image, Pdf and Epub are decoded in this process; External files are handed to the installed
// thumbnailer programs that take their MIME type.
enum class ThumbCategory { None, Image, Pdf, Epub, External };

// By file-name extension, ignoring ASCII case: png jpg jpeg gif webp bmp, pdf, epub; None for
// any other (the caller decides whether an external thumbnailer may try).
ThumbCategory category_for_path(const std::filesystem::path& path);

// The sizes of the desktop's shared thumbnail cache, each a folder of its own below
// $XDG_CACHE_HOME/thumbnails: normal 128, large 256, x-large 512, xx-large 1024 pixels.
enum class ThumbFlavor { Normal, Large, XLarge, XXLarge };
int flavor_side(ThumbFlavor flavor);
const char* flavor_folder(ThumbFlavor flavor);
// The smallest flavor whose side is at least `pixels` (device pixels); xx-large above that.
ThumbFlavor flavor_for_side(float pixels);

// Names one version of a file's content in the thumbnail cache. Built from the content hash when
// the file has one (then the path does not matter), else from the path, the modification time in
// milliseconds (negative times count as 0) and the size. Equal keys name the same cache file.
class ThumbKey {
public:
    ThumbKey() = default;
    // Pictures of another flavor are other keys.
    static ThumbKey of_path_meta(const std::filesystem::path& path,
                                 const std::optional<std::array<uint8_t, 32>>& content_hash, int64_t modified_ms,
                                 uint64_t size, ThumbFlavor flavor = ThumbFlavor::Large);

    // Lowercase hexadecimal SHA-256 of the key's canonical encoding, then ".png".
    std::string cache_name() const;
    size_t hash() const;

    friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
    friend auto operator<=>(const ThumbKey&, const ThumbKey&) = default;

private:
    std::array<uint8_t, 32> m_digest {};
};

// Premultiplied ARGB32 pixels (0xAARRGGBB), row by row; neither side exceeds the side of the
// flavor asked for.
struct ThumbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The largest side of any flavor.
inline constexpr int k_thumb_max_side = 1024;

// One file shown large (the quick preview): its picture fitted into a square of the side asked
// for, the size of the original, and a document's page count.
struct PreviewPicture {
    ThumbPicture picture;
    int source_width = 0;
    int source_height = 0;
    int pages = 0;
};

// The largest side a preview picture is decoded to.
inline constexpr int k_preview_max_side = 4096;

// A picture file decoded at the size it is shown (a JPEG at a fraction of its pixels), within
// a memory budget of its own; safe on any thread.
std::expected<PreviewPicture, std::string> preview_picture(const std::filesystem::path& path, int side);
// One page of a PDF (from 0), rendered to fit; safe on any thread (one document at a time).
std::expected<PreviewPicture, std::string> preview_pdf_page(const std::filesystem::path& path, int page, int side);

struct ThumbRequest {
    std::filesystem::path path;
    ThumbKey key;
    ThumbCategory category = ThumbCategory::None;
    ThumbFlavor flavor = ThumbFlavor::Large;
    // Chooses the external thumbnailer; may be empty for the kinds decoded here.
    std::string mime_type {};
    // A collaborative file that is not locally readable is drawn from the picture the platform
    // keeps in its user.kavo.thumb attribute instead of from its content.
    bool collaborative = false;
    bool locally_readable = true;
    // Higher first; the view gives visible entries a higher priority.
    int priority = 0;
};

enum class ThumbStatus { Unknown, Pending, Ready, Failed };

struct ThumbServiceOptions {
    // The shared cache: $XDG_CACHE_HOME/thumbnails, holding the flavor folders and fail/.
    std::filesystem::path cache_dir;
    int workers = 2;
    // Where thumbnailers/*.thumbnailer and mime/ are read, most important first; empty: no
    // external thumbnailer runs.
    std::vector<std::filesystem::path> data_dirs;
    ThumbnailerLimits limits;
    // Names this program's folder below fail/, where the files it could not thumbnail are
    // recorded: the program's name and version, as other programs' failures are their own.
    std::string failure_folder = "kavo-files";
};

// Makes thumbnails on worker threads and keeps them in the desktop's shared thumbnail cache,
// where it also finds those other programs made. Every operation is thread-safe. A request whose
// key is pending, ready or failed before is not repeated, so a file that cannot be decoded costs
// one attempt and keeps its icon; a file that no program could thumbnail is recorded in the
// cache's fail/ folder and not tried again while it is unchanged.
class ThumbnailService {
public:
    // on_ready runs on a worker thread after each finished request, successful or not, and must
    // not wait for the service (block_until_idle waits for it to return). When the cache folder
    // cannot be made the service still works, without a disk cache. Create the service on a
    // thread that lives until the process ends (the UI thread).
    static std::unique_ptr<ThumbnailService> create(ThumbServiceOptions options, std::function<void()> on_ready = {});
    static std::unique_ptr<ThumbnailService> create(std::filesystem::path cache_dir, int workers = 2,
                                                    std::function<void()> on_ready = {});
    ~ThumbnailService();
    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;

    void request_file(const ThumbRequest& request);
    // The ready thumbnail, or null. Ready pictures are kept in a bounded least-recently-used set,
    // so one may turn Unknown again and be made anew (from the disk cache) on the next request.
    std::shared_ptr<const ThumbPicture> picture(const ThumbKey& key) const;
    ThumbStatus status(const ThumbKey& key) const;
    // Requests queued or in work.
    size_t pending() const;
    // Returns when nothing is queued or in work and every on_ready call has returned.
    void block_until_idle();
    // The listing changed: queued requests that no worker has started are dropped (and may be
    // requested again); those in work finish.
    void begin_generation();

private:
    struct Impl;
    explicit ThumbnailService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}

template<>
struct std::hash<kavo_services::ThumbKey> {
    size_t operator()(const kavo_services::ThumbKey& key) const noexcept { return key.hash(); }
};
