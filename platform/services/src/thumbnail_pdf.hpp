#pragma once

#include "thumbnail_image.hpp"

namespace kavo_services::thumbs {

// The first page, rendered on white to fit the thumbnail square.
Decoded decode_pdf_first_page(const std::filesystem::path& path, int side = 256);
// The page at `index` (from 0), and the document's page count when page_count is given.
Decoded decode_pdf_page(const std::filesystem::path& path, int index, int side, int* page_count);

}
