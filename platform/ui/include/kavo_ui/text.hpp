#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo_ui {

enum class FontWeight { Regular, Medium, Semibold, Bold };

// UI text is set in Inter; fontconfig supplies glyphs Inter lacks. Mono is for a file's text
// shown as it is, where columns must line up: DejaVu Sans Mono, else the system's monospace.
enum class FontFamily { Ui, Mono };

struct TextStyle {
    float size = 13;  // logical pixels
    FontWeight weight = FontWeight::Regular;
    FontFamily family = FontFamily::Ui;
    bool operator==(const TextStyle&) const = default;
};

enum class Elide { None, End, Middle };

// Text measurement, on the UI thread. Widths and heights are in logical pixels.
float text_width(std::string_view text, const TextStyle& style);
float line_height(const TextStyle& style);
float text_ascent(const TextStyle& style);
// Tests of texts too long for their place: the observer hears of every text cut with "…" to fit,
// as it is drawn or elided (UI thread). None by default.
using CutTextObserver = std::function<void(std::string_view text)>;
void set_cut_text_observer(CutTextObserver observer);
void report_cut_text(std::string_view text);

// The text cut to fit max_width with "…" at the given place; the text itself when it fits.
std::string elide_text(std::string_view text, const TextStyle& style, float max_width, Elide mode = Elide::End);
// The text on at most max_lines lines of max_width: each line ends after the last space, "-",
// "_" or "." that fits (else after the last character that fits), and the last line is cut
// with "…" at its end. One line for text that fits; never an empty line between two others.
std::vector<std::string> wrap_text(std::string_view text, const TextStyle& style, float max_width, size_t max_lines);

}
