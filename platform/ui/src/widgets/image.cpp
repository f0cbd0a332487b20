/*
 * Builds an immutable image from ARGB32 pixels. It returns a default Image with no data when
 * either dimension is not positive or the pixel count is not width × height; otherwise copies of
 * the image share the same const buffer.
 */
#include "kavo_ui/image.hpp"

namespace kavo_ui {

Image Image::from_argb32(int width, int height, std::vector<uint32_t> pixels)
{
    Image image;
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return image;
    image.m_data = std::make_shared<const Data>(Data{width, height, std::move(pixels)});
    return image;
}

}
