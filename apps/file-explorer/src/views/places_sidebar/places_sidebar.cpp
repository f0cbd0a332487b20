/*
 * Lays out, draws and handles input for a column of stacked sections: a favourites header and its
 * rows (only when there are favourites), a system header and its rows, then a remote header and
 * its rows (only when there are remote rows). Every rect and hit test is computed from m_bounds
 * and the scale stored by layout, so they are only meaningful after layout has run. Place rows are
 * numbered favourites first, then system places, and keyboard focus continues that numbering into
 * the remote rows. Clicks, drags and keys never change the favourites here; they push requests
 * onto the queue. Any visible change sets m_paint_dirty, which take_paint_dirty clears.
 */
#include "views/places_sidebar/places_sidebar.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include "kavo_ui/icons.hpp"

#include <cmath>

namespace files::views {

using namespace kavo_ui;

namespace {
// Logical pixels, multiplied by the UI scale wherever a rect is computed.
constexpr float k_top = 12;
constexpr float k_header = 26;
constexpr float k_row = 34;
// An account's row holds its name and, below it, its state.
constexpr float k_remote_row = 44;
constexpr float k_section_gap = 12;
}

// PlaceKind::Folder and any kind outside the switch get the generic folder icon.
Icon icon_for_place(PlaceKind kind)
{
    switch (kind) {
    case PlaceKind::Home: return Icon::Home;
    case PlaceKind::Documents: return Icon::Documents;
    case PlaceKind::Downloads: return Icon::Downloads;
    case PlaceKind::Pictures: return Icon::Pictures;
    case PlaceKind::Music: return Icon::Music;
    case PlaceKind::Videos: return Icon::Videos;
    case PlaceKind::Root: return Icon::Root;
    case PlaceKind::Trash: return Icon::Trash;
    case PlaceKind::Folder: break;
    }
    return Icon::Folder;
}

PlacesSidebar::PlacesSidebar(std::shared_ptr<const Favorites> favorites, std::vector<Place> system_places,
                             command::RequestQueueHandle requests)
    : m_favorites(std::move(favorites)), m_system(std::move(system_places)), m_requests(std::move(requests))
{
    m_id = "places_sidebar";
}

size_t PlacesSidebar::row_count() const { return favourite_count() + m_system.size(); }

// Row numbers past the favourites index the system places, e.g. with 3 favourites row 4 is
// m_system[1].
const Place& PlacesSidebar::row_place(size_t row) const
{
    return row < favourite_count() ? m_favorites->places()[row] : m_system[row - favourite_count()];
}

// With no favourites their section takes no space and the system header sits at the top. Example
// at scale 1, top 0 and 3 favourites: the favourites header spans 12 to 38 and the system header
// starts at 12 + 26 + 3 × 34 + 12 = 152.
Rect PlacesSidebar::header_rect(bool system) const
{
    float s = scale();
    float top = m_bounds.top + k_top * s;
    if (system && favourite_count() > 0)
        top += k_header * s + k_row * s * float(favourite_count()) + k_section_gap * s;
    return {m_bounds.left, top, m_bounds.right, top + k_header * s};
}

// Returns early on equal rows so an unchanged status does not cause a repaint.
void PlacesSidebar::set_remote_rows(std::vector<RemoteRow> rows)
{
    if (rows == m_remote)
        return;
    m_remote = std::move(rows);
    // A shorter list can leave the focus past the last focusable row, so the focus is dropped.
    if (m_focus_row && *m_focus_row >= focus_count())
        m_focus_row.reset();
    m_paint_dirty = true;
}

// Follows the last system row. Continuing the example above with 2 system places: 178 + 2 × 34 +
// 12 = 258.
Rect PlacesSidebar::remote_header_rect() const
{
    float s = scale();
    float top = header_rect(true).bottom + k_row * s * float(m_system.size()) + k_section_gap * s;
    return {m_bounds.left, top, m_bounds.right, top + k_header * s};
}

Rect PlacesSidebar::remote_row_rect(size_t index) const
{
    float s = scale();
    float top = remote_header_rect().bottom + k_remote_row * s * float(index);
    return {m_bounds.left, top, m_bounds.right, top + k_remote_row * s};
}

// Remote rows are taller than place rows, so the index divides by k_remote_row. Example at scale
// 1: 50 px below the remote header gives floor(50 / 44) = 1.
std::optional<size_t> PlacesSidebar::remote_row_at(Point p) const
{
    if (!m_bounds.contains(p) || m_remote.empty())
        return std::nullopt;
    float y = p.y - remote_header_rect().bottom;
    if (y < 0)
        return std::nullopt;
    auto index = size_t(std::floor(y / (k_remote_row * scale())));
    return index < m_remote.size() ? std::optional(index) : std::nullopt;
}

// The selection tint marks the account whose location is the current folder; the name is drawn
// above the vertical middle and the status below it.
void PlacesSidebar::draw_remote_row(Painter& p, const Theme& theme, size_t index)
{
    const RemoteRow& row = m_remote[index];
    Rect r = remote_row_rect(index);
    Rect background = r.inset(theme.px(8), theme.px(2));
    if (row.location == m_current)
        p.fill_rounded_rect(background, theme.px(7), theme.selection);
    if (remote_focused(index))
        kavo_ui::draw_focus_ring(p, {background, theme.px(7)}, theme);
    float icon = theme.px(18);
    draw_icon(p, Icon::Workspace, Rect::from_xywh(background.left + theme.px(8), r.center().y - icon / 2, icon, icon), theme.text_muted);
    float left = background.left + theme.px(34), right = background.right - theme.px(6), middle = r.center().y;
    p.draw_text({left, background.top, right, middle + theme.px(1)}, row.label, theme.scaled(theme.body), theme.text,
                {HAlign::Left, VAlign::Bottom, Elide::Middle});
    p.draw_text({left, middle + theme.px(1), right, background.bottom}, row.status, theme.scaled(theme.small), theme.text_muted,
                {HAlign::Left, VAlign::Top, Elide::End});
}

// Example at scale 1 with 3 favourites: row 4 is system row 1, so it starts at the system header's
// bottom (178) plus 34.
Rect PlacesSidebar::row_rect(size_t row) const
{
    float s = scale();
    bool system = row >= favourite_count();
    size_t in_section = system ? row - favourite_count() : row;
    float top = header_rect(system).bottom + k_row * s * float(in_section);
    return {m_bounds.left, top, m_bounds.right, top + k_row * s};
}

// Tries the favourites section and then the system section. A point below the favourite rows gives
// an index past their count and falls through to the system section; a point on the system header
// is above that section and past the favourite rows, so it matches no row.
std::optional<size_t> PlacesSidebar::row_at(Point p) const
{
    if (!m_bounds.contains(p))
        return std::nullopt;
    for (bool system : {false, true}) {
        if (!system && favourite_count() == 0)
            continue;
        Rect header = header_rect(system);
        size_t count = system ? m_system.size() : favourite_count();
        // Example at scale 1 with 3 favourites: y = 100 is 62 below the favourites header,
        // floor(62 / 34) = 1, so row 1.
        float y = p.y - header.bottom;
        if (y < 0)
            continue;
        auto index = size_t(std::floor(y / (k_row * scale())));
        if (index < count)
            return system ? favourite_count() + index : index;
    }
    return std::nullopt;
}

void PlacesSidebar::set_focus(bool focused)
{
    m_focused = focused;
    // The first focus goes to the current folder's place row, else to a remote row showing it,
    // else to row 0.
    if (focused && !m_focus_row && focus_count() > 0) {
        m_focus_row = selected_row();
        for (size_t i = 0; !m_focus_row && i < m_remote.size(); ++i)
            if (m_remote[i].location == m_current)
                m_focus_row = row_count() + i;
        if (!m_focus_row)
            m_focus_row = 0;
    }
}

std::optional<size_t> PlacesSidebar::selected_row() const
{
    for (size_t i = 0; i < row_count(); ++i)
        if (row_place(i).path == m_current)
            return i;
    return std::nullopt;
}

// Example at scale 1 with 3 favourites: pointer y 120 and grab offset 10 give a middle of 120 − 10
// + 17 = 127, which is 89 below the header, floor(89 / 34) = 2.
size_t PlacesSidebar::drop_target(Point p) const
{
    // The slot under the dragged row's middle, clamped to the favourites.
    float middle = p.y - m_drag->grab_offset + k_row * scale() / 2;
    float y = middle - header_rect(false).bottom;
    long index = long(std::floor(y / (k_row * scale())));
    return size_t(std::clamp<long>(index, 0, long(favourite_count()) - 1));
}

// Repaints only when the row or the pin flag actually changes.
void PlacesSidebar::set_drop_feedback(std::optional<size_t> row, bool pin)
{
    if (row == m_drop_row && pin == m_drop_pin)
        return;
    m_drop_row = row;
    m_drop_pin = pin;
    m_paint_dirty = true;
}

// A point inside the sidebar that is on no place row counts as pinning; a point outside gives
// neither a row nor a pin.
PlacesSidebar::DropSpot PlacesSidebar::drop_spot(Point p) const
{
    if (!m_bounds.contains(p))
        return {};
    if (auto row = row_at(p))
        return {row, false};
    return {std::nullopt, true};
}

// Builds a drag that is already past its threshold, with the pointer 14 px right of the row centre
// at the target's height, so the next draw shows the lifted row and the open slot.
void PlacesSidebar::show_reorder(size_t from, size_t to)
{
    if (from >= favourite_count() || to >= favourite_count())
        return;
    Rect pressed = row_rect(from);
    Drag drag{from, pressed.center(), pressed.height() / 2, {pressed.center().x + 14, row_rect(to).center().y}, to, true};
    m_drag = drag;
}

// The stored scale feeds every rect helper above, and the focus reset covers favourites that
// shrank since the last layout.
void PlacesSidebar::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_scale = theme.ui_scale;
    if (m_focus_row && *m_focus_row >= focus_count())
        m_focus_row.reset();
}

