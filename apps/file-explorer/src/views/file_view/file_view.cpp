/*
 * Draws a folder's entries as a list with a header of columns or as a grid of cells, and turns
 * pointer and key input into requests on the request queue rather than changing entries or
 * selection itself. set_model and layout each rebuild a FileViewGeometry from the model, the
 * scales and the bounds; hit testing, drawing, header presses and band selection all read that one
 * geometry. A model set between layouts is therefore placed within the last layout's bounds.
 * Passing interaction state lives in the view between events: hover, a press that may turn into a
 * drag, a rubber band and a column resize. m_paint_dirty asks the host for a repaint when any of
 * that changes. Accessibility hands out the list either lazily through the AccessItems interface
 * or as one child node per entry.
 */
#include "views/file_view/file_view.hpp"

#include "collab/entry_state.hpp"
#include "i18n/catalog.hpp"
#include "views/file_view/collab_badges.hpp"

#include "kavo_ui/icons.hpp"

#include <algorithm>
#include <cmath>

namespace files::views {

using namespace kavo_ui;

namespace {

// Numbers and dates line up on the right; words and paths read from the left, a path keeping
// both its ends.
TextLayout cell_format(Column column)
{
    switch (column) {
    case Column::Name:
    case Column::Type: return {HAlign::Left, VAlign::Middle, Elide::End};
    case Column::Origin: return {HAlign::Left, VAlign::Middle, Elide::Middle};
    // The default covers Size, Modified and Deleted, so any column not named above is drawn
    // right-aligned with its end elided.
    default: return {HAlign::Right, VAlign::Middle, Elide::End};
    }
}

// Gives the catalog key used both for header titles and for accessible column names; the return
// after the switch only runs for a value outside the named members.
const char* title_key(Column column)
{
    switch (column) {
    case Column::Name: return "files-column-name";
    case Column::Size: return "files-column-size";
    case Column::Type: return "files-column-type";
    case Column::Modified: return "files-column-modified";
    case Column::Origin: return "files-column-origin";
    case Column::Deleted: return "files-column-deleted";
    }
    return "files-column-name";
}

// The sort key a press on a column's title asks for; the Trash's own columns have none.
std::optional<model::SortBy> sort_key(Column column)
{
    switch (column) {
    case Column::Name: return model::SortBy::Name;
    case Column::Size: return model::SortBy::Size;
    case Column::Type: return model::SortBy::Type;
    case Column::Modified: return model::SortBy::Modified;
    // Origin and Deleted land here, so press_header pushes no request for them, and draw_header's
    // comparison with the model's sort key never matches, so their titles carry no arrow.
    default: return std::nullopt;
    }
}

}

FileView::FileView(command::RequestQueueHandle requests) : m_requests(std::move(requests)) { m_id = "file_view"; }

void FileView::set_model(Model model)
{
    model.zoom = std::clamp(model.zoom, 0.5f, 3.0f);
    m_model = std::move(model);
    // A hover index kept from a longer list would point past the new entries, for example 9 when
    // only 5 remain, so it is dropped rather than clamped.
    if (m_hovered && *m_hovered >= count())
        m_hovered.reset();
    // Uses the bounds of the last layout, so hits and drawing see the new count, zoom and column
    // set before the next layout arrives.
    m_geometry = geometry_for(m_bounds);
}

// Bundles every input the geometry depends on; passing m_widths means each rebuild keeps the
// widths the user dragged.
FileViewGeometry FileView::geometry_for(const Rect& bounds) const
{
    return {m_model.view_mode, m_model.zoom, m_text_scale, m_ui_scale, bounds, count(), m_model.columns, m_widths};
}

// Scales the body font by zoom, text scale and UI scale together; a 14 body at zoom 1.5, text
// scale 1 and UI scale 2 becomes 14 × 1.5 × 1 × 2 = 42.
TextStyle FileView::list_font(const Theme& theme) const
{
    TextStyle style = theme.body;
    style.size *= m_model.zoom * m_text_scale * m_ui_scale;
    return style;
}

Size FileView::measure(float available_width, const Theme& theme)
{
    // Only measure stores the text scale, clamped to [0.5, 4], while layout refreshes only the UI
    // scale, so measure must run for a changed text scale to reach fonts and geometry.
    m_text_scale = std::clamp(theme.text_scale, 0.5f, 4.0f);
    m_ui_scale = theme.ui_scale;
    // A zero-height rect is enough here: columns and grid cells depend only on the width, and the
    // height comes from content_height.
    auto g = geometry_for(Rect{0, 0, available_width, 0});
    // Room below the last entry, so it can be scrolled clear of the status bubble floating over
    // the bottom of the content.
    return {g.preferred_width(), g.content_height() + theme.px(k_bubble_room)};
}

void FileView::layout(const Rect& bounds, const Theme& theme)
{
    m_ui_scale = theme.ui_scale;
    m_bounds = bounds;
    m_geometry = geometry_for(bounds);
}

std::optional<size_t> FileView::item_at(Point p) const
{
    // The geometry was made for the list of the last layout; an index beyond today's list
    // names nothing.
    auto index = m_geometry.hit(p, m_model.viewport);
    if (!index || *index >= count())
        return std::nullopt;
    return index;
}

std::optional<size_t> FileView::folder_at(Point p) const
{
    auto index = item_at(p);
    if (!index || !entry(*index).is_folder)
        return std::nullopt;
    return index;
}

// In the grid the field covers the label area: one line height plus 8 px above the cell's foot,
// widened 6 px each side. In the list it starts where draw_list starts the name (a 4 px inset, the
// 18-unit icon, a 12 px gap), pulled left by the field's own margin so typed text lines up with
// the drawn name.
Rect FileView::rename_field_rect(size_t index, const Theme& theme) const
{
    if (m_model.view_mode == model::ViewMode::Grid) {
        Rect cell = m_geometry.item_rect(index);
        float label = line_height(list_font(theme)) + theme.px(8);
        return {cell.left - theme.px(6), cell.bottom - label - theme.px(2), cell.right + theme.px(6), cell.bottom + theme.px(4)};
    }
    Rect row = m_geometry.item_rect(index);
    auto [name_left, name_right] = m_geometry.name_column();
    float icon = 18 * m_model.zoom * m_ui_scale;
    float text_start = name_left + 4 * m_ui_scale + icon + 12 * m_ui_scale;
    float field_margin = theme.px(6);  // the text field's own inner margin
    return {text_start - field_margin, row.top + 2 * m_ui_scale, name_right - 4 * m_ui_scale, row.bottom - 2 * m_ui_scale};
}

void FileView::draw_contents(Painter& p, const Theme& theme)
{
    // Without an entry list nothing is drawn, not even the header.
    if (!m_model.entries)
        return;
    Rect visible = p.clip_bounds().intersected(m_bounds);
    if (m_model.viewport)
        visible = visible.intersected(*m_model.viewport);
    // The header is drawn after the rows so it covers any row scrolled under it; its rect follows
    // the viewport's top.
    if (m_model.view_mode == model::ViewMode::List) {
        draw_list(p, theme, visible);
        draw_header(p, theme);
    } else {
        draw_grid(p, theme, visible);
    }
    // The band is rebuilt from its two corners with min and max, so a drag up or to the left still
    // gives a rect whose left and top are its smaller edges.
    if (m_band && m_band->active) {
        Rect band{std::min(m_band->origin.x, m_band->current.x), std::min(m_band->origin.y, m_band->current.y),
                  std::max(m_band->origin.x, m_band->current.x), std::max(m_band->origin.y, m_band->current.y)};
        p.fill_rect(band, theme.accent.with_alpha(0.18f));
        p.stroke_rounded_rect(band, 0, theme.accent, 1);
    }
}

// Broken links return before the thumbnail lookup, so they never get a thumbnail or the plain link
// emblem.
void FileView::draw_item_icon(Painter& p, const Theme& theme, const model::DirectoryEntry& e, const Rect& square)
{
    if (e.is_broken_link) {
        // Nothing behind it to preview or open: a faded kind icon under the broken emblem.
        {
            OpacityScope faded(p, 0.45f);
            draw_icon(p, icon_for_path(e.path, e.is_folder, e.mime_type), square, theme.text_muted);
        }
        draw_link_emblem(p, LinkEmblem::Broken, square);
        return;
    }
    // Thumbnails are asked only for files and only when a lookup is set; a thumbnail is fitted
    // whole inside the square with a corner radius of 8% of its width.
    std::optional<Image> thumb;
    if (!e.is_folder && m_model.thumbnails)
        thumb = m_model.thumbnails(e);
    // Whole thumbnails: a page or a panorama is shown entire, not cut to the square.
    if (thumb)
        p.draw_image_contain(square, *thumb, square.width() * 0.08f);
    else
        draw_icon(p, icon_for_path(e.path, e.is_folder, e.mime_type), square, theme.text_muted);
    if (e.is_symlink)
        draw_link_emblem(p, LinkEmblem::Link, square);
}

// Badges are laid from the name area's right edge leftwards, each one side wide plus a gap, and
// the returned x is where the name must stop. At zoom 1 and scale 1 with right at 500 and two
// badges: side 15, gap 4, squares at 485–500 and 466–481, right ends at 462, and 462 − 8 = 454 is
// returned, never less than the area's left.
float FileView::draw_row_badges(Painter& p, const Theme& theme, const model::DirectoryEntry& e, const Rect& name_area, const TextStyle& small)
{
    auto badges = collab::entry_badges(e);
    auto kinds = badge_kinds(badges);
    // Without badges the name may run to the area's right edge.
    if (kinds.empty())
        return name_area.right;
    float side = std::round(15 * m_model.zoom * m_ui_scale);
    float gap = 4 * m_ui_scale;
    float right = name_area.right;
    float top = name_area.center().y - side / 2;
    // From the right: conflict, shared, storage, then a transfer's percentage.
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it) {
        Rect square = Rect::from_xywh(right - side, top, side, side);
        if (*it == BadgeKind::Storage)
            draw_storage_badge(p, theme, badges.storage, badges.percent, square);
        else if (*it == BadgeKind::Shared)
            draw_shared_badge(p, square);
        else
            draw_conflict_badge(p, square);
        right = square.left - gap;
    }
    // The percentage is drawn only while transferring with a known percent, to the left of the
    // badges.
    if (badges.storage == collab::StorageState::Transferring && badges.percent) {
        std::string text = percent_text(*badges.percent);
        float w = text_width(text, small);
        p.draw_text({right - w, name_area.top, right, name_area.bottom}, text, small, theme.text_muted, {HAlign::Right, VAlign::Middle, Elide::None});
        right -= w + gap;
    }
    return std::max(name_area.left, right - 2 * gap);
}

