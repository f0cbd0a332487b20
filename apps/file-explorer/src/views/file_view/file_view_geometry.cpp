/*
 * Works out where everything in the file view sits from the view mode, zoom, text and UI scales,
 * bounds, entry count, column set and dragged widths, all fixed when it is built. List mode places
 * a header and then fixed-height rows, with the name column taking whatever the right-anchored
 * data columns leave. Grid mode fits as many equal cells per row as the width allows. Hit tests,
 * visible ranges, item rects and content height are plain arithmetic over those values, so the
 * geometry must be rebuilt whenever any input changes.
 */
#include "views/file_view/file_view_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace files::views {

using kavo_ui::Point;
using kavo_ui::Rect;

namespace {

struct ColumnRule {
    Column column;
    float width;      // unscaled, before the user drags it
    float shows_from; // the unscaled view width above which the column is shown
};

// Left to right after the name. A rule with a larger shows_from is the first to give way.
constexpr ColumnRule k_folder_columns[] = {
    {Column::Size, 96, 340},
    {Column::Type, 170, 760},
    {Column::Modified, 158, 560},
};
// In both sets Size has the lowest threshold, so it is the last column to give way.
constexpr ColumnRule k_trash_columns[] = {
    {Column::Origin, 220, 500},
    {Column::Deleted, 158, 660},
    {Column::Size, 96, 340},
};

std::span<const ColumnRule> rules_of(ColumnSet set)
{
    if (set == ColumnSet::Trash)
        return k_trash_columns;
    return k_folder_columns;
}

}

FileViewGeometry::FileViewGeometry(model::ViewMode mode, float zoom, float text_scale, float ui_scale, Rect bounds, size_t count,
                                   ColumnSet set, const ColumnWidths& widths)
    : m_mode(mode), m_z(zoom), m_t(text_scale), m_s(ui_scale), m_bounds(bounds), m_count(count), m_set(set)
{
    place_columns(widths);
    if (mode != model::ViewMode::Grid)
        return;
    float a = std::max(bounds.width() - 2 * grid_margin(), 0.0f);
    float b = base_cell_width();
    float g = gap();
    // Cell height grows 36 units for each unit of text scale above 1; a text scale of 1.5 at zoom
    // 1 and scale 1 gives 104 + 18 = 122.
    float h = (104 * m_z + 36 * m_z * std::max(m_t - 1, 0.0f)) * m_s;
    // Two cells stretch to fill a row that cannot hold two base cells; 132 is a pixel floor of
    // its own, not scaled.
    m_cell_w = (a < 2 * b + g && (a - g) / 2 >= 132) ? (a - g) / 2 : b;
    m_cell_h = m_cell_w < b ? std::min(h, 0.9f * m_cell_w) : h;
    m_columns = m_cell_w + g <= 0 ? 1 : std::max<size_t>(1, size_t(std::floor((a + g) / (m_cell_w + g))));
}

float FileViewGeometry::header_height() const { return 30 * m_z * m_t * m_s; }
float FileViewGeometry::row_height() const { return 34 * m_z * m_t * m_s; }
float FileViewGeometry::margin() const { return 10 * m_z * m_s; }
bool FileViewGeometry::shows_modified() const { return modified_column().has_value(); }
bool FileViewGeometry::shows_size() const { return size_column().has_value(); }
float FileViewGeometry::base_cell_width() const { return 112 * m_z * m_t * m_s; }
float FileViewGeometry::gap() const { return 16 * m_z * std::sqrt(m_t) * m_s; }

// A rule is shown when the bounds exceed its threshold times the scale; at scale 1 and width 700
// the folder set shows Size and Modified but not Type. Dragged widths are clamped, and defaults
// apply where none was dragged.
void FileViewGeometry::place_columns(const ColumnWidths& widths)
{
    float k = m_z * m_t * m_s;
    auto rules = rules_of(m_set);
    std::vector<bool> shown(rules.size());
    for (size_t i = 0; i < rules.size(); ++i)
        shown[i] = m_bounds.width() > rules[i].shows_from * k;
    for (;;) {
        m_spans.fill(std::nullopt);
        float right = m_bounds.right - margin();
        for (size_t i = rules.size(); i-- > 0;) {
            if (!shown[i])
                continue;
            float chosen = widths[size_t(rules[i].column)];
            float width = (chosen > 0 ? std::clamp(chosen, k_min_column, k_max_column) : rules[i].width) * k;
            m_spans[size_t(rules[i].column)] = Span{right - width, right};
            right -= width + margin();
        }
        float left = m_bounds.left + margin();
        // The name span never inverts: its right end is at least its left.
        m_spans[0] = Span{left, std::max(left, right)};
        if (right - left >= k_min_name * k)
            return;
        // The widths dragged leave the name too little: the column that came last gives way.
        size_t last = rules.size();
        for (size_t i = 0; i < rules.size(); ++i)
            if (shown[i] && (last == rules.size() || rules[i].shows_from > rules[last].shows_from))
                last = i;
        if (last == rules.size() || widths == ColumnWidths{})
            return;
        shown[last] = false;
    }
}

