/*
 * Shows a context menu with nested submenus over the window. m_levels is a stack of open levels,
 * each pointing at an item list (m_items for the first, an item's submenu after that) with its
 * placed rectangle and highlighted row. open_at builds the first level; hovering or activating an
 * item with a submenu appends a level, and activating a leaf records m_chosen with the path of
 * highlighted rows and closes everything. Placement keeps each level inside the window, and layout
 * redoes it for every open level when the window changes. Hit tests search the last-opened level
 * first, matching the draw order where submenus lie over their parents.
 */
#include "kavo_ui/context_menu.hpp"

#include <algorithm>

namespace kavo_ui {

namespace {
constexpr float k_margin = 4;      // from the window edges
constexpr float k_padding = 5;     // inside the menu
constexpr float k_text_left = 30;  // room for the check mark
constexpr float k_text_right = 28; // room for the submenu arrow
constexpr float k_submenu_gap = 2; // between a menu and its submenu
}

// Uses the theme stored by layout, so row positions agree with the rectangles layout placed.
float ContextMenu::item_height(const Item& item) const
{
    return m_theme.px(item.separator ? k_separator_height : k_item_height);
}

// The width is the widest label plus room for the check mark and arrow, never under k_min_width;
// the height sums row heights plus padding above and below.
Rect ContextMenu::place(const std::vector<Item>& items, Point at, const Rect& window, const Theme& theme) const
{
    TextStyle style = theme.scaled(theme.body);
    float width = theme.px(k_min_width);
    float height = theme.px(2 * k_padding);
    for (const auto& item : items) {
        height += item.separator ? theme.px(k_separator_height) : theme.px(k_item_height);
        if (!item.separator)
            width = std::max(width, text_width(item.label, style) + theme.px(k_text_left + k_text_right));
    }
    // Width is capped at the window minus margins; on a window narrower than twice the margin it
    // becomes 0.
    width = std::min(width, std::max(0.0f, window.width() - 2 * theme.px(k_margin)));
    // The upper clamp bound is raised to the lower one when the menu is wider than the room, since
    // std::clamp needs lo not above hi. Example: window 0..800, margin 4, width 200, pointer at x
    // 790 gives a range of 4..596 and x 596.
    float x = std::clamp(at.x, window.left + theme.px(k_margin), std::max(window.left + theme.px(k_margin), window.right - width - theme.px(k_margin)));
    float y = at.y;
    // A menu that would run past the bottom is moved up to end at the margin. Example: y 550,
    // height 100, bottom 600, margin 4 gives y 496.
    if (y + height > window.bottom - theme.px(k_margin))
        y = window.bottom - theme.px(k_margin) - height;
    // Applied after the bottom shift, so on a short window the top edge wins and the height is cut
    // below.
    y = std::max(y, window.top + theme.px(k_margin));
    return Rect::from_xywh(x, y, width, std::min(height, window.height() - 2 * theme.px(k_margin)));
}

// The menu is asked for at the parent row's top minus padding so the submenu's first row lines up
// with the row that opened it.
Rect ContextMenu::place_submenu(const Level& parent, size_t index, const std::vector<Item>& items) const
{
    // place() sizes the menu and keeps its top inside the window; only x is decided here.
    Rect r = place(items, {parent.rect.right, item_top(parent, index) - m_theme.px(k_padding)}, m_window, m_theme);
    float w = r.width();
    float gap = m_theme.px(k_submenu_gap);
    float min_x = m_window.left + m_theme.px(k_margin);
    float max_x = m_window.right - m_theme.px(k_margin) - w;
    float right = parent.rect.right + gap;
    float left = parent.rect.left - gap - w;
    // Example: parent at 500..700 in a window 0..800, width 200, gap 2, margin 4; the right side
    // needs x 702 but max_x is 596, so the left side at 298 is used.
    if (right <= max_x)
        return Rect::from_xywh(right, r.top, w, r.height());
    if (left >= min_x)
        return Rect::from_xywh(left, r.top, w, r.height());
    // No room on either side: against the roomier window edge, covering the parent least.
    float room_right = m_window.right - parent.rect.right;
    float room_left = parent.rect.left - m_window.left;
    // Against the right margin when the right has at least as much room, otherwise against the
    // left margin; max keeps x at the left margin when the menu is wider than the window.
    float x = room_right >= room_left ? std::max(min_x, max_x) : min_x;
    return Rect::from_xywh(x, r.top, w, r.height());
}

void ContextMenu::push(Item item)
{
    m_items.push_back(std::move(item));
    m_paint_dirty = true;
}

// Levels hold pointers into m_items and its submenus, so they are dropped together with the items.
void ContextMenu::clear()
{
    m_items.clear();
    m_levels.clear();
    m_paint_dirty = true;
}

void ContextMenu::close()
{
    m_levels.clear();
    m_paint_dirty = true;
}

// keep_clear is a vertical band (top, bottom) the menu should not cover, such as a row the menu is
// about.
Rect ContextMenu::place_top_level(const Rect& window, const Theme& theme) const
{
    Rect r = place(m_items, m_at, window, theme);
    if (!m_keep_clear)
        return r;
    // Example: band 100..120, menu height 80, window bottom 600, margin 4; 200 fits under 596, so
    // the menu top becomes the larger of its placed top and 120.
    auto [top, bottom] = *m_keep_clear;
    float h = r.height();
    // Below the band first, where a menu at the pointer is looked for; else above it.
    if (bottom + h <= window.bottom - theme.px(k_margin))
        return Rect::from_xywh(r.left, std::max(r.top, bottom), r.width(), h);
    if (top - h >= window.top + theme.px(k_margin))
        return Rect::from_xywh(r.left, std::min(r.top, top - h), r.width(), h);
    return r;  // no room on either side: inside the window comes first
}

void ContextMenu::open_at(Point at, const Rect& window, std::optional<std::pair<float, float>> keep_clear)
{
    m_at = at;
    m_keep_clear = keep_clear;
    m_window = window;
    // Opening replaces any open submenus with one level and forgets the previous choice.
    m_levels = {Level{&m_items, place_top_level(window, m_theme), std::nullopt}};
    m_chosen.reset();
    m_paint_dirty = true;
}

void ContextMenu::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_theme = theme;
    // While closed only the bounds and theme are kept; they are used when the menu next opens.
    if (!is_open())
        return;
    // Keep every open level inside the (possibly resized) window.
    m_window = bounds;
    m_levels.front().rect = place_top_level(bounds, theme);
    // Each level after the first was opened from its parent's highlighted row, so that highlight
    // is set; parents are placed before children because place_submenu reads the parent's
    // rectangle.
    for (size_t i = 1; i < m_levels.size(); ++i)
        m_levels[i].rect = place_submenu(m_levels[i - 1], *m_levels[i - 1].highlight, *m_levels[i].items);
}

