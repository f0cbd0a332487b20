#include "service_channel/wire_encoding.hpp"

#include "kavo_services/utf8.hpp"

namespace files::service_channel {

void Encoder::varint(uint64_t value)
{
    while (value >= 0x80) {
        m_out.push_back(uint8_t(value) | 0x80);
        value >>= 7;
    }
    m_out.push_back(uint8_t(value));
}

void Encoder::text(const std::string& value)
{
    if (!kavo_services::is_valid_utf8(value))
        fail("a text is not valid UTF-8");
    varint(value.size());
    raw({reinterpret_cast<const uint8_t*>(value.data()), value.size()});
}

void Encoder::fail(std::string description)
{
    if (!m_failure)
        m_failure = std::move(description);
}

std::expected<uint8_t, std::string> Decoder::byte()
{
    if (remaining() == 0)
        return std::unexpected("the value ends early");
    return m_input[m_used++];
}

std::expected<uint64_t, std::string> Decoder::varint(int max_bytes, uint64_t max_value)
{
    uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
        auto b = byte();
        if (!b)
            return std::unexpected(b.error());
        uint64_t group = *b & 0x7f;
        // The tenth byte holds the 64th bit only.
        if (i == 9 && group > 1)
            return std::unexpected("a varint overflows 64 bits");
        value |= group << (7 * i);
        if ((*b & 0x80) == 0) {
            if (value > max_value)
                return std::unexpected("varint value " + std::to_string(value) + " is out of range");
            return value;
        }
    }
    return std::unexpected("a varint is longer than " + std::to_string(max_bytes) + " bytes");
}

std::expected<size_t, std::string> Decoder::length()
{
    auto n = varint(10, std::numeric_limits<uint64_t>::max());
    if (!n)
        return std::unexpected(n.error());
    if (*n > remaining())
        return std::unexpected("a length of " + std::to_string(*n) + " runs past the end of the value");
    return size_t(*n);
}

std::expected<std::span<const uint8_t>, std::string> Decoder::take(size_t count)
{
    if (count > remaining())
        return std::unexpected("the value ends early");
    auto bytes = m_input.subspan(m_used, count);
    m_used += count;
    return bytes;
}

Decoded Decoder::text(std::string& out)
{
    auto n = length();
    if (!n)
        return std::unexpected(n.error());
    auto bytes = take(*n);
    if (!bytes)
        return std::unexpected(bytes.error());
    std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!kavo_services::is_valid_utf8(view))
        return std::unexpected("a text is not valid UTF-8");
    out.assign(view);
    return {};
}

std::string trailing_bytes_description(size_t count)
{
    return std::to_string(count) + " trailing bytes after value";
}

}
