/*
 * Lays out a sidebar beside its content, or floats the sidebar over the content as a dismissable
 * overlay when the width is below a breakpoint. layout has to run before drawing and event
 * handling, because it sets the compact flag, the rects and the cached theme that the other
 * methods read. Pointer events can resize the sidebar by dragging its right edge; other events go
 * to the snapped-open sidebar or through the router to the visible children.
 */
#include "kavo_ui/widgets.hpp"

#include <cmath>

namespace kavo_ui {

NavShell::NavShell(Widget& sidebar, Widget& content) : m_sidebar(sidebar), m_content(content) {}

void NavShell::set_snapped_open(bool open) { m_snapped_open = open; }

// In compact mode toggling opens or closes the floating sidebar. Otherwise it hides or shows the
// docked one. Each mode keeps its own flag, so switching modes leaves the other state as it was.
void NavShell::toggle_sidebar()
{
    if (m_compact)
        m_snapped_open = !m_snapped_open;
    else
        m_hidden = !m_hidden;
}

void NavShell::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_theme = theme;
    // The breakpoint and sidebar width are in unscaled units and are converted with theme.px
    // before being compared with the pixel bounds.
    m_compact = bounds.width() < theme.px(m_breakpoint);
    float w = std::min(theme.px(m_sidebar_width), bounds.width());
    m_sidebar_rect = {bounds.left, bounds.top, bounds.left + w, bounds.bottom};
    // Compact: the content takes the whole width and an opened sidebar floats above it.
    m_content_rect = beside() ? Rect{m_sidebar_rect.right, bounds.top, bounds.right, bounds.bottom} : bounds;
    m_content.layout(m_content_rect, theme);
    // Laid out even while hidden, so snapping it open shows it at once.
    m_sidebar.layout(m_sidebar_rect, theme);
}

void NavShell::draw_contents(Painter& p, const Theme& theme)
{
    p.fill_rect(m_content_rect, theme.surface);
    m_content.draw(p, theme);
    if (beside()) {
        p.fill_rect(m_sidebar_rect, theme.sidebar_background);
        p.draw_line({m_sidebar_rect.right - 0.5f, m_bounds.top}, {m_sidebar_rect.right - 0.5f, m_bounds.bottom},
                    theme.border, 1);
        m_sidebar.draw(p, theme);
    }
}

void NavShell::draw_overlay(Painter& p, const Theme& theme)
{
    // The sidebar is drawn here, after the content, over a half-transparent scrim that covers the
    // whole shell.
    if (!beside() && m_snapped_open) {
        p.fill_rect(m_bounds, theme.shadow.with_alpha(0.5f));
        p.fill_rect(m_sidebar_rect, theme.sidebar_background);
        m_sidebar.draw(p, theme);
    }
    m_content.draw_overlay(p, theme);
    if (sidebar_visible())
        m_sidebar.draw_overlay(p, theme);
}

bool NavShell::on_edge(Point p) const
{
    // The grab zone reaches 4 scaled units on each side of the sidebar's right edge and exists
    // only while the sidebar sits beside the content.
    return beside() && std::abs(p.x - m_sidebar_rect.right) <= m_theme.px(4) && p.y >= m_bounds.top && p.y < m_bounds.bottom;
}

EventResult NavShell::handle_event(const Event& e)
{
    if (auto* pointer = std::get_if<PointerEvent>(&e)) {
        // While a resize drag is active, every pointer event is consumed, even outside the shell,
        // until Up or Leave ends the drag.
        if (m_resizing) {
            if (pointer->action == PointerAction::Move) {
                // The pointer offset is divided back into unscaled units so set_sidebar_width gets
                // the same kind of value as the stored width. The fallback of 1 avoids dividing by
                // zero.
                float scale = m_theme.px(1) > 0 ? m_theme.px(1) : 1;
                set_sidebar_width((pointer->position.x - m_bounds.left) / scale);
                m_resized = true;
            } else if (pointer->action == PointerAction::Up || pointer->action == PointerAction::Leave) {
                m_resizing = false;
            }
            return EventResult::Handled;
        }
        if (pointer->action == PointerAction::Down && pointer->button == PointerButton::Primary && on_edge(pointer->position)) {
            m_resizing = true;
            return EventResult::Handled;
        }
    }
    if (!beside() && m_snapped_open) {
        // The snapped-open sidebar is modal over the content; a press beside it closes it.
        auto* pointer = std::get_if<PointerEvent>(&e);
        if (pointer && pointer->action == PointerAction::Down && !m_sidebar_rect.contains(pointer->position)) {
            m_snapped_open = false;
            return EventResult::Handled;
        }
        return m_sidebar.handle_event(e);
    }
    std::vector<Widget*> children{&m_content};
    if (sidebar_visible())
        children.push_back(&m_sidebar);
    return m_router.route(e, children);
}

void NavShell::accessibility(std::vector<AccessNode>& out) const
{
    if (sidebar_visible())
        m_sidebar.accessibility(out);
    m_content.accessibility(out);
}

void NavShell::visit_children(const std::function<void(Widget&)>& fn)
{
    fn(m_sidebar);
    fn(m_content);
}

bool NavShell::take_paint_dirty()
{
    // Both children are queried before the results are combined, so both dirty flags are taken
    // even when the first is set; a plain || would skip the second.
    bool a = m_sidebar.take_paint_dirty();
    bool b = m_content.take_paint_dirty();
    return a || b;
}

}
