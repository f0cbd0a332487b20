#include "kavo_services/thumbnails.hpp"

#include "thumbnail_image.hpp"
#include "thumbnail_pdf.hpp"

#include <algorithm>

namespace kavo_services {

namespace {

// A 60-megapixel camera JPEG decodes at a quarter of its side to fill a large screen; the
// budget covers that with room, and refuses pictures whose decode would not fit in memory.
constexpr uint64_t k_preview_budget = 256ull << 20;

int clamp_side(int side) { return std::clamp(side, 16, k_preview_max_side); }

}

std::expected<PreviewPicture, std::string> preview_picture(const std::filesystem::path& path, int side)
{
    QSize source;
    auto decoded = thumbs::decode_image_file(path, clamp_side(side), k_preview_budget, &source);
    if (!decoded)
        return std::unexpected(decoded.error());
    // The size is read in stored orientation; a camera's quarter turn shows it the other way.
    if ((decoded->width() > decoded->height()) != (source.width() > source.height()))
        source.transpose();
    return PreviewPicture {thumbs::to_picture(*decoded), source.width(), source.height(), 0};
}

std::expected<PreviewPicture, std::string> preview_pdf_page(const std::filesystem::path& path, int page, int side)
{
    int pages = 0;
    auto decoded = thumbs::decode_pdf_page(path, page, clamp_side(side), &pages);
    if (!decoded)
        return std::unexpected(decoded.error());
    return PreviewPicture {thumbs::to_picture(*decoded), decoded->width(), decoded->height(), pages};
}

}
