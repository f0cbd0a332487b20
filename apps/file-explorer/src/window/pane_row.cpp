/*
 * Lays out, draws and routes events for the panes of a row, giving each an equal width with a
 * one-pixel line between neighbours. Layout must run before drawing and hit testing, since
 * draw_contents places each line at the right edge of the bounds layout gave a pane, and
 * handle_event tests presses against those bounds. The press callback runs before any pane sees
 * the event.
 */
#include "window/pane_row.hpp"

namespace files::app {

using namespace kavo_ui;

void PaneRow::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    if (m_panes.empty())
        return;
    // With one pane no line is drawn, so it gets the whole width. Example: 301 wide, three panes,
    // a 1-pixel line: each is (301 - 2) / 3, about 99.67.
    float line = m_panes.size() > 1 ? theme.px(1) : 0;
    float width = (bounds.width() - line * float(m_panes.size() - 1)) / float(m_panes.size());
    float left = bounds.left;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // The last pane takes what rounding left over, so the row ends at the window's edge.
        float right = i + 1 == m_panes.size() ? bounds.right : left + width;
        m_panes[i].body->layout({left, bounds.top, right, bounds.bottom}, theme);
        left = right + line;
    }
}

void PaneRow::draw_contents(Painter& p, const Theme& theme)
{
    for (size_t i = 0; i < m_panes.size(); ++i) {
        m_panes[i].body->draw(p, theme);
        // Lines go only between panes, in the gap layout left after each pane but the last.
        if (i + 1 < m_panes.size()) {
            const Rect& r = m_panes[i].body->bounds();
            p.fill_rect({r.right, r.top, r.right + theme.px(1), r.bottom}, theme.border);
        }
    }
}

void PaneRow::draw_overlay(Painter& p, const Theme& theme)
{
    for (auto& pane : m_panes)
        pane.body->draw_overlay(p, theme);
}

EventResult PaneRow::handle_event(const Event& e)
{
    if (const auto* pointer = std::get_if<PointerEvent>(&e); pointer && pointer->action == PointerAction::Down && m_on_press)
        for (size_t i = 0; i < m_panes.size(); ++i)
            if (m_panes[i].body->bounds().contains(pointer->position))
                m_on_press(i);
    for (auto& pane : m_panes)
        if (pane.body->handle_event(e) == EventResult::Handled)
            return EventResult::Handled;
    return EventResult::Ignored;
}

void PaneRow::accessibility(std::vector<AccessNode>& out) const
{
    if (m_panes.size() == 1) {
        m_panes.front().body->accessibility(out);
        return;
    }
    for (const auto& pane : m_panes) {
        AccessNode group;
        group.role = AccessRole::Group;
        group.name = pane.name;
        group.bounds = pane.body->bounds();
        pane.body->accessibility(group.children);
        out.push_back(std::move(group));
    }
}

void PaneRow::visit_children(const std::function<void(Widget&)>& fn)
{
    for (auto& pane : m_panes)
        fn(*pane.body);
}

bool PaneRow::take_paint_dirty()
{
    bool dirty = false;
    // The |= rather than || takes every pane's flag, not only those up to the first dirty one.
    for (auto& pane : m_panes)
        dirty |= pane.body->take_paint_dirty();
    return dirty;
}

}