// The badge side is 36% of the icon, held between 14 and 24 scaled px; a 46 px icon at scale 1
// gives 16.56, pushed 4.14 past the icon's corners.
void FileView::draw_cell_badges(Painter& p, const Theme& theme, const model::DirectoryEntry& e, const Rect& icon, const TextStyle& font)
{
    auto badges = collab::entry_badges(e);
    float side = std::clamp(icon.width() * 0.36f, 14.0f * m_ui_scale, 24.0f * m_ui_scale);
    float out = side * 0.25f;  // badges sit a little outside the icon's corners
    if (badges.storage != collab::StorageState::None)
        draw_storage_badge(p, theme, badges.storage, badges.percent, Rect::from_xywh(icon.right - side + out, icon.bottom - side + out, side, side));
    if (badges.shared)
        draw_shared_badge(p, Rect::from_xywh(icon.right - side + out, icon.top - out, side, side));
    if (badges.conflict)
        draw_conflict_badge(p, Rect::from_xywh(icon.left - out, icon.top - out, side, side));
    // The pill is centred over the icon's foot, as wide as the text plus 10 px, with a radius of
    // half its height so its ends are round.
    if (badges.storage == collab::StorageState::Transferring && badges.percent) {
        TextStyle style = font;
        style.size *= 0.8f;
        style.weight = FontWeight::Semibold;
        std::string text = percent_text(*badges.percent);
        float w = text_width(text, style) + 10 * m_ui_scale;
        float h = line_height(style) + 2 * m_ui_scale;
        Rect pill = Rect::from_xywh(icon.center().x - w / 2, icon.bottom - h, w, h);
        p.fill_rounded_rect(pill, h / 2, theme.panel.with_alpha(0.92f));
        p.draw_text(pill, text, style, theme.text, {HAlign::Center, VAlign::Middle, Elide::None});
    }
}

