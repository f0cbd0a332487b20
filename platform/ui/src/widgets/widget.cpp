/*
 * Keeps a process-wide count of widgets with an open layout request, so lay_out_invalidated can
 * skip walking a tree while the count is zero. invalidate_layout sets a widget's flag and raises
 * the count once. lay_out_invalidated clears the flag, lowers the count and then lays the widget
 * out. The destructor gives back a request that was never cleared. Drawing, focus changes and
 * depth-first searches built on visit_children make up the rest of the base widget.
 */
#include "kavo_ui/widget.hpp"

#include <atomic>
#include <utility>

namespace kavo_ui {

namespace {
// Widgets whose request for a layout is still open, in every tree: while none is, a frame does
// not walk the tree to look for one.
std::atomic<size_t> g_open_layout_requests{0};
}

void draw_focus_ring(Painter& p, const FocusRing& ring, const Theme& theme)
{
    p.stroke_rounded_rect(ring.rect, ring.radius, theme.focus_ring, theme.px(2));
}

// The pending-layout flag is not copied. The global count holds one unit per flagged widget, and
// only that widget's own invalidate, layout or destruction moves its unit.
Widget::Widget(const Widget& other) : m_bounds(other.m_bounds), m_id(other.m_id), m_focused(other.m_focused) {}

Widget& Widget::operator=(const Widget& other)
{
    m_bounds = other.m_bounds;
    m_id = other.m_id;
    m_focused = other.m_focused;
    return *this;
}

Widget::~Widget()
{
    if (m_layout_invalidated)
        --g_open_layout_requests;
}

void Widget::draw(Painter& p, const Theme& theme)
{
    if (auto fill = background(theme))
        p.fill_rounded_rect(m_bounds, fill->radius, fill->color);
    draw_contents(p, theme);
    if (m_focused)
        if (auto ring = focus_ring(theme))
            draw_focus_ring(p, *ring, theme);
}

void Widget::set_focused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    focus_changed();
}

// Repeated requests before the next layout are absorbed, so each widget adds at most one to the
// count.
void Widget::invalidate_layout()
{
    if (m_layout_invalidated)
        return;
    m_layout_invalidated = true;
    ++g_open_layout_requests;
}

bool lay_out_invalidated(Widget& root, const Theme& theme)
{
    // One open request anywhere, in any tree, makes this walk the whole tree. Each recursive call
    // repeats the check, so the rest of the walk returns at once after the last request is
    // cleared.
    if (g_open_layout_requests == 0)
        return false;
    bool any = false;
    // Cleared first: a layout that asks again is laid out in the next frame, not in a loop.
    if (std::exchange(root.m_layout_invalidated, false)) {
        --g_open_layout_requests;
        root.layout(root.bounds(), theme);
        any = true;
    }
    root.visit_children([&](Widget& child) { any |= lay_out_invalidated(child, theme); });
    return any;
}

Widget* find_widget(Widget& root, const std::function<bool(const Widget&)>& match)
{
    if (match(root))
        return &root;
    Widget* found = nullptr;
    root.visit_children([&](Widget& child) {
        if (!found)
            found = find_widget(child, match);
    });
    return found;
}

Widget* find_widget_by_id(Widget& root, std::string_view id)
{
    return find_widget(root, [&](const Widget& w) { return w.id() == id; });
}

// Only children are compared with target, so this returns null when target is root itself or is
// not in the tree.
Widget* find_parent(Widget& root, const Widget& target)
{
    Widget* parent = nullptr;
    root.visit_children([&](Widget& child) {
        if (parent)
            return;
        if (&child == &target)
            parent = &root;
        else
            parent = find_parent(child, target);
    });
    return parent;
}

}
