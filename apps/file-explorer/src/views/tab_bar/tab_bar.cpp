/*
 * Lays out, draws and handles input for a horizontal strip of equal-width tabs followed by a
 * new-tab button. set_tabs and layout both go through place_tabs, which picks the tab width,
 * brings the active tab into view once the strip has a width, and clamps the horizontal scroll. A
 * press activates a tab, moving past a threshold turns it into a drag that ends in a move request,
 * and a release on the close button or a middle click closes the tab. Tab changes are only
 * requested through the queue; m_paint_dirty records any visible change.
 */
#include "views/tab_bar/tab_bar.hpp"

#include "i18n/catalog.hpp"

#include "kavo_ui/painter.hpp"
#include "kavo_ui/text.hpp"
#include "kavo_ui/theme.hpp"

#include <algorithm>
#include <cmath>

namespace files::views {

using namespace kavo_ui;

namespace {

// Logical pixels, scaled by the theme.
constexpr float k_height = 34;
// Tab width limits; tabs shrink toward k_min_tab as more are added, then the strip scrolls.
constexpr float k_min_tab = 96;
constexpr float k_max_tab = 220;
constexpr float k_new_button = 34;
constexpr float k_close_side = 18;
// A press moves this far before it becomes a drag of the tab, so that an unsteady click still
// only activates it.
constexpr float k_drag_threshold = 6;

// The arms run between points 30% in from each corner of the rect.
void draw_cross(Painter& p, const Rect& r, Color c, float width)
{
    float inset = r.width() * 0.3f;
    p.draw_line({r.left + inset, r.top + inset}, {r.right - inset, r.bottom - inset}, c, width);
    p.draw_line({r.right - inset, r.top + inset}, {r.left + inset, r.bottom - inset}, c, width);
}

void draw_plus(Painter& p, const Rect& r, Color c, float width)
{
    float inset = r.width() * 0.32f;
    Point mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    p.draw_line({r.left + inset, mid.y}, {r.right - inset, mid.y}, c, width);
    p.draw_line({mid.x, r.top + inset}, {mid.x, r.bottom - inset}, c, width);
}

}

TabBar::TabBar(command::RequestQueueHandle requests) : m_requests(std::move(requests)) {}

// The active index is clamped to the list, e.g. 3 tabs with active 7 gives 2. Hover and press
// state pointing past the new list are dropped.
void TabBar::set_tabs(std::vector<TabLabel> tabs, size_t active)
{
    active = tabs.empty() ? 0 : std::min(active, tabs.size() - 1);
    if (tabs == m_tabs && active == m_active)
        return;
    bool moved = active != m_active || tabs.size() != m_tabs.size();
    m_tabs = std::move(tabs);
    m_active = active;
    if (m_hovered && *m_hovered >= m_tabs.size())
        m_hovered.reset();
    if (m_press && m_press->tab >= m_tabs.size())
        m_press.reset();
    // The active tab comes into view once the bar knows its width.
    m_reveal_active = m_reveal_active || moved;
    place_tabs();
    m_paint_dirty = true;
}

Size TabBar::measure(float available_width, const Theme& theme) { return {available_width, theme.px(k_height)}; }

// The strip is what the bar leaves after the new-tab button; never negative.
float TabBar::strip_width() const { return std::max(0.0f, m_bounds.width() - k_new_button * m_unit); }

void TabBar::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    // A non-positive scale keeps the previous unit.
    if (theme.ui_scale > 0)
        m_unit = theme.ui_scale;
    place_tabs();
}

void TabBar::place_tabs()
{
    // Example at unit 1: a 600 px strip and 4 tabs gives 150 px tabs; 10 tabs give 60, raised to
    // 96, so the row is 960 px wide and can scroll by 360.
    float share = m_tabs.empty() ? 0 : strip_width() / float(m_tabs.size());
    m_tab_width = std::clamp(share, k_min_tab * m_unit, k_max_tab * m_unit);
    // Revealing waits for a positive strip width; before the first layout it stays pending.
    if (m_reveal_active && strip_width() > 0) {
        m_reveal_active = false;
        scroll_to_active();
    }
    clamp_scroll();
}

// The scroll ranges from 0 to the amount by which the row of tabs is wider than the strip.
void TabBar::clamp_scroll()
{
    float overflow = std::max(0.0f, m_tab_width * float(m_tabs.size()) - strip_width());
    m_scroll = std::clamp(m_scroll, 0.0f, overflow);
}

// Scrolls the least amount that shows the whole active tab. Example: 96 px tabs, a 600 px strip,
// scroll 0 and active tab 8: the tab spans 768 to 864, so the scroll becomes 864 − 600 = 264.
void TabBar::scroll_to_active()
{
    if (m_tabs.empty())
        return;
    float start = m_tab_width * float(m_active);
    if (start < m_scroll)
        m_scroll = start;
    else if (start + m_tab_width > m_scroll + strip_width())
        m_scroll = start + m_tab_width - strip_width();
    clamp_scroll();
}

