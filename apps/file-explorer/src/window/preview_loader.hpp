#pragma once

#include "kavo_services/thumbnails.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace files::app {

// What the quick preview shows of one file, made from the file alone on a worker thread.
struct PreviewContent {
    enum class Kind { Picture, Pdf, Text, Media, Folder, Other, Failed };
    Kind kind = Kind::Other;
    std::filesystem::path path;
    std::string mime_type;
    uint64_t size = 0;
    std::optional<int64_t> modified;  // Unix seconds
    // Picture and Pdf: the picture fitted to the side asked for, the original's pixels, and a
    // document's page (from 0) and page count.
    std::shared_ptr<const kavo_services::ThumbPicture> picture;
    int width = 0;
    int height = 0;
    int page = 0;
    int pages = 0;
    // Text: the start of the file as valid UTF-8, control characters shown as their pictures
    // rather than acted on; cut when the file goes on past what was read.
    std::string text;
    bool text_cut = false;
    // Failed: why, in the user's language.
    std::string error;
};

struct PreviewRequest {
    std::filesystem::path path;
    std::string mime_type;
    bool is_folder = false;
    // Pictures are decoded to fit a square of this side (device pixels).
    int side = 1024;
    int page = 0;
};

// No more of a text file is read than this: a screenful and far more, in one read.
inline constexpr size_t k_preview_text_bytes = 256 << 10;

// Reads what the preview shows; safe on any thread, bounded in time and memory by the file's
// kind. A file that is gone or cannot be read comes back as Failed with the reason.
PreviewContent load_preview(const PreviewRequest& request);

// The start of a text as the preview shows it: invalid UTF-8 replaced, C0 controls other than
// line feed and tab (and DEL) shown as their Unicode control pictures, so an escape sequence in
// a file is seen, not obeyed.
std::string visible_text(std::string_view bytes);

// Loads previews on a thread of its own, the newest request first: a request made while one is
// loading replaces any that waits, so arrowing through a folder loads only where it stops. The
// window never waits for a load; the result is taken when `on_ready` (called on the loader's
// thread) has woken it.
class PreviewLoader {
public:
    explicit PreviewLoader(std::function<void()> on_ready);
    ~PreviewLoader();
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // Returns the serial the result will carry.
    uint64_t request(PreviewRequest request);
    // The newest finished result, once.
    std::optional<std::pair<uint64_t, PreviewContent>> take();

private:
    void run(std::stop_token stop);

    std::function<void()> m_on_ready;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::optional<std::pair<uint64_t, PreviewRequest>> m_waiting;
    std::optional<std::pair<uint64_t, PreviewContent>> m_done;
    uint64_t m_serial = 0;
    std::jthread m_thread;
};

}