// index may equal the item count, giving the top of the padding below the last row.
float ContextMenu::item_top(const Level& level, size_t index) const
{
    float y = level.rect.top + m_theme.px(k_padding);
    for (size_t i = 0; i < index && i < level.items->size(); ++i)
        y += item_height((*level.items)[i]);
    return y;
}

std::optional<std::pair<size_t, size_t>> ContextMenu::hit(Point p) const
{
    // Counts down so the last-opened level, drawn on top, takes the point where levels overlap.
    for (size_t l = m_levels.size(); l-- > 0;) {
        const Level& level = m_levels[l];
        if (!level.rect.contains(p))
            continue;
        float y = level.rect.top + m_theme.px(k_padding);
        for (size_t i = 0; i < level.items->size(); ++i) {
            float h = item_height((*level.items)[i]);
            if (p.y >= y && p.y < y + h)
                return std::pair{l, i};
            y += h;
        }
        // Returning the item count as the row marks a hit on padding; callers check the row
        // against the size before using it.
        return std::pair{l, level.items->size()};  // inside the menu, on its padding
    }
    return std::nullopt;
}

std::optional<size_t> ContextMenu::item_at(Point p) const
{
    auto h = hit(p);
    // Only rows of the top-level list count; submenu rows and padding give nothing.
    if (!h || h->first != 0 || h->second >= m_items.size())
        return std::nullopt;
    return h->second;
}

std::vector<Rect> ContextMenu::level_rects() const
{
    std::vector<Rect> out;
    for (const auto& l : m_levels)
        out.push_back(l.rect);
    return out;
}

std::optional<size_t> ContextMenu::highlighted(size_t level) const
{
    return level < m_levels.size() ? m_levels[level].highlight : std::nullopt;
}

void ContextMenu::open_submenu(size_t level, size_t index)
{
    // Deeper levels are dropped first, so the new submenu replaces any sibling's submenu that was
    // open.
    m_levels.resize(level + 1);
    m_levels[level].highlight = index;
    const Item& item = (*m_levels[level].items)[index];
    Rect r = place_submenu(m_levels[level], index, item.submenu);
    m_levels.push_back(Level{&item.submenu, r, std::nullopt});
    m_paint_dirty = true;
}