Rect TabBar::tab_rect(size_t index) const
{
    return Rect::from_xywh(m_bounds.left + m_tab_width * float(index) - m_scroll, m_bounds.top, m_tab_width, m_bounds.height());
}

// The close button is vertically centred and sits 8 units in from the tab's right edge.
Rect TabBar::close_rect(size_t index) const
{
    Rect tab = tab_rect(index);
    float side = k_close_side * m_unit;
    return Rect::from_xywh(tab.right - side - 8 * m_unit, tab.top + (tab.height() - side) / 2, side, side);
}

// The button follows the last tab, but when the tabs overflow it stays at the strip's right end.
Rect TabBar::new_tab_rect() const
{
    float x = m_bounds.left + std::min(m_tab_width * float(m_tabs.size()), strip_width());
    return Rect::from_xywh(x, m_bounds.top, k_new_button * m_unit, m_bounds.height());
}

// Points over the new-tab button or before a zero tab width hit no tab. Example: 96 px tabs,
// scroll 264 and x 50 from the bar's left give floor(314 / 96) = 3.
std::optional<size_t> TabBar::tab_at(Point p) const
{
    if (!m_bounds.contains(p) || p.x >= m_bounds.left + strip_width() || m_tab_width <= 0)
        return std::nullopt;
    auto index = size_t(std::floor((p.x - m_bounds.left + m_scroll) / m_tab_width));
    if (index >= m_tabs.size())
        return std::nullopt;
    return index;
}

// Unlike tab_at, any x maps to a slot: left of the first tab gives 0 and past the last tab gives
// the last index.
size_t TabBar::drop_slot(float x) const
{
    if (m_tabs.empty() || m_tab_width <= 0)
        return 0;
    float slot = std::floor((x - m_bounds.left + m_scroll) / m_tab_width);
    return size_t(std::clamp(slot, 0.0f, float(m_tabs.size() - 1)));
}

void TabBar::set_drop_target(std::optional<size_t> tab)
{
    if (tab == m_drop_target)
        return;
    m_drop_target = tab;
    m_paint_dirty = true;
}

void TabBar::draw_contents(Painter& p, const Theme& theme)
{
    p.fill_rect(m_bounds, theme.window_background);
    {
        // Tabs are clipped to the strip so a scrolled tab never paints over the new-tab button.
        ClipScope clip(p, Rect::from_xywh(m_bounds.left, m_bounds.top, strip_width(), m_bounds.height()));
        draw_tabs(p, theme);
    }
    ClipScope clip(p, m_bounds);
    Rect plus = new_tab_rect().inset(theme.px(4), theme.px(5));
    if (m_hover_new)
        p.fill_rounded_rect(plus, theme.px(7), theme.hover);
    draw_plus(p, plus, theme.text_muted, theme.px(1.5f));
}

void TabBar::draw_tabs(Painter& p, const Theme& theme)
{
    TextStyle style{13 * theme.text_scale * theme.ui_scale, FontWeight::Medium};
    bool dragging = m_press && m_press->dragging;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        Rect tab = tab_rect(i);
        // Tabs wholly outside the strip are skipped.
        if (tab.right < m_bounds.left || tab.left > m_bounds.left + strip_width())
            continue;
        Rect face = tab.inset(theme.px(2), theme.px(4));
        bool active = i == m_active;
        if (active)
            p.fill_rounded_rect(face, theme.px(7), theme.surface_raised);
        else if (m_drop_target == i || (m_hovered == i && !dragging))
            p.fill_rounded_rect(face, theme.px(7), theme.hover);
        if (m_drop_target == i)
            p.stroke_rounded_rect(face, theme.px(7), theme.accent, theme.px(2));
        Rect close = close_rect(i);
        // The title runs from 10 px inside the face to 14 px before the close button and is elided
        // at the end.
        Rect text = Rect::from_xywh(face.left + theme.px(10), face.top, close.left - face.left - theme.px(14), face.height());
        p.draw_text(text, m_tabs[i].title, style, active ? theme.text : theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::End});
        if (m_hovered == i && m_hover_close && !dragging)
            p.fill_rounded_rect(close, close.width() / 2, theme.pressed);
        if (active || m_hovered == i)
            draw_cross(p, close, theme.text_muted, theme.px(1.5f));
        // A separator is drawn only between two neighbouring tabs that are both inactive.
        if (i + 1 < m_tabs.size() && !active && i + 1 != m_active)
            p.draw_line({tab.right, tab.top + theme.px(10)}, {tab.right, tab.bottom - theme.px(10)}, theme.border, theme.px(1));
    }
    if (dragging) {
        // Where the dragged tab would land.
        Rect slot = tab_rect(drop_slot(m_drag_x));
        // The marker goes on the slot's right edge when the tab moves right and on its left edge
        // otherwise.
        float x = drop_slot(m_drag_x) > m_press->tab ? slot.right : slot.left;
        p.draw_line({x, slot.top + theme.px(6)}, {x, slot.bottom - theme.px(6)}, theme.accent, theme.px(2));
    }
}

