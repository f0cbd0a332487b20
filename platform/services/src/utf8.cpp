#include "kavo_services/utf8.hpp"
#include "kavo_services/utf8_edit.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kavo_services {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid.
size_t valid_sequence_length(std::string_view s, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    size_t n = s.size() - i;
    auto cont = [&](size_t k) { return k < n && (byte(i + k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        uint8_t b1 = byte(i + 1);
        if (b0 == 0xE0 && b1 < 0xA0)
            return 0;  // overlong
        if (b0 == 0xED && b1 > 0x9F)
            return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        uint8_t b1 = byte(i + 1);
        if (b0 == 0xF0 && b1 < 0x90)
            return 0;
        if (b0 == 0xF4 && b1 > 0x8F)
            return 0;
        return 4;
    }
    return 0;
}

// How many bytes an invalid sequence at s[i] spans: a lead byte and the continuation bytes that
// could belong to it, so "\xE2\x82" becomes one U+FFFD like other decoders do.
size_t invalid_sequence_length(std::string_view s, size_t i)
{
    auto b0 = static_cast<uint8_t>(s[i]);
    size_t expected = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 1;
    size_t k = 1;
    while (k < expected && i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80)
        ++k;
    return k;
}

}

bool is_valid_utf8(std::string_view bytes)
{
    constexpr uint64_t high_bits = 0x8080808080808080;
    for (size_t i = 0; i < bytes.size();) {
        // Names and most texts are mostly ASCII: eight bytes are checked at once.
        uint64_t word;
        if (i + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & high_bits) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = valid_sequence_length(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t i = 0; i < bytes.size();) {
        size_t n = valid_sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += invalid_sequence_length(bytes, i);
        }
    }
    return out;
}

std::string apply_text_edit(std::string_view bytes, std::string_view edited_text)
{
    // Each character of the shown text, with the bytes it stands for.
    struct Piece {
        size_t raw_begin, raw_end;
        std::string_view text;
    };
    static constexpr std::string_view k_replacement = "\xEF\xBF\xBD";
    std::vector<Piece> pieces;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = valid_sequence_length(bytes, i);
        if (n > 0) {
            pieces.push_back({i, i + n, bytes.substr(i, n)});
            i += n;
        } else {
            size_t m = invalid_sequence_length(bytes, i);
            pieces.push_back({i, i + m, k_replacement});
            i += m;
        }
    }
    size_t head = 0, text_head = 0;
    while (head < pieces.size() && edited_text.substr(text_head).starts_with(pieces[head].text))
        text_head += pieces[head++].text.size();
    size_t tail = pieces.size(), text_tail = edited_text.size();
    while (tail > head && text_tail - text_head >= pieces[tail - 1].text.size()
           && edited_text.substr(0, text_tail).ends_with(pieces[tail - 1].text))
        text_tail -= pieces[--tail].text.size();
    std::string out(bytes.substr(0, head > 0 ? pieces[head - 1].raw_end : 0));
    out.append(edited_text.substr(text_head, text_tail - text_head));
    if (tail < pieces.size())
        out.append(bytes.substr(pieces[tail].raw_begin));
    return out;
}

std::string_view utf8_prefix(std::string_view text, size_t max_characters)
{
    size_t end = 0;
    for (size_t count = 0; end < text.size() && count < max_characters; ++count) {
        size_t n = valid_sequence_length(text, end);
        end += n > 0 ? n : invalid_sequence_length(text, end);
    }
    return text.substr(0, end);
}

}
