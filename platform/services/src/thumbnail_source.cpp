/*
 * Decides where a thumbnail comes from and produces it. source_for chooses the platform's stored
 * attribute only for collaborative files that cannot be read locally; any other request is served
 * from the file's content. make_thumbnail either decodes the bounded attribute bytes or dispatches
 * on the request's category to the image, PDF or EPUB decoder, or to an installed thumbnailer
 * program. For a program, run_external looks up the thumbnailer by MIME type, refuses anything but
 * a regular file, runs the program, and accepts its output only if it starts with the PNG
 * signature. That output is then decoded at the same side.
 */
#include "thumbnail_source.hpp"

#include "thumbnail_epub.hpp"
#include "thumbnail_file.hpp"
#include "thumbnail_pdf.hpp"

#include "kavo_services/mime.hpp"

namespace kavo_services::thumbs {

namespace {

constexpr const char* k_thumb_attribute = "user.kavo.thumb";
// 1 << 20 bytes (1 MiB) caps the attribute read, so an oversized attribute is refused instead of
// loaded.
constexpr size_t k_max_attribute_bytes = 1 << 20;
// The eight-byte signature every PNG file starts with.
constexpr std::string_view k_png_signature = "\x89PNG\r\n\x1a\n";

Decoded run_external(const ThumbRequest& request, const ExternalThumbnailers* externals, int side)
{
    // A null table counts as having no thumbnailer, so this function never dereferences it.
    const Thumbnailer* thumbnailer = externals ? externals->find(request) : nullptr;
    if (!thumbnailer)
        return std::unexpected(std::string("no thumbnailer for this kind of file"));
    // A FIFO or a device named like a video would hold the program until its time is up.
    if (auto file = RegularFile::open(request.path); !file)
        return std::unexpected(file.error());
    // The URI goes to the program for its %u field code, next to the plain path for %i.
    auto bytes = run_thumbnailer(*thumbnailer, request.path, thumbnail_uri(request.path), side, externals->limits);
    if (!bytes)
        return std::unexpected(bytes.error().text);
    // Whatever the program wrote is outside data like the file it read: only a PNG is taken,
    // and it is decoded under the same bounds as any picture.
    if (!bytes->starts_with(k_png_signature))
        return std::unexpected(std::string("the thumbnailer's output is not a PNG"));
    return decode_image_bytes(*bytes, side);
}

}

const Thumbnailer* ExternalThumbnailers::find(const ThumbRequest& request) const
{
    // A MIME type given with the request always wins; the file name is consulted only when none is
    // given.
    if (!request.mime_type.empty())
        return table.find(request.mime_type, types);
    // The extension keeps its dot, so "report.pdf" gives ".pdf" and the lookup uses "pdf". A size
    // under 2 means no extension or a bare dot.
    std::string extension = request.path.extension().native();
    if (extension.size() < 2)
        return nullptr;
    return table.find(mime_type_for_extension(std::string_view(extension).substr(1)), types);
}

ThumbSource source_for(const ThumbRequest& request)
{
    return request.collaborative && !request.locally_readable ? ThumbSource::PlatformAttribute
                                                               : ThumbSource::Content;
}

Decoded make_thumbnail(const ThumbRequest& request, ThumbSource source, const ExternalThumbnailers* externals)
{
    const int side = flavor_side(request.flavor);
    // The attribute path ignores the category: whatever the platform stored is decoded as an image
    // at the flavor's side.
    if (source == ThumbSource::PlatformAttribute) {
        auto bytes = read_attribute(request.path, k_thumb_attribute, k_max_attribute_bytes);
        if (!bytes)
            return std::unexpected(bytes.error());
        return decode_image_bytes(*bytes, side);
    }
    switch (request.category) {
    case ThumbCategory::Image:
        return decode_image_file(request.path, side);
    case ThumbCategory::Pdf:
        return decode_pdf_first_page(request.path, side);
    case ThumbCategory::Epub:
        return decode_epub_cover(request.path, side);
    case ThumbCategory::External:
        return run_external(request, externals, side);
    // None falls out of the switch to the error below, as does any value not listed.
    case ThumbCategory::None:
        break;
    }
    return std::unexpected(std::string("no thumbnail for this kind of file"));
}

}
