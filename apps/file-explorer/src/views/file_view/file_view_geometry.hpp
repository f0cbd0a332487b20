#pragma once

#include "model/directory_entry.hpp"

#include "kavo_ui/geometry.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace files::views {

// The columns of the list. Name is always shown and takes what the others leave; the others sit
// right-aligned at the widths their set gives them, or the width the user dragged.
enum class Column : uint8_t { Name, Size, Type, Modified, Origin, Deleted };
inline constexpr size_t k_column_count = 6;
// A folder's columns, or the Trash's, whose items tell where they came from and when they went.
enum class ColumnSet : uint8_t { Folder, Trash };
// Widths the user gave columns by dragging a header's edge, in unscaled pixels; 0 keeps the
// column's own width.
using ColumnWidths = std::array<float, k_column_count>;
using Span = std::pair<float, float>;

// The arithmetic of the file view: where every row, cell and column is, and which entry a point
// hits, computed from the view mode, zoom z, text scale t, UI scale and the bounds alone — never
// by walking the entries.
class FileViewGeometry {
public:
    FileViewGeometry(model::ViewMode mode, float zoom, float text_scale, float ui_scale, kavo_ui::Rect bounds, size_t count,
                     ColumnSet set = ColumnSet::Folder, const ColumnWidths& widths = {});

    model::ViewMode mode() const { return m_mode; }
    float zoom() const { return m_z; }
    float text_scale() const { return m_t; }
    const kavo_ui::Rect& bounds() const { return m_bounds; }
    size_t count() const { return m_count; }

    // List mode.
    float header_height() const;
    float row_height() const;
    float margin() const;  // the inner margin p of the columns
    bool shows_size() const;
    bool shows_modified() const;
    ColumnSet column_set() const { return m_set; }
    // Horizontal spans (left, right) of the columns; absent when a column is hidden. A column
    // shows once the view is wide enough for it, and gives way again when the widths the user
    // dragged would leave the name too narrow.
    Span name_column() const { return *m_spans[0]; }
    std::optional<Span> column(Column c) const { return m_spans[size_t(c)]; }
    std::optional<Span> size_column() const { return column(Column::Size); }
    std::optional<Span> modified_column() const { return column(Column::Modified); }
    // The shown columns from left to right, Name first.
    std::vector<Column> shown_columns() const;
    // The column whose left edge in the header is under a point: dragging it there resizes that
    // column (the columns right of it stay, the name gives or takes the room).
    std::optional<Column> edge_at(kavo_ui::Point p, const std::optional<kavo_ui::Rect>& viewport) const;
    // The width a column has now, in unscaled pixels, and the bounds a drag keeps it within.
    float unscaled_width(Column c) const;
    static constexpr float k_min_column = 48, k_max_column = 640, k_min_name = 120;
    // The header band, pinned to the viewport top once the content scrolled under it.
    kavo_ui::Rect header_rect(const std::optional<kavo_ui::Rect>& viewport) const;

    // Grid mode.
    float grid_margin() const { return 10 * m_z * m_s; }
    float base_cell_width() const;
    float gap() const;
    float cell_width() const { return m_cell_w; }
    float cell_height() const { return m_cell_h; }
    size_t columns() const { return m_columns; }

    // Both modes.
    kavo_ui::Rect item_rect(size_t index) const;
    float content_height() const;
    float preferred_width() const;
    // The entry under a point (window coordinates), if any. In list mode a pinned header covers
    // the rows under it.
    std::optional<size_t> hit(kavo_ui::Point p, const std::optional<kavo_ui::Rect>& viewport = std::nullopt) const;
    // The half-open index range of entries that intersect the visible rectangle.
    std::pair<size_t, size_t> visible_range(const kavo_ui::Rect& visible) const;

private:
    void place_columns(const ColumnWidths& widths);

    model::ViewMode m_mode;
    float m_z, m_t, m_s;
    kavo_ui::Rect m_bounds;
    size_t m_count;
    float m_cell_w = 0, m_cell_h = 0;
    size_t m_columns = 1;
    ColumnSet m_set;
    std::array<std::optional<Span>, k_column_count> m_spans;
};

}
