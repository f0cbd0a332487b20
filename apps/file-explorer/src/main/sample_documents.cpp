#include "main/sample_documents.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace files::launch {

namespace {

struct Rgb {
    double r, g, b;
};

struct PictureStyle {
    Rgb from, to;
    // The gradient's direction (a unit-free vector over the picture) and where its light sits.
    double dx, dy;
    double light_x, light_y;
    // How much of the light each channel takes.
    Rgb tint = {1.0, 1.0, 0.8};
};

constexpr PictureStyle k_styles[] = {
    {{255, 183, 94}, {178, 52, 104}, 0.0, 1.0, 0.7, 0.62},   // warm evening sky, sun low on the right
    {{74, 144, 200}, {16, 46, 88}, 0.3, 1.0, 0.25, 0.3},     // sea blue
    {{142, 196, 104}, {24, 72, 48}, -0.4, 1.0, 0.5, 0.2},    // green, light through the canopy
    {{252, 178, 204}, {128, 72, 172}, 1.0, 0.6, 0.3, 0.7},   // pink to violet
    {{232, 214, 184}, {96, 78, 70}, 1.0, -0.3, 0.8, 0.25},   // warm studio greys
    {{44, 58, 104}, {12, 16, 36}, 0.0, 1.0, 0.5, 0.45, {1.6, 1.1, 0.3}},  // a night blue cover, a lantern in it
};

uint8_t channel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Escapes the characters a PDF literal string treats specially.
std::string pdf_text(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string xml_text(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void put16(std::string& out, uint16_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

// Deflate without a zlib header, as ZIP members hold it.
std::expected<std::string, std::string> deflate_raw(std::string_view bytes)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(std::string("could not start deflate"));
    std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::unexpected(std::string("deflate failed"));
    return out;
}

}

kavo_services::RgbImage demo_picture(int style, int width, int height)
{
    const PictureStyle& s = k_styles[size_t(std::clamp(style, 0, k_cover_style))];
    kavo_services::RgbImage image{width, height, {}};
    image.rgb.reserve(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3);
    const double length = std::abs(s.dx) + std::abs(s.dy);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double u = width > 1 ? double(x) / (width - 1) : 0.5;
            double v = height > 1 ? double(y) / (height - 1) : 0.5;
            double t = ((s.dx >= 0 ? u : 1 - u) * std::abs(s.dx) + (s.dy >= 0 ? v : 1 - v) * std::abs(s.dy)) / length;
            double du = (u - s.light_x) * width / std::max(width, height);
            double dv = (v - s.light_y) * height / std::max(width, height);
            double light = std::exp(-(du * du + dv * dv) * 18.0) * 70.0;
            image.rgb.push_back(channel(s.from.r + (s.to.r - s.from.r) * t + light * s.tint.r));
            image.rgb.push_back(channel(s.from.g + (s.to.g - s.from.g) * t + light * s.tint.g));
            image.rgb.push_back(channel(s.from.b + (s.to.b - s.from.b) * t + light * s.tint.b));
        }
    }
    return image;
}

