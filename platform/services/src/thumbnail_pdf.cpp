/*
 * Renders one page of a PDF into a thumbnail image using the poppler C++ library. decode_pdf_page
 * first opens the path as a regular file, then takes a process-wide mutex and, on its first call
 * only, silences poppler's debug messages. It then calls render_page with the descriptor's proc
 * path. render_page checks that the document opens, is unlocked and has the page, and that the
 * page size is sane. It renders the page at a resolution that makes its longest side about `side`
 * pixels, copies the pixels into a QImage and fits it to the square. Exceptions poppler throws
 * come back as error strings.
 */
#include "thumbnail_pdf.hpp"

#include "thumbnail_file.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace kavo_services::thumbs {

namespace {

// 200 inches, the largest page a PDF may declare; anything larger is a broken or hostile file.
constexpr double k_max_page_points = 14400.0;

// Poppler keeps process-wide state (fonts, the error callback) that it does not guard for
// concurrent documents in every version, so one document is rendered at a time.
std::mutex& poppler_mutex()
{
    // A function-local static is built on first use and shared by every caller of decode_pdf_page.
    static std::mutex mutex;
    return mutex;
}

// Installed once as poppler's debug and error sink, so its messages are dropped.
void ignore_message(const std::string&, void*) {}

QImage to_qimage(const poppler::image& rendered)
{
    // Both this format and the renderer's format_argb32 use four bytes per pixel, so rows copy
    // directly.
    QImage image(rendered.width(), rendered.height(), QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // bytes_per_row may exceed width*4, so each row is copied separately and only its pixel bytes
    // are taken; a width of 200 copies 800 bytes per row.
    const size_t row_bytes = static_cast<size_t>(rendered.width()) * 4;
    for (int y = 0; y < rendered.height(); ++y)
        std::memcpy(image.scanLine(y), rendered.const_data() + static_cast<ptrdiff_t>(y) * rendered.bytes_per_row(),
                    row_bytes);
    return image;
}

Decoded render_page(const std::string& file_name, int index, int side, int* page_count)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file_name));
    if (!document || document->is_locked() || document->pages() < 1)
        return std::unexpected(std::string("not a readable PDF"));
    // The count is reported before the index is checked, so a caller asking for a page past the
    // end still learns how many pages exist.
    if (page_count)
        *page_count = document->pages();
    if (index < 0 || index >= document->pages())
        return std::unexpected(std::string("no such page"));
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page)
        return std::unexpected(std::string("the page cannot be read"));
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    const double longest = std::max(box.width(), box.height());
    // Written as a negation so that NaN sizes are rejected too.
    if (!(box.width() > 0 && box.height() > 0 && longest <= k_max_page_points))
        return std::unexpected(std::string("page size out of range"));
    // PDF points are 1/72 inch, so this dpi makes the longest side about `side` pixels: an A4 page
    // of 595x842 points at side 256 gives about 21.9 dpi and an image of about 181x256.
    const double dpi = 72.0 * side / longest;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    const poppler::image rendered = renderer.render_page(page.get(), dpi, dpi);
    if (!rendered.is_valid() || rendered.width() < 1 || rendered.height() < 1)
        return std::unexpected(std::string("page did not render"));
    QImage image = to_qimage(rendered);
    if (image.isNull())
        return std::unexpected(std::string("page did not render"));
    return fit_thumb(image, side);
}

}

Decoded decode_pdf_first_page(const std::filesystem::path& path, int side)
{
    // Page 0 with no page count wanted.
    return decode_pdf_page(path, 0, side, nullptr);
}

Decoded decode_pdf_page(const std::filesystem::path& path, int index, int side, int* page_count)
{
    auto file = RegularFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    // The lock covers loading as well as rendering, so poppler handles one document at a time.
    std::lock_guard lock(poppler_mutex());
    // Runs once, under the lock, before any document is loaded.
    static const bool quiet = [] {
        poppler::set_debug_error_function(ignore_message, nullptr);
        return true;
    }();
    (void)quiet;
    // Any std::exception poppler throws becomes an error string prefixed with "PDF: ".
    try {
        // Poppler opens files by name; the descriptor's own name keeps it on the file checked.
        return render_page(file->proc_path(), index, side, page_count);
    } catch (const std::exception& e) {
        return std::unexpected(std::string("PDF: ") + e.what());
    }
}

}