// A lifted row gets a shadow 2 px lower, an opaque panel fill and an accent outline. Otherwise
// selection wins over hover. The focus ring and the drop highlight are drawn on top of either.
void PlacesSidebar::draw_row(Painter& p, const Theme& theme, size_t row, const Rect& r, bool lifted)
{
    const Place& place = row_place(row);
    Rect background = r.inset(theme.px(8), theme.px(2));
    bool selected = selected_row() == row;
    if (lifted) {
        p.fill_rounded_rect(background.translated(0, theme.px(2)), theme.px(7), theme.shadow);
        p.fill_rounded_rect(background, theme.px(7), theme.panel);
        p.stroke_rounded_rect(background, theme.px(7), theme.accent, 1);
    } else if (selected) {
        p.fill_rounded_rect(background, theme.px(7), theme.selection);
    } else if (m_hovered == row) {
        p.fill_rounded_rect(background, theme.px(7), theme.hover);
    }
    if (m_focused && m_focus_row == row)
        kavo_ui::draw_focus_ring(p, {background, theme.px(7)}, theme);
    if (m_drop_row == row && !lifted) {
        p.fill_rounded_rect(background, theme.px(7), theme.accent.with_alpha(0.25f));
        p.stroke_rounded_rect(background, theme.px(7), theme.accent, 2);
    }
    float icon = theme.px(18);
    draw_icon(p, icon_for_place(place.kind), Rect::from_xywh(background.left + theme.px(8), r.center().y - icon / 2, icon, icon),
              theme.text_muted);
    p.draw_text({background.left + theme.px(34), r.top, background.right - theme.px(6), r.bottom}, place.label,
                theme.scaled(theme.body), theme.text, {HAlign::Left, VAlign::Middle, Elide::Middle});
}