void FileView::draw_list(Painter& p, const Theme& theme, const Rect& visible)
{
    const auto& g = m_geometry;
    auto [first, last] = g.visible_range(visible);
    // The geometry's count is the one it was built with, so the range is capped by the current
    // count as well.
    last = std::min(last, count());
    TextStyle font = list_font(theme);
    TextStyle small = font;
    small.size = font.size * 0.92f;
    float text_h = line_height(font);
    auto [name_left, name_right] = g.name_column();
    auto columns = g.shown_columns();
    float s = m_ui_scale;
    float icon = 18 * m_model.zoom * s;
    // The focused index comes from the selection model; its ring is drawn only while the view
    // itself has focus.
    auto focused = m_model.selection ? m_model.selection->focused() : std::nullopt;

    for (size_t i = first; i < last; ++i) {
        const auto& e = entry(i);
        Rect row = g.item_rect(i);
        Rect background{row.left + 8 * s, row.top + 2 * s, row.right - 8 * s, row.bottom - 2 * s};
        // Selection wins over hover; the focus ring and the drop-target tint are drawn on top of
        // either.
        if (selected(i))
            p.fill_rounded_rect(background, theme.px(6), theme.selection);
        else if (m_hovered == i)
            p.fill_rounded_rect(background, theme.px(6), theme.hover);
        if (m_model.focused && focused == i)
            kavo_ui::draw_focus_ring(p, {background, theme.px(6)}, theme);
        if (m_model.drop_target == i) {
            p.fill_rounded_rect(background, theme.px(6), theme.accent.with_alpha(0.25f));
            p.stroke_rounded_rect(background, theme.px(6), theme.accent, 2);
        }

        // The scope dims everything drawn after it for the rest of this row, so cut entries fade
        // while their background stays at full strength.
        OpacityScope dim(p, m_model.is_cut && m_model.is_cut(e) ? k_cut_opacity : 1.0f);
        Rect square = Rect::from_xywh(name_left + 4 * s, row.center().y - icon / 2, icon, icon);
        draw_item_icon(p, theme, e, square);
        float text_left = square.right + 12 * s;
        // Badges are drawn before the name so the name knows where it must end.
        float name_end = draw_row_badges(p, theme, e, {text_left, row.top, name_right, row.bottom}, small);
        Rect text_rect{text_left, row.center().y - text_h / 2, name_end, row.center().y + text_h / 2};
        // While renaming, the name is left undrawn so the inline field covers it; the other cells
        // are still drawn.
        if (m_model.renaming != i)
            p.draw_text(text_rect, e.name, font, theme.text, {HAlign::Left, VAlign::Middle, Elide::Middle});
        for (auto column : columns) {
            if (column == Column::Name)
                continue;
            // Every column that shown_columns lists has a span, so the dereference always finds
            // one.
            auto span = *g.column(column);
            p.draw_text({span.first, text_rect.top, span.second, text_rect.bottom}, cell_text(column, e), small, theme.text_muted,
                        cell_format(column));
        }
    }
}