std::vector<Column> FileViewGeometry::shown_columns() const
{
    std::vector<Column> out{Column::Name};
    for (const auto& rule : rules_of(m_set))
        if (m_spans[size_t(rule.column)])
            out.push_back(rule.column);
    return out;
}

std::optional<Column> FileViewGeometry::edge_at(Point p, const std::optional<Rect>& viewport) const
{
    if (m_mode != model::ViewMode::List || !header_rect(viewport).contains(p))
        return std::nullopt;
    float reach = 4 * m_s;
    for (auto c : shown_columns()) {
        if (c == Column::Name)
            continue;
        // The edge lies in the middle of the margin left of the column.
        float edge = m_spans[size_t(c)]->first - margin() / 2;
        // A point within 4 scaled px of the edge counts as on it.
        if (std::abs(p.x - edge) <= reach)
            return c;
    }
    return std::nullopt;
}

float FileViewGeometry::unscaled_width(Column c) const
{
    auto span = m_spans[size_t(c)];
    float k = m_z * m_t * m_s;
    // A hidden column or a zero scale gives 0; otherwise a resize drag starts from the width on
    // screen.
    return span && k > 0 ? (span->second - span->first) / k : 0;
}

Rect FileViewGeometry::header_rect(const std::optional<Rect>& viewport) const
{
    float top = m_bounds.top;
    // The header sticks to the viewport's top once that is scrolled past the bounds' top.
    if (viewport && viewport->top > top)
        top = viewport->top;
    return {m_bounds.left, top, m_bounds.right, top + header_height()};
}

Rect FileViewGeometry::item_rect(size_t i) const
{
    if (m_mode == model::ViewMode::List) {
        float top = m_bounds.top + header_height() + row_height() * float(i);
        return {m_bounds.left, top, m_bounds.right, top + row_height()};
    }
    size_t column = i % m_columns, row = i / m_columns;
    float x = m_bounds.left + grid_margin() + float(column) * (m_cell_w + gap());
    float y = m_bounds.top + grid_margin() + float(row) * (m_cell_h + gap());
    return {x, y, x + m_cell_w, y + m_cell_h};
}

float FileViewGeometry::content_height() const
{
    if (m_mode == model::ViewMode::List)
        return header_height() + row_height() * float(m_count) + 6 * m_s;
    // Rows round up: 10 entries at 4 per row make 3 rows.
    size_t rows = (m_count + m_columns - 1) / m_columns;
    return grid_margin() + float(rows) * (m_cell_h + gap());
}

float FileViewGeometry::preferred_width() const
{
    if (m_mode == model::ViewMode::Grid)
        return m_cell_w + 2 * grid_margin();
    return m_bounds.width();
}

std::optional<size_t> FileViewGeometry::hit(Point p, const std::optional<Rect>& viewport) const
{
    if (p.x < m_bounds.left || p.x >= m_bounds.right || p.y < m_bounds.top)
        return std::nullopt;
    std::optional<size_t> index;
    if (m_mode == model::ViewMode::List) {
        if (header_rect(viewport).contains(p) || p.y < m_bounds.top + header_height())
            return std::nullopt;
        index = size_t(std::floor((p.y - m_bounds.top - header_height()) / row_height()));
    } else {
        float x = p.x - m_bounds.left - grid_margin();
        float y = p.y - m_bounds.top - grid_margin();
        if (x < 0 || y < 0)
            return std::nullopt;
        float stride_x = m_cell_w + gap(), stride_y = m_cell_h + gap();
        auto column = size_t(std::floor(x / stride_x));
        auto row = size_t(std::floor(y / stride_y));
        // A point in the gap between cells hits nothing.
        if (x - float(column) * stride_x >= m_cell_w || y - float(row) * stride_y >= m_cell_h || column >= m_columns)
            return std::nullopt;
        index = row * m_columns + column;
    }
    // The arithmetic can name an index past the last entry, below the last row or in the last
    // row's empty cells; such points hit nothing.
    if (*index >= m_count)
        return std::nullopt;
    return index;
}

// Returns a half-open range. With a 30-unit header and 34-unit rows, a visible span from 0 to 100
// below the bounds' top gives floor(−30 / 34) clamped to 0 and ceil(70 / 34) = 3, so rows 0 to 2.
// The grid counts whole rows times columns.
std::pair<size_t, size_t> FileViewGeometry::visible_range(const Rect& visible) const
{
    if (m_count == 0 || visible.is_empty())
        return {0, 0};
    float top = visible.top - m_bounds.top, bottom = visible.bottom - m_bounds.top;
    size_t first, last;
    if (m_mode == model::ViewMode::List) {
        float origin = header_height();
        first = size_t(std::max(0.0f, std::floor((top - origin) / row_height())));
        last = size_t(std::max(0.0f, std::ceil((bottom - origin) / row_height())));
    } else {
        float stride = m_cell_h + gap();
        size_t first_row = size_t(std::max(0.0f, std::floor((top - grid_margin()) / stride)));
        size_t last_row = size_t(std::max(0.0f, std::ceil((bottom - grid_margin()) / stride)));
        first = first_row * m_columns;
        last = last_row * m_columns;
    }
    return {std::min(first, m_count), std::min(last, m_count)};
}

}