void PlacesSidebar::draw_contents(Painter& p, const Theme& theme)
{
    TextStyle header_style = theme.scaled(theme.small);
    header_style.weight = FontWeight::Semibold;
    // Header labels are looked up in the i18n catalog on every draw.
    auto header = [&](bool system, const char* key) {
        Rect r = header_rect(system);
        p.draw_text(r.inset(theme.px(16), 0), i18n::t(key), header_style, theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::End});
    };
    if (favourite_count() > 0)
        header(false, "files-place-favourites");
    header(true, "files-place-system");
    if (!m_remote.empty()) {
        p.draw_text(remote_header_rect().inset(theme.px(16), 0), i18n::t("files-place-remote"), header_style, theme.text_muted,
                    {HAlign::Left, VAlign::Middle, Elide::End});
        for (size_t i = 0; i < m_remote.size(); ++i)
            draw_remote_row(p, theme, i);
    }
    const bool dragging = m_drag && m_drag->dragging;
    for (size_t i = 0; i < row_count(); ++i) {
        if (dragging && i == m_drag->pressed)
            continue;  // the lifted row is drawn above everything
        // The favourites between the lifted row and its target move over by one, so the place it
        // lands on is open and no row hides under it.
        Rect r = row_rect(i);
        // Example: pressed 1 and target 3 draw rows 2 and 3 in the slots of rows 1 and 2, leaving
        // slot 3 empty for the lifted row.
        if (dragging && m_drag->pressed < m_drag->target && i > m_drag->pressed && i <= m_drag->target)
            r = row_rect(i - 1);
        else if (dragging && m_drag->target < m_drag->pressed && i >= m_drag->target && i < m_drag->pressed)
            r = row_rect(i + 1);
        draw_row(p, theme, i, r, false);
    }
    // The accent line sits at the bottom of the last favourite, or under the favourites header
    // when there are none, and the whole sidebar gets an accent outline.
    if (m_drop_pin) {
        // Where a pinned folder would land: after the last favourite.
        Rect last = favourite_count() ? row_rect(favourite_count() - 1) : header_rect(false);
        float y = last.bottom;
        p.fill_rounded_rect({last.left + theme.px(12), y - 1, last.right - theme.px(12), y + 1}, 1, theme.accent);
        p.stroke_rounded_rect(m_bounds.inset(theme.px(3)), theme.px(8), theme.accent.with_alpha(0.6f), 1.5f);
    }
    if (dragging) {
        // The open place where the row lands.
        Rect target = row_rect(m_drag->target).inset(theme.px(8), theme.px(2));
        p.fill_rounded_rect(target, theme.px(7), theme.accent.with_alpha(0.12f));
        p.stroke_rounded_rect(target, theme.px(7), theme.accent.with_alpha(0.6f), 1);
    }
}

