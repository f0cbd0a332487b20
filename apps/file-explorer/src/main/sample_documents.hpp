#pragma once

#include "kavo_services/image_encode.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace files::launch {

// The style of the sample book's cover; 0 to 4 are the styles of the demo pictures.
inline constexpr int k_cover_style = 5;

// An opaque gradient computed from the style number (each with its own colours and light), so
// that pictures of different styles look different at any size.
kavo_services::RgbImage demo_picture(int style, int width, int height);
// The picture encoded in the format the file name's extension names: ".jpg" and ".jpeg" as JPEG,
// anything else as PNG.
std::expected<std::string, std::string> demo_picture_file(int style, int width, int height, std::string_view file_name);

struct SamplePdf {
    std::string bytes;
    // The byte offset of each object, object 1 first, and of the cross-reference table.
    std::vector<size_t> object_offsets;
    size_t xref_offset = 0;
};

// A one-page document of 300 × 400 points: a blue band with the title, a line of text and three
// grey bars, with a cross-reference table that a reader can seek by.
SamplePdf sample_pdf(std::string_view title);

struct ZipMember {
    std::string name;
    std::string bytes;
    // Stored uncompressed instead of deflated.
    bool stored = false;
};

// A ZIP archive of the members in this order, each with its sizes and checksum in its own header
// and no extra field.
std::expected<std::string, std::string> zip_archive(const std::vector<ZipMember>& members);

// A book of one chapter with a generated cover picture: "mimetype" first and stored, the
// container, the package document (title, cover, spine), the chapter and the cover.
std::expected<std::string, std::string> sample_epub(std::string_view title);

}