std::expected<std::string, std::string> demo_picture_file(int style, int width, int height, std::string_view file_name)
{
    auto image = demo_picture(style, width, height);
    std::string lower(file_name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    if (lower.ends_with(".jpg") || lower.ends_with(".jpeg"))
        return kavo_services::encode_jpeg(image);
    return kavo_services::encode_png(image);
}

SamplePdf sample_pdf(std::string_view title)
{
    std::string stream = "0.97 0.98 0.99 rg\n0 0 300 400 re f\n"
                         "0.24 0.48 0.92 rg\n0 340 300 60 re f\n"
                         "BT\n/F1 22 Tf\n1 1 1 rg\n20 356 Td\n(" + pdf_text(title) + ") Tj\nET\n"
                         "BT\n/F1 11 Tf\n0.42 0.45 0.5 rg\n20 314 Td\n(A sample document page) Tj\nET\n"
                         "0.86 0.88 0.91 rg\n20 292 210 8 re f\n20 276 240 8 re f\n20 260 220 8 re f\n";
    const std::string bodies[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]/Resources<</Font<</F1 5 0 R>>>>/Contents 4 0 R>>",
        "<</Length " + std::to_string(stream.size()) + ">>\nstream\n" + stream + "endstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
    };
    SamplePdf pdf;
    pdf.bytes = "%PDF-1.4\n";
    int number = 1;
    for (const auto& body : bodies) {
        pdf.object_offsets.push_back(pdf.bytes.size());
        pdf.bytes += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    pdf.xref_offset = pdf.bytes.size();
    pdf.bytes += "xref\n0 " + std::to_string(pdf.object_offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : pdf.object_offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf.bytes += line;
    }
    pdf.bytes += "trailer\n<</Size " + std::to_string(pdf.object_offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n"
               + std::to_string(pdf.xref_offset) + "\n%%EOF\n";
    return pdf;
}

std::expected<std::string, std::string> zip_archive(const std::vector<ZipMember>& members)
{
    // Written here rather than through a general archive writer: a book's "mimetype" member must
    // have no extra field and its sizes in its own header, which such writers do not promise.
    constexpr uint16_t k_dos_time = 0;
    constexpr uint16_t k_dos_date = (2026 - 1980) << 9 | 1 << 5 | 1;  // 1 January 2026
    std::string out, central;
    uint16_t count = 0;
    for (const auto& member : members) {
        if (member.name.size() > 0xffff || member.bytes.size() > 0xffffffffu || out.size() > 0xffffffffu || count == 0xffff)
            return std::unexpected("ZIP member too large: " + member.name);
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(member.bytes.data()), uInt(member.bytes.size())));
        std::string payload = member.bytes;
        if (!member.stored) {
            auto deflated = deflate_raw(member.bytes);
            if (!deflated)
                return std::unexpected(deflated.error());
            payload = std::move(*deflated);
        }
        const uint16_t method = member.stored ? 0 : 8;
        const uint32_t offset = uint32_t(out.size());
        // Local header, then the data.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put16(out, k_dos_time);
        put16(out, k_dos_date);
        put32(out, crc);
        put32(out, uint32_t(payload.size()));
        put32(out, uint32_t(member.bytes.size()));
        put16(out, uint16_t(member.name.size()));
        put16(out, 0);
        out += member.name;
        out += payload;
        // Its entry in the central directory.
        put32(central, 0x02014b50);
        put16(central, 3 << 8 | 20);  // made on Unix, so the permissions below count
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put16(central, k_dos_time);
        put16(central, k_dos_date);
        put32(central, crc);
        put32(central, uint32_t(payload.size()));
        put32(central, uint32_t(member.bytes.size()));
        put16(central, uint16_t(member.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, uint32_t(0100644) << 16);
        put32(central, offset);
        central += member.name;
        ++count;
    }
    if (out.size() + central.size() > 0xffffffffu)
        return std::unexpected(std::string("ZIP archive too large"));
    const uint32_t central_offset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, uint32_t(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

std::expected<std::string, std::string> sample_epub(std::string_view title)
{
    auto cover = demo_picture_file(k_cover_style, 300, 400, "cover.png");
    if (!cover)
        return std::unexpected(cover.error());
    std::string container = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                            "  <rootfiles>\n"
                            "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
                            "  </rootfiles>\n"
                            "</container>\n";
    std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\">\n"
                          "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                          "    <dc:identifier id=\"book-id\">urn:uuid:5b0c3c52-8e0d-4d7a-9a51-3f1f6c2d9e10</dc:identifier>\n"
                          "    <dc:title>" + xml_text(title) + "</dc:title>\n"
                          "    <dc:language>en</dc:language>\n"
                          "    <meta name=\"cover\" content=\"cover\"/>\n"
                          "  </metadata>\n"
                          "  <manifest>\n"
                          "    <item id=\"cover\" href=\"cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>\n"
                          "    <item id=\"c1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                          "  </manifest>\n"
                          "  <spine>\n"
                          "    <itemref idref=\"c1\"/>\n"
                          "  </spine>\n"
                          "</package>\n";
    return zip_archive({
        {"mimetype", "application/epub+zip", true},
        {"META-INF/container.xml", container},
        {"OEBPS/content.opf", package},
        {"OEBPS/ch1.xhtml", "<html><body><p>Chapter one.</p></body></html>"},
        {"OEBPS/cover.png", *cover, true},
    });
}

}