// A leaf records the command and the row path and closes; an item with a submenu opens it and
// highlights its first selectable row instead.
void ContextMenu::activate(size_t level, size_t index)
{
    const Item& item = (*m_levels[level].items)[index];
    if (!selectable(item))
        return;
    if (!item.submenu.empty()) {
        open_submenu(level, index);
        for (size_t i = 0; i < item.submenu.size(); ++i)
            if (selectable(item.submenu[i])) {
                m_levels.back().highlight = i;
                break;
            }
        return;
    }
    Chosen chosen{item.command, {}};
    // Example: the third row of a submenu opened from the second top-level row gives the path {1,
    // 2}.
    for (size_t l = 0; l < level; ++l)
        chosen.path.push_back(*m_levels[l].highlight);
    chosen.path.push_back(index);
    m_chosen = std::move(chosen);
    close();  // last: the chosen command runs after the menu is gone
}

void ContextMenu::step(int direction)
{
    Level& level = m_levels.back();
    const auto& items = *level.items;
    if (items.empty())
        return;
    size_t n = items.size();
    // With no highlight the start is set so the first candidate is row 0 going down or the last
    // row going up.
    size_t start = level.highlight.value_or(direction > 0 ? n - 1 : 0);
    for (size_t k = 1; k <= n; ++k) {
        // k runs to n so the current row is tried last; k % n turns the last step into 0. Example:
        // n 5, start 2, down tries 3, 4, 0, 1, 2.
        size_t i = direction > 0 ? (start + k) % n : (start + n - k % n) % n;
        if (selectable(items[i])) {
            level.highlight = i;
            m_paint_dirty = true;
            return;
        }
    }
}

EventResult ContextMenu::handle_event(const Event& e)
{
    if (!is_open())
        return EventResult::Ignored;
    if (auto* pointer = std::get_if<PointerEvent>(&e)) {
        auto h = hit(pointer->position);
        switch (pointer->action) {
        case PointerAction::Move:
            // Moves over padding or outside every level change nothing but are still taken while
            // the menu is open.
            if (h && h->second < m_levels[h->first].items->size()) {
                auto [l, i] = *h;
                const Item& item = (*m_levels[l].items)[i];
                // The levels are rebuilt only when the row changes or a deeper level is open, so
                // moving inside one row does not reopen its submenu.
                if (m_levels[l].highlight != i || m_levels.size() > l + 1) {
                    m_levels.resize(l + 1);
                    // A row that cannot be selected clears the highlight and any submenu below it.
                    m_levels[l].highlight = selectable(item) ? std::optional(i) : std::nullopt;
                    if (selectable(item) && !item.submenu.empty())
                        open_submenu(l, i);
                    m_paint_dirty = true;
                }
            }
            return EventResult::Handled;
        case PointerAction::Down:
            // Presses on padding are taken without activating anything.
            if (!h) {
                close();  // a press outside closes the menu and is not passed on
                return EventResult::Handled;
            }
            if (h->second < m_levels[h->first].items->size())
                activate(h->first, h->second);
            return EventResult::Handled;
        case PointerAction::Up:
        case PointerAction::Leave: return EventResult::Handled;
        }
    }
    if (auto* key = std::get_if<KeyEvent>(&e)) {
        Level& level = m_levels.back();
        switch (key->key) {
        case Key::Down: step(+1); break;
        case Key::Up: step(-1); break;
        // An item with a submenu opens it with its first selectable row highlighted.
        case Key::Right:
            if (level.highlight && !(*level.items)[*level.highlight].submenu.empty())
                activate(m_levels.size() - 1, *level.highlight);
            else if (!level.highlight && m_levels.size() > 1)
                step(+1);  // into a submenu that hovering opened
            break;
        // Left never removes the top level; Escape below does, and with only that level left the
        // menu ends up with no levels.
        case Key::Left:
            if (m_levels.size() > 1)
                m_levels.pop_back();
            break;
        case Key::Enter:
            if (level.highlight)
                activate(m_levels.size() - 1, *level.highlight);
            break;
        case Key::Escape:
            m_levels.pop_back();
            break;
        default: break;
        }
        m_paint_dirty = true;
        return EventResult::Handled;  // an open menu takes every key
    }
    // Wheel and text input are taken so nothing under the open menu reacts.
    if (std::holds_alternative<WheelEvent>(e) || std::holds_alternative<TextEvent>(e))
        return EventResult::Handled;
    return EventResult::Ignored;
}