// A folder's size cell uses its item count when the lookup gives one; files pass nothing. Origin
// and Deleted pass nullptr to the model helpers when no trashed_from lookup is set.
std::string FileView::cell_text(Column column, const model::DirectoryEntry& e) const
{
    switch (column) {
    case Column::Name: return e.name;
    case Column::Size:
        return model::size_text(e, e.is_folder && m_model.item_count ? m_model.item_count(e) : std::nullopt);
    case Column::Type: return model::type_text(e);
    case Column::Modified: return model::modified_text(e);
    case Column::Origin: return model::origin_text(m_model.trashed_from ? m_model.trashed_from(e) : nullptr);
    case Column::Deleted: return model::deleted_text(m_model.trashed_from ? m_model.trashed_from(e) : nullptr);
    }
    return {};
}

void FileView::draw_header(Painter& p, const Theme& theme)
{
    const auto& g = m_geometry;
    Rect header = g.header_rect(m_model.viewport);
    p.fill_rect(header, theme.surface);
    p.draw_line({header.left, header.bottom - 0.5f}, {header.right, header.bottom - 0.5f}, theme.border, 1);
    TextStyle style = theme.small;
    // The header font is the theme's small style scaled like the list font, in semibold.
    style.size *= m_model.zoom * m_text_scale * m_ui_scale;
    style.weight = FontWeight::Semibold;
    for (auto column : g.shown_columns()) {
        std::string text = i18n::t(title_key(column));
        if (sort_key(column) == m_model.sort_by)
            text += m_model.sort_order == model::SortOrder::Ascending ? " ▴" : " ▾";
        auto span = *g.column(column);
        TextLayout format = cell_format(column);
        // Titles always elide at the end, even Origin, whose cells elide in the middle.
        format.elide = Elide::End;
        // The Name title is nudged in 4 px to line up with the icons' inset in the rows below.
        if (column == Column::Name)
            span.first += 4 * m_ui_scale;
        p.draw_text({span.first, header.top, span.second, header.bottom}, text, style, theme.text_muted, format);
        // A thin rule marks the edge that a drag resizes.
        if (column != Column::Name) {
            // This is the same edge that edge_at hit-tests, half a margin left of the column,
            // rounded and shifted half a pixel so a 1 px line falls on a single pixel column.
            float edge = std::round(span.first - g.margin() / 2) + 0.5f;
            float inset = header.height() * 0.3f;
            p.draw_line({edge, header.top + inset}, {edge, header.bottom - inset}, theme.border, 1);
        }
    }
}

