#include "pane/pane_body.hpp"

namespace files::app {

using namespace kavo_ui;

PaneBody::PaneBody(Scrollable& scroll, EmptyState& placeholder) : m_scroll(scroll), m_placeholder(placeholder) {}

void PaneBody::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    if (view_in_tree())
        m_scroll.layout(bounds, theme);
    if (placeholder_shown())
        m_placeholder.layout(bounds, theme);
}

void PaneBody::draw_contents(Painter& p, const Theme& theme)
{
    if (view_in_tree())
        m_scroll.draw(p, theme);
    if (placeholder_shown())
        m_placeholder.draw(p, theme);
}

void PaneBody::draw_overlay(Painter& p, const Theme& theme)
{
    if (view_in_tree())
        m_scroll.draw_overlay(p, theme);
}

EventResult PaneBody::handle_event(const Event& e)
{
    if (placeholder_shown() && m_placeholder.handle_event(e) == EventResult::Handled)
        return EventResult::Handled;
    return view_in_tree() ? m_scroll.handle_event(e) : EventResult::Ignored;
}

void PaneBody::accessibility(std::vector<AccessNode>& out) const
{
    if (!placeholder_shown()) {
        m_scroll.accessibility(out);
        return;
    }
    // While a placeholder stands in for an empty or loading list, or over it, the list stays in
    // the tree with the placeholder's words as its description: the focus keeps its place, and a
    // screen reader arriving there says "This folder is empty", not nothing.
    m_placeholder.accessibility(out);
    AccessNode placeholder = out.back();
    size_t first = out.size();
    m_scroll.accessibility(out);
    for (size_t i = first; i < out.size(); ++i)
        if (out[i].role == AccessRole::List && out[i].children.empty() && (!out[i].items || out[i].items->count() == 0)) {
            out[i].description = placeholder.description.empty() ? placeholder.name : placeholder.name + ". " + placeholder.description;
            out[i].states |= placeholder.states & k_state_busy;
        }
}

void PaneBody::visit_children(const std::function<void(Widget&)>& fn)
{
    if (view_in_tree())
        fn(m_scroll);
    if (placeholder_shown())
        fn(m_placeholder);
}

bool PaneBody::take_paint_dirty()
{
    bool view = view_in_tree() && m_scroll.take_paint_dirty();
    bool placeholder = placeholder_shown() && m_placeholder.take_paint_dirty();
    return view || placeholder;
}

}