// The lifted row follows the pointer vertically, keeping the grab offset, and is shifted 6 px to
// the right; drawn in the overlay so it covers the rows beneath.
void PlacesSidebar::draw_overlay(Painter& p, const Theme& theme)
{
    if (!m_drag || !m_drag->dragging)
        return;
    Rect pressed = row_rect(m_drag->pressed);
    float top = m_drag->pointer.y - m_drag->grab_offset;
    draw_row(p, theme, m_drag->pressed, Rect{pressed.left + 6, top, pressed.right + 6, top + pressed.height()}, true);
}

EventResult PlacesSidebar::handle_event(const Event& e)
{
    if (auto* pointer = std::get_if<PointerEvent>(&e))
        return handle_pointer(*pointer);
    if (auto* key = std::get_if<KeyEvent>(&e); key && m_focused)
        return handle_key(*key);
    return EventResult::Ignored;
}

// A Leave clears the hover row. Once a drag exists, moves are Handled even outside the bounds, so
// the drag keeps tracking the pointer. Any action other than Move, Leave or Up is treated as a
// press.
EventResult PlacesSidebar::handle_pointer(const PointerEvent& e)
{
    auto row = e.action == PointerAction::Leave ? std::nullopt : row_at(e.position);
    if (e.action == PointerAction::Move || e.action == PointerAction::Leave) {
        if (row != m_hovered) {
            m_hovered = row;
            m_paint_dirty = true;
        }
        if (m_drag && e.action == PointerAction::Move) {
            m_drag->pointer = e.position;
            // The distance from the press point must exceed k_reorder_threshold before the row
            // lifts, so a slightly moved click still opens the favourite.
            if (!m_drag->dragging && std::hypot(e.position.x - m_drag->press.x, e.position.y - m_drag->press.y) > k_reorder_threshold)
                m_drag->dragging = true;
            if (m_drag->dragging) {
                m_drag->target = drop_target(e.position);
                m_paint_dirty = true;
            }
            return EventResult::Handled;
        }
        return m_bounds.contains(e.position) ? EventResult::Handled : EventResult::Ignored;
    }
    if (e.action == PointerAction::Up) {
        if (!m_drag)
            return EventResult::Ignored;
        // The drag is copied and cleared before the requests are pushed, so the sidebar has no
        // drag left whatever the explorer does next.
        Drag drag = *m_drag;
        m_drag.reset();
        m_paint_dirty = true;
        if (drag.dragging) {
            if (drag.target != drag.pressed)
                m_requests->push(command::ReorderFavourites{drag.pressed, drag.target});
        } else if (drag.pressed < favourite_count()) {
            m_requests->push(command::OpenPlace{m_favorites->places()[drag.pressed].path});
        }
        return EventResult::Handled;
    }
    // A press.
    if (auto remote = row ? std::nullopt : remote_row_at(e.position)) {
        m_focused = true;
        m_focus_row = row_count() + *remote;
        m_paint_dirty = true;
        if (e.button == PointerButton::Primary)
            m_requests->push(command::OpenPlace{m_remote[*remote].location});
        return EventResult::Handled;
    }
    if (!row)
        return m_bounds.contains(e.position) ? EventResult::Handled : EventResult::Ignored;
    m_focused = true;
    m_focus_row = row;
    m_paint_dirty = true;
    if (e.button == PointerButton::Primary) {
        // A primary press on a favourite starts a possible drag; a system place opens at once
        // because it cannot be reordered.
        if (row_is_favourite(*row)) {
            Rect r = row_rect(*row);
            m_drag = Drag{*row, e.position, e.position.y - r.top, e.position, *row, false};
        } else {
            m_requests->push(command::OpenPlace{row_place(*row).path});
        }
    } else if (e.button == PointerButton::Secondary) {
        m_requests->push(command::PlaceContextMenu{row_place(*row).path, e.position});
    }
    return EventResult::Handled;
}

