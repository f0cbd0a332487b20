#include "kavo_services/image_encode.hpp"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace kavo_services {

namespace {

std::expected<void, std::string> check(const RgbImage& image)
{
    if (image.width <= 0 || image.height <= 0)
        return std::unexpected(std::string("the picture is empty"));
    if (image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
        return std::unexpected(std::string("the pixels do not match the picture's size"));
    return {};
}

void append_png(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush_png(png_structp) { }

// libpng reports errors by jumping back to the setjmp in encode_png.
void png_failed(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) { }

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::string text;
};

void jpeg_failed(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    error->text = message;
    std::longjmp(error->jump, 1);
}

}

std::expected<std::string, std::string> encode_png(const RgbImage& image)
{
    if (auto valid = check(image); !valid)
        return std::unexpected(valid.error());
    std::string out;
    std::string failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
    if (!png)
        return std::unexpected(std::string("could not start the PNG encoder"));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(std::string("could not start the PNG encoder"));
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected("PNG encoding failed: " + failure);
    }
    png_set_write_fn(png, &out, append_png, flush_png);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.rgb.data() + size_t(y) * size_t(image.width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::expected<std::string, std::string> encode_jpeg(const RgbImage& image, int quality)
{
    if (auto valid = check(image); !valid)
        return std::unexpected(valid.error());
    jpeg_compress_struct info {};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_failed;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::unexpected("JPEG encoding failed: " + error.text);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + size_t(info.next_scanline) * size_t(image.width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}
