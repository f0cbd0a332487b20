#pragma once

#include "kavo_ui/access.hpp"
#include "kavo_ui/events.hpp"
#include "kavo_ui/geometry.hpp"
#include "kavo_ui/painter.hpp"
#include "kavo_ui/theme.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavo_ui {

using Clock = std::chrono::steady_clock;

struct FrameContext {
    Clock::time_point now;
    const Theme& theme;
};

// What the base paints under a widget's contents: its bounds filled with rounded corners.
struct Background {
    Color color;
    float radius = 0;
};

// Where a focus ring goes: a rounded outline.
struct FocusRing {
    Rect rect;
    float radius = 0;
};

// Strokes the keyboard focus ring. Widgets that show focus on one of their items (a row, a crumb)
// call it for that item; the ring around a whole widget is drawn by Widget::draw.
void draw_focus_ring(Painter&, const FocusRing& ring, const Theme&);

// The interface the toolkit drives. Each frame: sync, then layout (when the structure is dirty
// or the size changed, and for the widgets that asked through invalidate_layout), then draw and
// draw_overlay. Input arrives through handle_event. What only the root of a window answers is in
// WindowClient (window_client.hpp).
class Widget {
public:
    Widget() = default;
    // A copy has bounds, id and focus, but no request for a layout of its own.
    Widget(const Widget& other);
    Widget& operator=(const Widget& other);
    virtual ~Widget();

    virtual void sync(const FrameContext&) {}
    // The size the widget wants at the given width (height is what matters to stacks).
    virtual Size measure(float available_width, const Theme&) { return {available_width, 0}; }
    virtual void layout(const Rect& bounds, const Theme&) { m_bounds = bounds; }
    // Paints the widget in one fixed order: the background (when it has one), the contents
    // (draw_contents), then the focus ring while the widget has the keyboard focus and shows one.
    void draw(Painter&, const Theme&);
    // Menus, sheets and bubbles: drawn after the whole tree, above it.
    virtual void draw_overlay(Painter&, const Theme&) {}
    virtual EventResult handle_event(const Event&) { return EventResult::Ignored; }

    // Appends this widget's accessibility nodes (usually one, with its children inside).
    virtual void accessibility(std::vector<AccessNode>&) const {}

    // True once after anything that needs a new layout of the whole window changed; the toolkit
    // clears it by asking.
    virtual bool take_structure_dirty() { return false; }
    // True once after anything changed that needs a redraw without a new layout.
    virtual bool take_paint_dirty() { return false; }
    // The earliest instant at which the widget wants a frame without any input.
    virtual std::optional<Clock::time_point> next_deadline() const { return std::nullopt; }
    // True while an animation runs; the toolkit then keeps producing frames.
    virtual bool wants_animation_frame() const { return false; }

    // Asks for this widget alone to be laid out again, in the bounds it has, before the next
    // paint: for a change that moves its own parts within the space it was given (the cards of
    // a panel). The frame finds the widget through visit_children from the root.
    void invalidate_layout();
    bool layout_invalidated() const { return m_layout_invalidated; }

    // Children in paint order, for walks over the tree (snapshots, tests, layout requests).
    virtual void visit_children(const std::function<void(Widget&)>&) {}
    void visit_children(const std::function<void(const Widget&)>& fn) const
    {
        const_cast<Widget*>(this)->visit_children([&](Widget& w) { fn(w); });
    }

    // Whether the widget has the keyboard focus; whoever routes the keys sets it. A widget that
    // shows a ring (focus_ring) is drawn with it while focused.
    bool focused() const { return m_focused; }
    void set_focused(bool focused);

    const Rect& bounds() const { return m_bounds; }
    const std::string& id() const { return m_id; }
    void set_id(std::string id) { m_id = std::move(id); }

protected:
    // The widget's own painting, between its background and its focus ring.
    virtual void draw_contents(Painter&, const Theme&) {}
    // The fill under the contents; none by default.
    virtual std::optional<Background> background(const Theme&) const { return std::nullopt; }
    // The ring shown while the widget has the keyboard focus; none by default.
    virtual std::optional<FocusRing> focus_ring(const Theme&) const { return std::nullopt; }
    // Called after set_focused changed the focus.
    virtual void focus_changed() {}

    Rect m_bounds;
    std::string m_id;

private:
    friend bool lay_out_invalidated(Widget& root, const Theme&);

    bool m_focused = false;
    bool m_layout_invalidated = false;
};

// Lays out again, each in the bounds it has, the widgets of root's tree (root included) that
// called invalidate_layout, and clears their requests; true when there was one. The tree is
// walked only while a request is pending somewhere, so a frame without one costs nothing.
bool lay_out_invalidated(Widget& root, const Theme&);

// Depth-first search of the tree below (and including) root.
Widget* find_widget(Widget& root, const std::function<bool(const Widget&)>& match);
Widget* find_widget_by_id(Widget& root, std::string_view id);
// The parent of target within root's tree, or nullptr.
Widget* find_parent(Widget& root, const Widget& target);

}