void ContextMenu::draw_overlay(Painter& p, const Theme& theme)
{
    TextStyle style = theme.scaled(theme.body);
    // Levels are drawn in order, so each submenu paints over its parent; the shadow is the same
    // rounded rectangle moved down 3 px.
    for (const auto& level : m_levels) {
        p.fill_rounded_rect(level.rect.translated(0, theme.px(3)), theme.px(9), theme.shadow);
        p.fill_rounded_rect(level.rect, theme.px(9), theme.panel);
        p.stroke_rounded_rect(level.rect, theme.px(9), theme.border, 1);
        float y = level.rect.top + theme.px(k_padding);
        for (size_t i = 0; i < level.items->size(); ++i) {
            const Item& item = (*level.items)[i];
            float h = item_height(item);
            // Rows are inset by the padding on both sides, which is why the text bounds below
            // subtract k_padding from k_text_left and k_text_right.
            Rect row{level.rect.left + theme.px(k_padding), y, level.rect.right - theme.px(k_padding), y + h};
            y += h;
            if (item.separator) {
                float cy = row.center().y;
                p.draw_line({row.left + theme.px(6), cy}, {row.right - theme.px(6), cy}, theme.border, 1);
                continue;
            }
            if (level.highlight == i)
                p.fill_rounded_rect(row, theme.px(6), theme.accent.with_alpha(0.85f));
            // Disabled rows use the disabled colour even when highlighted.
            Color ink = !item.enabled ? theme.text_disabled : level.highlight == i ? theme.accent_text : theme.text;
            // A checked radio item shows a filled dot; another checked item shows a stroked check
            // mark.
            if (item.checkable && item.checked && item.radio) {
                float cx = row.left + theme.px(14), cy = row.center().y, r = theme.px(3.5f);
                p.fill_rounded_rect({cx - r, cy - r, cx + r, cy + r}, r, ink);
            } else if (item.checkable && item.checked) {
                Path check;
                float cx = row.left + theme.px(14), cy = row.center().y;
                check.move_to({cx - theme.px(5), cy}).line_to({cx - theme.px(1.5f), cy + theme.px(4)}).line_to({cx + theme.px(5), cy - theme.px(4)});
                p.stroke_path(check, ink, theme.px(1.8f));
            }
            p.draw_text({row.left + theme.px(k_text_left - k_padding), row.top, row.right - theme.px(k_text_right - k_padding), row.bottom},
                        item.label, style, ink, {HAlign::Left, VAlign::Middle, Elide::End});
            if (!item.submenu.empty()) {
                Path arrow;
                float ax = row.right - theme.px(12), cy = row.center().y;
                arrow.move_to({ax - theme.px(3), cy - theme.px(4)}).line_to({ax + theme.px(1), cy}).line_to({ax - theme.px(3), cy + theme.px(4)});
                p.stroke_path(arrow, ink, theme.px(1.6f));
            }
        }
    }
}

void ContextMenu::accessibility(std::vector<AccessNode>& out) const
{
    for (size_t l = 0; l < m_levels.size(); ++l) {
        const Level& level = m_levels[l];
        AccessNode menu;
        menu.role = AccessRole::Menu;
        menu.bounds = level.rect;
        // Separators are left out of both the count and the positions, so row numbers run 1..count
        // over real items only.
        size_t count = 0;
        for (const auto& item : *level.items)
            count += item.separator ? 0 : 1;
        size_t position = 0;
        for (size_t i = 0; i < level.items->size(); ++i) {
            const Item& item = (*level.items)[i];
            if (item.separator)
                continue;
            AccessNode node;
            node.role = AccessRole::MenuItem;
            node.name = item.label;
            node.bounds = {level.rect.left, item_top(level, i), level.rect.right, item_top(level, i) + item_height(item)};
            node.position = std::pair{++position, count};
            if (!item.enabled)
                node.states |= k_state_disabled;
            if (item.checkable && item.checked)
                node.states |= k_state_checked;
            if (level.highlight == i)
                node.states |= k_state_focused;
            // A row is expanded when it is highlighted and a deeper level is open, which is the
            // submenu opened from it.
            if (l + 1 < m_levels.size() && level.highlight == i)
                node.states |= k_state_expanded;
            node.actions = {"press"};
            menu.children.push_back(std::move(node));
        }
        out.push_back(std::move(menu));
    }
}

}