// The icon side is what the cell height leaves after 12 units of top padding, two label lines and
// 12 units of bottom padding, held between 44 px and 1.3 × 46 units. At zoom 1, scale 1, a cell
// height of 104 and a line height of 18: 104 − 12 − 36 − 12 = 44.
void FileView::draw_grid(Painter& p, const Theme& theme, const Rect& visible)
{
    const auto& g = m_geometry;
    auto [first, last] = g.visible_range(visible);
    last = std::min(last, count());
    float z = m_model.zoom, s = m_ui_scale;
    TextStyle font = list_font(theme);
    // Two lines for the name, as users know grids: a long name wraps, then ends in "…".
    float label_h = line_height(font);
    float side = g.cell_height() - 12 * z * s - 2 * label_h - 12 * z * s;
    side = std::min(std::max(side, 44.0f * s), 1.3f * 46 * z * s);
    auto focused = m_model.selection ? m_model.selection->focused() : std::nullopt;

    for (size_t i = first; i < last; ++i) {
        const auto& e = entry(i);
        Rect cell = g.item_rect(i);
        // visible_range covers whole rows, so each cell is still tested against the visible rect.
        if (!cell.intersects(visible))
            continue;
        if (selected(i))
            p.fill_rounded_rect(cell, theme.px(10), theme.selection);
        else if (m_hovered == i)
            p.fill_rounded_rect(cell, theme.px(10), theme.hover);
        if (m_model.focused && focused == i)
            kavo_ui::draw_focus_ring(p, {cell, theme.px(10)}, theme);
        if (m_model.drop_target == i) {
            p.fill_rounded_rect(cell, theme.px(10), theme.accent.with_alpha(0.25f));
            p.stroke_rounded_rect(cell, theme.px(10), theme.accent, 2);
        }
        OpacityScope dim(p, m_model.is_cut && m_model.is_cut(e) ? k_cut_opacity : 1.0f);
        // Folder icons are capped at 46 units and centred vertically in the space a file icon
        // would take, so every label starts at the same height.
        float icon = e.is_folder ? std::min(side, 46 * z * s) : side;
        Rect square = Rect::from_xywh(cell.center().x - icon / 2, cell.top + 12 * z * s + (side - icon) / 2, icon, icon);
        draw_item_icon(p, theme, e, square);
        draw_cell_badges(p, theme, e, square, font);
        float label_top = cell.top + 12 * z * s + side + 6 * z * s;
        // While renaming, the icon and badges are still drawn but the label is skipped.
        if (m_model.renaming == i)
            continue;
        float label_w = cell.width() - 12 * s;
        // At most two wrapped lines, each centred one line height below the last.
        for (const auto& line : wrap_text(e.name, font, label_w, 2)) {
            p.draw_text({cell.left + 6 * s, label_top, cell.right - 6 * s, label_top + label_h}, line, font, theme.text,
                        {HAlign::Center, VAlign::Middle, Elide::None});
            label_top += label_h;
        }
    }
}