// Down stops at the last focus position and Up at 0; with no focus row both go to position 0.
EventResult PlacesSidebar::handle_key(const KeyEvent& e)
{
    // With Alt the arrows and Home are the window's (parent folder, history, home).
    if (focus_count() == 0 || e.modifiers.alt)
        return EventResult::Ignored;
    size_t last = focus_count() - 1;
    switch (e.key) {
    case Key::Down: m_focus_row = m_focus_row ? std::min(*m_focus_row + 1, last) : 0; break;
    case Key::Up: m_focus_row = m_focus_row && *m_focus_row > 0 ? *m_focus_row - 1 : 0; break;
    case Key::Enter:
        if (!m_focus_row || *m_focus_row > last)
            return EventResult::Ignored;
        // Focus positions from row_count() upward are remote rows, so the remote index is the
        // position minus row_count().
        if (*m_focus_row >= row_count())
            m_requests->push(command::OpenPlace{m_remote[*m_focus_row - row_count()].location});
        else
            m_requests->push(command::OpenPlace{row_place(*m_focus_row).path});
        break;
    case Key::Menu:
        if (!m_focus_row)
            return EventResult::Ignored;
        m_requests->push(command::PlaceContextMenu{row_place(*m_focus_row).path, row_rect(*m_focus_row).center()});
        break;
    default: return EventResult::Ignored;
    }
    m_paint_dirty = true;
    return EventResult::Handled;
}

// The list's value is the label of the focused row, either a place or a remote account.
void PlacesSidebar::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode list;
    list.role = AccessRole::List;
    list.name = i18n::t("files-a11y-places");
    list.bounds = m_bounds;
    if (m_focused)
        list.states |= k_state_focused;
    if (m_focus_row && *m_focus_row < focus_count())
        list.value = *m_focus_row < row_count() ? row_place(*m_focus_row).label : m_remote[*m_focus_row - row_count()].label;
    auto selected = selected_row();
    for (size_t i = 0; i < row_count(); ++i) {
        const Place& place = row_place(i);
        AccessNode row;
        row.role = AccessRole::ListItem;
        row.name = place.label;
        row.description = i18n::t_args(
            "files-a11y-place-description",
            {i18n::arg("section", i18n::t(row_is_favourite(i) ? "files-a11y-favourite" : "files-a11y-system-location")),
             i18n::arg("path", kavo_services::lossy_utf8(place.path))});
        row.bounds = row_rect(i);
        // Positions run over all focusable rows. Example: 3 favourites, 2 system places and 1
        // remote row give the first place {1, 6} and the remote row {6, 6}.
        row.position = std::pair{i + 1, focus_count()};
        if (selected == i)
            row.states |= k_state_selected;
        if (m_focused && m_focus_row == i)
            row.states |= k_state_focused;
        row.actions = {"open"};
        list.children.push_back(std::move(row));
    }
    for (size_t i = 0; i < m_remote.size(); ++i) {
        AccessNode row;
        row.role = AccessRole::ListItem;
        row.name = m_remote[i].label;
        row.value = m_remote[i].status;
        row.description = i18n::t("files-place-remote");
        row.bounds = remote_row_rect(i);
        row.position = std::pair{row_count() + i + 1, focus_count()};
        if (m_remote[i].location == m_current)
            row.states |= k_state_selected;
        if (remote_focused(i))
            row.states |= k_state_focused;
        row.actions = {"open"};
        list.children.push_back(std::move(row));
    }
    out.push_back(std::move(list));
}

}
