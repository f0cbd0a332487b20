/*
 * Lays out and drives a column of a header widget over a body widget, with a status bubble laid
 * out over the body's area. Drawing, events, accessibility and child visits go to the header
 * first, then the body. The bubble is painted only in the overlay pass.
 */
#include "window/content_column.hpp"

namespace files::app {

using namespace kavo_ui;

namespace {
constexpr float k_header_height = 48;
}

ContentColumn::ContentColumn(Widget& header, Widget& body, StatusBubble& bubble) : m_header_widget(header), m_body_widget(body), m_bubble(bubble) {}

void ContentColumn::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    // The header is 48 scaled pixels tall but clamped to the bottom, so bounds shorter than that
    // give the header all of it and leave the body empty.
    m_header = {bounds.left, bounds.top, bounds.right, std::min(bounds.bottom, bounds.top + theme.px(k_header_height))};
    m_body = {bounds.left, m_header.bottom, bounds.right, bounds.bottom};
    m_header_widget.layout(m_header, theme);
    m_body_widget.layout(m_body, theme);
    m_bubble.layout(m_body, theme);
}

void ContentColumn::draw_contents(Painter& p, const Theme& theme)
{
    m_header_widget.draw(p, theme);
    m_body_widget.draw(p, theme);
}

void ContentColumn::draw_overlay(Painter& p, const Theme& theme)
{
    m_body_widget.draw_overlay(p, theme);
    m_bubble.draw(p, theme);
    // The header's overlay is painted last, so what it draws is not covered by the bubble or by
    // the body's overlays.
    m_header_widget.draw_overlay(p, theme);
}

EventResult ContentColumn::handle_event(const Event& e)
{
    // The body sees only the events the header did not handle.
    if (m_header_widget.handle_event(e) == EventResult::Handled)
        return EventResult::Handled;
    return m_body_widget.handle_event(e);
}

void ContentColumn::accessibility(std::vector<AccessNode>& out) const
{
    m_header_widget.accessibility(out);
    m_body_widget.accessibility(out);
    m_bubble.accessibility(out);
}

void ContentColumn::visit_children(const std::function<void(Widget&)>& fn)
{
    fn(m_header_widget);
    fn(m_body_widget);
    fn(m_bubble);
}

bool ContentColumn::take_paint_dirty()
{
    // Both flags are taken before they are combined, because a short-circuiting `||` would leave
    // the body's flag set whenever the header was dirty. The bubble's flag is not taken here.
    bool header = m_header_widget.take_paint_dirty();
    bool body = m_body_widget.take_paint_dirty();
    return header || body;
}

}