// Repaints only when the hovered tab, the close-button hover or the new-tab hover changes.
void TabBar::hover(Point p)
{
    auto tab = tab_at(p);
    bool on_close = tab && close_rect(*tab).contains(p);
    bool on_new = new_tab_rect().contains(p);
    if (tab == m_hovered && on_close == m_hover_close && on_new == m_hover_new)
        return;
    m_hovered = tab;
    m_hover_close = on_close;
    m_hover_new = on_new;
    m_paint_dirty = true;
}

EventResult TabBar::handle_pointer(const PointerEvent& e)
{
    switch (e.action) {
    case PointerAction::Leave:
        m_hovered.reset();
        m_hover_close = m_hover_new = false;
        m_paint_dirty = true;
        return EventResult::Ignored;
    case PointerAction::Move:
        hover(e.position);
        if (m_press && m_press->button == PointerButton::Primary && !m_press->on_close) {
            float dx = e.position.x - m_press->at.x, dy = e.position.y - m_press->at.y;
            // A drag needs more than one tab and a move of at least the threshold, scaled by the
            // unit.
            if (!m_press->dragging && std::hypot(dx, dy) >= k_drag_threshold * m_unit && m_tabs.size() > 1)
                m_press->dragging = true;
            if (m_press->dragging) {
                m_drag_x = e.position.x;
                m_paint_dirty = true;
            }
            return EventResult::Handled;
        }
        return m_bounds.contains(e.position) ? EventResult::Handled : EventResult::Ignored;
    case PointerAction::Down: {
        if (!m_bounds.contains(e.position))
            return EventResult::Ignored;
        // The new-tab button reacts only to the primary button; presses elsewhere in the bar are
        // Handled even when they hit no tab.
        if (e.button == PointerButton::Primary && new_tab_rect().contains(e.position)) {
            m_requests->push(command::NewTab{});
            return EventResult::Handled;
        }
        auto tab = tab_at(e.position);
        if (!tab || (e.button != PointerButton::Primary && e.button != PointerButton::Middle))
            return EventResult::Handled;
        m_press = Press{*tab, e.position, close_rect(*tab).contains(e.position), e.button};
        // A tab shows its page at the press, as the desktop's tabs do; closing waits for the release.
        if (e.button == PointerButton::Primary && !m_press->on_close && *tab != m_active)
            m_requests->push(command::ActivateTab{*tab});
        return EventResult::Handled;
    }
    case PointerAction::Up: {
        if (!m_press)
            return EventResult::Ignored;
        // The press is taken out before any request is pushed, so no press state survives the
        // release.
        Press press = *std::exchange(m_press, std::nullopt);
        m_paint_dirty = true;
        auto tab = tab_at(e.position);
        if (press.dragging) {
            size_t to = drop_slot(e.position.x);
            if (to != press.tab)
                m_requests->push(command::MoveTab{press.tab, to});
        } else if (tab == press.tab && (press.button == PointerButton::Middle || (press.on_close && close_rect(*tab).contains(e.position)))) {
            m_requests->push(command::CloseTab{press.tab});
        }
        return EventResult::Handled;
    }
    }
    return EventResult::Ignored;
}

EventResult TabBar::handle_event(const Event& e)
{
    if (auto* pointer = std::get_if<PointerEvent>(&e))
        return handle_pointer(*pointer);
    if (auto* wheel = std::get_if<WheelEvent>(&e); wheel && m_bounds.contains(wheel->position)) {
        // Either wheel direction runs along the row; up or left goes towards the first tab.
        float step = (wheel->dx != 0 ? wheel->dx : wheel->dy) * m_tab_width / 2;
        float before = m_scroll;
        m_scroll -= step;
        clamp_scroll();
        if (m_scroll != before) {
            // The tab under a still pointer changes with the scroll, so the hover is recomputed.
            hover(wheel->position);
            m_paint_dirty = true;
        }
        return EventResult::Handled;
    }
    return EventResult::Ignored;
}

// Each tab node carries its close button as a child, and the new-tab button is the list's last
// child.
void TabBar::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode list;
    list.role = AccessRole::PageTabList;
    list.name = i18n::t("files-a11y-tabs");
    list.bounds = m_bounds;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        AccessNode tab;
        tab.role = AccessRole::PageTab;
        tab.name = m_tabs[i].title;
        tab.description = m_tabs[i].description;
        tab.bounds = tab_rect(i);
        tab.position = std::pair{i + 1, m_tabs.size()};
        if (i == m_active)
            tab.states |= k_state_selected;
        tab.actions = {"press"};
        AccessNode close;
        close.role = AccessRole::Button;
        close.name = i18n::t("files-tab-close");
        close.bounds = close_rect(i);
        close.actions = {"press"};
        tab.children.push_back(std::move(close));
        list.children.push_back(std::move(tab));
    }
    AccessNode add;
    add.role = AccessRole::Button;
    add.name = i18n::t("files-tab-new");
    add.bounds = new_tab_rect();
    add.actions = {"press"};
    list.children.push_back(std::move(add));
    out.push_back(std::move(list));
}

}