EventResult FileView::handle_event(const Event& e)
{
    // Only pointer and key events are handled; any other kind of event is ignored.
    if (auto* pointer = std::get_if<PointerEvent>(&e))
        return handle_pointer(*pointer);
    if (auto* key = std::get_if<KeyEvent>(&e))
        return handle_key(*key);
    return EventResult::Ignored;
}

// Any primary press inside the list header is consumed, even between columns. A press within reach
// of a column's edge starts a resize from the pointer's x and the column's current unscaled width;
// a press on a sortable title pushes a SortByColumn request.
bool FileView::press_header(Point p)
{
    if (m_model.view_mode != model::ViewMode::List || !m_geometry.header_rect(m_model.viewport).contains(p))
        return false;
    if (auto edge = m_geometry.edge_at(p, m_model.viewport)) {
        m_resize = Resize{*edge, p.x, m_geometry.unscaled_width(*edge)};
        return true;
    }
    for (auto column : m_geometry.shown_columns()) {
        auto span = *m_geometry.column(column);
        if (p.x >= span.first && p.x < span.second) {
            if (auto key = sort_key(column))
                m_requests->push(command::SortByColumn{*key});
            break;
        }
    }
    return true;
}

EventResult FileView::handle_pointer(const PointerEvent& e)
{
    // Leaving the view cancels a resize and a band without sending a band request, clears hover,
    // and asks for a repaint only if something drawn changes.
    if (e.action == PointerAction::Leave) {
        m_resize.reset();
        if (m_band && m_band->active)
            m_paint_dirty = true;
        m_band.reset();
        if (m_hovered) {
            m_hovered.reset();
            m_paint_dirty = true;
        }
        return EventResult::Ignored;
    }
    m_last_cursor = e.position;
    // A resize in progress takes every event until release, so hover, bands and clicks are skipped
    // meanwhile.
    if (m_resize) {
        if (e.action == PointerAction::Move) {
            // The columns are anchored on the right: moving the left edge leftwards widens.
            float k = m_model.zoom * m_text_scale * m_ui_scale;
            // Pointer travel is divided by the scale to get unscaled units: start width 158 at
            // zoom 1, text scale 1 and UI scale 2, with the pointer 40 px further left, gives 158
            // + 40 / 2 = 178.
            float width = m_resize->start_width + (m_resize->start_x - e.position.x) / k;
            m_widths[size_t(m_resize->column)] = std::clamp(width, FileViewGeometry::k_min_column, FileViewGeometry::k_max_column);
            m_geometry = geometry_for(m_bounds);
            m_paint_dirty = true;
        } else if (e.action == PointerAction::Up) {
            m_resize.reset();
        }
        return EventResult::Handled;
    }
    auto index = item_at(e.position);
    switch (e.action) {
    case PointerAction::Move: {
        if (index != m_hovered) {
            m_hovered = index;
            m_paint_dirty = true;
        }
        if (m_band) {
            update_band(e.position);
            return EventResult::Handled;
        }
        // A plain press becomes DragStart once the pointer strays more than k_drag_threshold from
        // where it went down; the pending press is then dropped, so the request is pushed only
        // once.
        if (m_pending && std::hypot(e.position.x - m_pending->position.x, e.position.y - m_pending->position.y) > k_drag_threshold) {
            m_requests->push(command::DragStart{m_pending->path, m_pending->is_folder, m_pending->position});
            m_pending.reset();
        }
        return m_bounds.contains(e.position) ? EventResult::Handled : EventResult::Ignored;
    }
    case PointerAction::Down:
        // The header is checked before items, so a press on it never selects a row scrolled
        // beneath it.
        if (e.button == PointerButton::Primary && press_header(e.position))
            return EventResult::Handled;
        if (!index) {
            if (!m_bounds.contains(e.position))
                return EventResult::Ignored;
            if (e.button == PointerButton::Primary)
                m_band = Band{e.position, e.position, e.modifiers.primary || e.modifiers.shift, false};
            return EventResult::Handled;
        }
        if (e.button == PointerButton::Primary) {
            // The click and its modifiers go out as a request for the explorer to act on; only an
            // unmodified press can turn into a drag.
            m_requests->push(command::ItemClicked{*index, e.modifiers.primary, e.modifiers.shift});
            if (!e.modifiers.primary && !e.modifiers.shift) {
                const auto& item = entry(*index);
                m_pending = PendingPress{item.path, item.is_folder, e.position};
                m_requests->push(command::PressOnItem{item.path, item.is_folder, e.position});
            }
        } else if (e.button == PointerButton::Secondary) {
            m_requests->push(command::ContextMenuOnItem{*index});
        }
        return EventResult::Handled;
    case PointerAction::Up:
        m_pending.reset();
        // std::exchange both takes the band and clears it, so the next press starts without one.
        if (auto band = std::exchange(m_band, std::nullopt)) {
            // A click on empty space without a band clears the selection.
            if (band->active)
                m_paint_dirty = true;
            else if (!band->additive)
                m_requests->push(command::BandSelect{{}, false, true});
            return EventResult::Handled;
        }
        return m_bounds.contains(e.position) ? EventResult::Handled : EventResult::Ignored;
    case PointerAction::Leave: break;
    }
    return EventResult::Ignored;
}

