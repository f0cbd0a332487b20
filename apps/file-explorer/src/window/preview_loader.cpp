/*
 * Loads what a quick preview shows of one file, on a worker thread. load_preview finds the type
 * from the request or the extension and picks a kind. It then fills in a picture, a PDF page or
 * the start of a text, and turns any error into a Failed result. PreviewLoader keeps one waiting
 * request and one finished result under a mutex: request replaces the waiting one and wakes the
 * thread, run loads outside the lock, and take hands the result over once.
 */
#include "window/preview_loader.hpp"

#include "kavo_services/desktop_context.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/mime.hpp"
#include "kavo_services/mime_hierarchy.hpp"
#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::app {

namespace {

using Kind = PreviewContent::Kind;

// Read once, by the first preview that needs it; the data does not change while we run.
const kavo_services::MimeHierarchy& mime_types()
{
    // A function-local static is built once, even when threads race to reach it first.
    static const kavo_services::MimeHierarchy types
        = kavo_services::MimeHierarchy::load(kavo_services::DesktopContext::from_environment().all_data_dirs());
    return types;
}

bool is_text_type(const std::string& type)
{
    if (type.starts_with("text/"))
        return true;
    // A type counts as text when text/plain is among itself and its ancestors, so a subtype of
    // text/plain is shown as text.
    auto kinds = mime_types().self_and_ancestors(type);
    return std::find(kinds.begin(), kinds.end(), "text/plain") != kinds.end();
}

std::string type_of(const PreviewRequest& request)
{
    if (!request.mime_type.empty())
        return request.mime_type;
    std::string extension = request.path.extension().native();
    // The extension needs a dot and at least one character after it; substr(1) then drops the dot.
    if (extension.size() < 2)
        return std::string(kavo_services::k_octet_stream);
    return kavo_services::mime_type_for_extension(std::string_view(extension).substr(1));
}

Kind kind_of(const PreviewRequest& request, const std::string& type)
{
    if (request.is_folder)
        return Kind::Folder;
    // The path's category decides pictures and PDFs first; the MIME type decides media and text
    // only when the category is neither.
    switch (kavo_services::category_for_path(request.path)) {
    case kavo_services::ThumbCategory::Image: return Kind::Picture;
    case kavo_services::ThumbCategory::Pdf: return Kind::Pdf;
    default: break;
    }
    if (type.starts_with("video/") || type.starts_with("audio/"))
        return Kind::Media;
    if (is_text_type(type))
        return Kind::Text;
    return Kind::Other;
}

PreviewContent failed(PreviewContent content, std::string why)
{
    // Path, type, size and time are kept, so the preview can still show them beside the reason.
    content.kind = Kind::Failed;
    content.picture.reset();
    content.text.clear();
    content.error = std::move(why);
    return content;
}

// The first bytes of a regular file; a FIFO or device named like a text never blocks the loader.
std::expected<std::string, std::string> read_start(const std::filesystem::path& path, size_t limit)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    kavo_services::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return std::unexpected(kavo_services::system_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(std::string("not a regular file"));
    std::string bytes(std::min<size_t>(limit, static_cast<size_t>(st.st_size)), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(kavo_services::system_error_text(errno));
        // A file that shrank since fstat ends early, and the string is cut to what was read.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// A file of no known text type still reads as text when its start is UTF-8 without NUL bytes.
bool looks_like_text(const std::filesystem::path& path)
{
    auto start = read_start(path, 4096);
    if (!start || start->empty() || start->find('\0') != std::string::npos)
        return false;
    // A cut may split the last character.
    std::string_view bytes(*start);
    // It checks with 0 to 3 bytes trimmed, since a UTF-8 character is at most 4 bytes long.
    for (int trim = 0; trim < 4 && !bytes.empty(); ++trim) {
        if (kavo_services::is_valid_utf8(bytes))
            return true;
        bytes.remove_suffix(1);
    }
    return false;
}

void append_utf8(std::string& out, char32_t c)
{
    // This is the three-byte UTF-8 form, right for code points U+0800 to U+FFFF, which covers the
    // control pictures passed here.
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
}

}

std::string visible_text(std::string_view bytes)
{
    const std::string valid = kavo_services::lossy_utf8(bytes);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        // After lossy_utf8, bytes of 0x80 and up belong to valid sequences and are kept. Example:
        // ESC (0x1b) becomes U+241B and carriage return becomes U+240D.
        if (byte == '\n' || byte == '\t' || byte >= 0x80 || (byte >= 0x20 && byte != 0x7f))
            out.push_back(c);
        else if (byte == 0x7f)
            append_utf8(out, U'\u2421');
        else
            append_utf8(out, U'\u2400' + byte);
    }
    return out;
}

PreviewContent load_preview(const PreviewRequest& request)
{
    PreviewContent content;
    content.path = request.path;
    content.mime_type = type_of(request);
    struct stat st {};
    // stat follows a link, so a link previews its target, and a broken link fails here.
    if (::stat(request.path.c_str(), &st) != 0)
        return failed(std::move(content), kavo_services::system_error_text(errno));
    content.size = static_cast<uint64_t>(st.st_size);
    content.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    content.kind = kind_of(request, content.mime_type);
    if (content.kind == Kind::Other && S_ISREG(st.st_mode) && looks_like_text(request.path))
        content.kind = Kind::Text;

    switch (content.kind) {
    case Kind::Picture: {
        auto picture = kavo_services::preview_picture(request.path, request.side);
        if (!picture)
            return failed(std::move(content), picture.error());
        content.width = picture->source_width;
        content.height = picture->source_height;
        content.picture = std::make_shared<const kavo_services::ThumbPicture>(std::move(picture->picture));
        break;
    }
    case Kind::Pdf: {
        auto page = kavo_services::preview_pdf_page(request.path, request.page, request.side);
        if (!page)
            return failed(std::move(content), page.error());
        content.page = request.page;
        content.pages = page->pages;
        content.width = page->source_width;
        content.height = page->source_height;
        content.picture = std::make_shared<const kavo_services::ThumbPicture>(std::move(page->picture));
        break;
    }
    case Kind::Text: {
        auto bytes = read_start(request.path, k_preview_text_bytes);
        if (!bytes)
            return failed(std::move(content), bytes.error());
        // Example: a 300 KiB file has 256 KiB read and text_cut set.
        content.text_cut = content.size > bytes->size();
        content.text = visible_text(*bytes);
        break;
    }
    case Kind::Media:
    case Kind::Folder:
    case Kind::Other:
    case Kind::Failed:
        break;
    }
    return content;
}

// m_thread is declared last, so the thread starts only after the callback, the mutex and the slots
// it uses exist.
PreviewLoader::PreviewLoader(std::function<void()> on_ready)
    : m_on_ready(std::move(on_ready)), m_thread([this](std::stop_token stop) { run(stop); })
{
}

PreviewLoader::~PreviewLoader()
{
    // The stop request wakes the wait in run. The jthread member is destroyed first, as the last
    // declared, and joins before the mutex and slots go.
    m_thread.request_stop();
    m_wake.notify_all();
}

uint64_t PreviewLoader::request(PreviewRequest request)
{
    uint64_t serial;
    {
        std::lock_guard lock(m_mutex);
        serial = ++m_serial;
        // emplace replaces any request still waiting, which is then never loaded; serials keep
        // rising, so the caller can tell a result for an older request.
        m_waiting.emplace(serial, std::move(request));
    }
    m_wake.notify_all();
    return serial;
}

std::optional<std::pair<uint64_t, PreviewContent>> PreviewLoader::take()
{
    std::lock_guard lock(m_mutex);
    // Moving the result out and then resetting leaves the slot empty, so each result is taken
    // once.
    auto done = std::move(m_done);
    m_done.reset();
    return done;
}

void PreviewLoader::run(std::stop_token stop)
{
    while (true) {
        std::pair<uint64_t, PreviewRequest> job;
        {
            std::unique_lock lock(m_mutex);
            // The wait returns false when stop is requested with nothing waiting, which ends the
            // thread.
            if (!m_wake.wait(lock, stop, [&] { return m_waiting.has_value(); }))
                return;
            job = std::move(*m_waiting);
            m_waiting.reset();
        }
        // The file is loaded without the lock, so request and take never wait on a slow file.
        PreviewContent content = load_preview(job.second);
        {
            std::lock_guard lock(m_mutex);
            // A newer request waits: this result would only flash by.
            if (m_waiting)
                continue;
            // A result not yet taken is replaced by this newer one.
            m_done.emplace(job.first, std::move(content));
        }
        // The callback is called after the lock is released.
        if (m_on_ready)
            m_on_ready();
    }
}

}
