#pragma once

#include "command/request_queue.hpp"

#include "kavo_ui/widget.hpp"

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace files::views {

// What the bar shows of one tab: its folder's name, and the whole path for the tooltip and
// for assistive technology.
struct TabLabel {
    std::string title;
    std::string description;
    bool operator==(const TabLabel&) const = default;
};

// The row of tabs above the panes: one tab per page with its title and a close button, a New Tab
// button at the end. Tabs share the width up to a maximum each; when even their minimum does not
// fit, the row scrolls sideways (the wheel, and always far enough to show the active tab). A
// press activates a tab, a middle click or its close button closes it, a drag reorders. Like
// every view it only reports what the user asked for; the window changes the tabs.
class TabBar final : public kavo_ui::Widget {
public:
    explicit TabBar(command::RequestQueueHandle requests);

    void set_tabs(std::vector<TabLabel> tabs, size_t active);
    const std::vector<TabLabel>& tabs() const { return m_tabs; }
    size_t active() const { return m_active; }

    // The tab under a point as the bar is drawn now: drops onto a tab, a drag that rests on one.
    std::optional<size_t> tab_at(kavo_ui::Point p) const;
    // Where a tab is drawn (scrolled; it may lie outside the bar).
    kavo_ui::Rect tab_rect(size_t index) const;
    kavo_ui::Rect close_rect(size_t index) const;
    kavo_ui::Rect new_tab_rect() const;
    // Marks the tab files dragged from the panes would be dropped into.
    void set_drop_target(std::optional<size_t> tab);
    float scroll_offset() const { return m_scroll; }

    kavo_ui::Size measure(float available_width, const kavo_ui::Theme&) override;
    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    bool take_paint_dirty() override { return std::exchange(m_paint_dirty, false); }

private:
    // A press on a tab that may become a drag of it.
    struct Press {
        size_t tab;
        kavo_ui::Point at;
        bool on_close = false;
        kavo_ui::PointerButton button = kavo_ui::PointerButton::Primary;
        bool dragging = false;
    };

    // The tabs' width and the scroll for the bounds and the scale of the last layout.
    void place_tabs();
    void draw_tabs(kavo_ui::Painter& p, const kavo_ui::Theme& theme);
    float strip_width() const;
    void clamp_scroll();
    void scroll_to_active();
    // Where a dragged tab would land with the pointer at x.
    size_t drop_slot(float x) const;
    kavo_ui::EventResult handle_pointer(const kavo_ui::PointerEvent& e);
    void hover(kavo_ui::Point p);

    command::RequestQueueHandle m_requests;
    std::vector<TabLabel> m_tabs;
    size_t m_active = 0;
    float m_tab_width = 0;
    float m_scroll = 0;
    float m_unit = 1;  // the theme's scale at the last layout
    std::optional<size_t> m_hovered;
    bool m_hover_close = false;
    bool m_hover_new = false;
    std::optional<size_t> m_drop_target;
    std::optional<Press> m_press;
    float m_drag_x = 0;
    bool m_reveal_active = false;
    bool m_paint_dirty = false;
};

}