// The band stays inactive until the pointer leaves the threshold circle around its origin. The
// first active update marks its request as started, and later ones do not.
void FileView::update_band(Point p)
{
    m_band->current = p;
    if (!m_band->active && std::hypot(p.x - m_band->origin.x, p.y - m_band->origin.y) <= k_drag_threshold)
        return;
    bool started = !m_band->active;
    m_band->active = true;
    Rect band{std::min(m_band->origin.x, p.x), std::min(m_band->origin.y, p.y), std::max(m_band->origin.x, p.x),
              std::max(m_band->origin.y, p.y)};
    std::vector<size_t> covered;
    // The geometry's range gives candidate entries; the rect test then drops any of them the band
    // does not touch, such as grid cells beside it in a covered row.
    auto [first, last] = m_geometry.visible_range(band);
    for (size_t i = first; i < std::min(last, count()); ++i)
        if (m_geometry.item_rect(i).intersects(band))
            covered.push_back(i);
    m_requests->push(command::BandSelect{std::move(covered), m_band->additive, started});
    m_paint_dirty = true;
}

EventResult FileView::handle_key(const KeyEvent& e)
{
    // Arrow keys act only in grid mode, with focus, a non-empty list, and neither primary nor alt
    // held.
    if (m_model.view_mode != model::ViewMode::Grid || !m_model.focused || count() == 0 || e.modifiers.primary || e.modifiers.alt)
        return EventResult::Ignored;
    size_t last = count() - 1;
    // Moves start from the focused entry, or 0 without one, clamped to the last. With 10 entries,
    // 4 columns and entry 7 focused, Down gives min(11, 9) = 9 and Up gives 3.
    size_t from = std::min(m_model.selection && m_model.selection->focused() ? *m_model.selection->focused() : 0, last);
    size_t columns = m_geometry.columns();
    size_t to;
    switch (e.key) {
    case Key::Down: to = std::min(from + columns, last); break;
    case Key::Up: to = from >= columns ? from - columns : 0; break;
    case Key::Right: to = std::min(from + 1, last); break;
    case Key::Left: to = from > 0 ? from - 1 : 0; break;
    default: return EventResult::Ignored;
    }
    m_requests->push(command::MoveSelection{to, e.modifiers.shift});
    return EventResult::Handled;
}

