/*
 * Measures and elides UTF-8 text with Qt font metrics looked up for each text style. Any string
 * that elision shortens is reported to one process-wide observer, which callers may install.
 */
#include "backend/gui_app.hpp"
#include "kavo_ui/text.hpp"

#include <QFontMetricsF>

namespace kavo_ui {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QFontMetricsF& metrics(const TextStyle& style) { return backend::metrics_for(style); }

}

float text_width(std::string_view text, const TextStyle& style)
{
    return float(metrics(style).horizontalAdvance(qstr(text)));
}

// Rounded up, so a metrics height of 15.2 gives a line height of 16.
float line_height(const TextStyle& style) { return float(std::ceil(metrics(style).height())); }

float text_ascent(const TextStyle& style) { return float(metrics(style).ascent()); }

namespace {
CutTextObserver& cut_text_observer()
{
    // A function-local static, so the observer exists on first use regardless of static
    // initialisation order; it starts empty, and report_cut_text does nothing until one is set.
    static CutTextObserver observer;
    return observer;
}
}

void set_cut_text_observer(CutTextObserver observer) { cut_text_observer() = std::move(observer); }

void report_cut_text(std::string_view text)
{
    if (cut_text_observer())
        cut_text_observer()(text);
}

std::string elide_text(std::string_view text, const TextStyle& style, float max_width, Elide mode)
{
    if (mode == Elide::None)
        return std::string(text);
    QString q = qstr(text);
    const auto& m = metrics(style);
    // Text that already fits is returned unchanged and is not reported; only text wider than
    // max_width reaches the observer.
    if (m.horizontalAdvance(q) <= max_width)
        return std::string(text);
    report_cut_text(text);
    // A negative max_width is passed to Qt as 0.
    return m.elidedText(q, mode == Elide::Middle ? Qt::ElideMiddle : Qt::ElideRight, std::max(0.0f, max_width)).toStdString();
}

}
