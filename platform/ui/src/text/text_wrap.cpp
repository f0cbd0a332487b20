#include "kavo_ui/text.hpp"

#include "text/text_boundaries.hpp"

#include <algorithm>

namespace kavo_ui {

namespace {

bool soft_break_after(char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; }

// The end of the longest run of whole characters from `start` that fits, preferring to end
// after a soft break; `start` itself when not even one character fits.
size_t line_end(std::string_view text, size_t start, const std::vector<size_t>& boundaries, const TextStyle& style, float max_width)
{
    auto first = std::upper_bound(boundaries.begin(), boundaries.end(), start);
    // Widths grow with the end, so the last fitting boundary is found by bisection.
    auto fits_end = std::partition_point(first, boundaries.end(), [&](size_t end) {
        return text_width(text.substr(start, end - start), style) <= max_width;
    });
    if (fits_end == first)
        return start;
    size_t end = *(fits_end - 1);
    if (end == text.size())
        return end;
    // A space right after what fits is where the line breaks; it is not drawn, so it need not fit.
    if (text[end] == ' ')
        return end + 1;
    for (size_t i = end; i > start; --i)
        if (soft_break_after(text[i - 1]))
            return i;
    return end;
}

}

std::vector<std::string> wrap_text(std::string_view text, const TextStyle& style, float max_width, size_t max_lines)
{
    std::vector<std::string> lines;
    if (max_lines == 0)
        return lines;
    if (text_width(text, style) <= max_width)
        return {std::string(text)};
    auto boundaries = text_boundaries::graphemes(text);
    size_t start = 0;
    while (lines.size() + 1 < max_lines && start < text.size()) {
        size_t end = line_end(text, start, boundaries, style, max_width);
        // A single character wider than the line still takes one, so that the text advances.
        if (end == start)
            end = text_boundaries::next_grapheme(text, start);
        // The space a line breaks at is not drawn: the line stays centred on its text.
        std::string_view line = text.substr(start, end - start);
        while (line.size() > 1 && line.back() == ' ')
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end;
    }
    if (start < text.size())
        lines.push_back(elide_text(text.substr(start), style, max_width, Elide::End));
    return lines;
}

}