// An index past the list gives an empty string rather than reading outside it.
std::string FileView::name(size_t index) const { return index < count() ? entry(index).name : std::string(); }

std::optional<size_t> FileView::focused() const
{
    auto primary = m_model.selection ? m_model.selection->focused() : std::nullopt;
    // A focus index beyond the current list is reported as none.
    return primary && *primary < count() ? primary : std::nullopt;
}

std::vector<size_t> FileView::selected() const
{
    return m_model.selection ? m_model.selection->selected() : std::vector<size_t>{};
}

AccessNode FileView::item(size_t i) const
{
    const auto& e = entry(i);
    AccessNode item;
    item.role = AccessRole::ListItem;
    item.name = e.name;
    item.description = collab::accessible_description(e);
    item.bounds = m_geometry.item_rect(i);
    if (selected(i))
        item.states |= k_state_selected;
    if (focused() == i)
        item.states |= k_state_focused;
    // Position is one-based: the third of 20 entries reports (3, 20). In list mode the non-name
    // cells follow in the order of the shown columns.
    item.position = std::pair{i + 1, count()};
    item.actions = {"open"};
    if (table_shown())
        for (auto column : m_geometry.shown_columns())
            if (column != Column::Name)
                item.cells.push_back(cell_text(column, e));
    return item;
}

void FileView::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode list;
    list.role = AccessRole::List;
    list.name = i18n::t("files-a11y-list");
    list.bounds = m_model.viewport ? m_bounds.intersected(*m_model.viewport) : m_bounds;
    list.multiselectable = true;
    if (m_model.focused)
        list.states |= k_state_focused;
    // The list node's value and position describe the focused entry.
    if (auto primary = focused()) {
        list.value = entry(*primary).name;
        list.position = std::pair{*primary + 1, count()};
    }
    if (table_shown()) {
        for (auto column : m_geometry.shown_columns())
            list.columns.push_back(i18n::t(title_key(column)));
    }
    // When lazy items are allowed, the view hands itself over and rows are built on request
    // through count, name and item; otherwise each entry becomes a child node here.
    if (kavo_ui::LazyAccessItems::allowed()) {
        list.items = this;
    } else {
        list.children.reserve(count());
        for (size_t i = 0; i < count(); ++i)
            list.children.push_back(item(i));
    }
    out.push_back(std::move(list));
}

}
