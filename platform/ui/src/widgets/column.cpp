/*
 * Stacks child widgets top to bottom with padding around the stack and spacing between children.
 * Each item is a non-owning widget pointer with a flex weight, and add_owned also keeps the widget
 * alive in m_owned. measure reports the natural height, while layout gives fixed children their
 * measured height and shares the leftover height among flex children by weight. Drawing, overlays,
 * accessibility, visiting and paint-dirty queries walk the children in insertion order, and events
 * go through m_router with the same list.
 */
#include "kavo_ui/widgets.hpp"

namespace kavo_ui {

void Column::add(Widget& child, float flex) { m_items.push_back({&child, flex}); }

// The raw pointer is taken before the move: moving a unique_ptr leaves the widget where it is, so
// the item and m_owned refer to the same object.
void Column::add_owned(std::unique_ptr<Widget> child, float flex)
{
    m_items.push_back({child.get(), flex});
    m_owned.push_back(std::move(child));
}

// Owned widgets are destroyed here, so m_items is emptied in the same call and no item is left
// pointing at one of them.
void Column::clear()
{
    m_items.clear();
    m_owned.clear();
    m_router.reset();
}

// Flex children count with their measured height here too; flex only matters once layout has a
// fixed height to share.
Size Column::measure(float available_width, const Theme& theme)
{
    // Children measure against the width left after padding on both sides, and padding is counted
    // once above and once below.
    float inner = available_width - 2 * theme.px(m_padding);
    float h = 2 * theme.px(m_padding);
    for (size_t i = 0; i < m_items.size(); ++i) {
        h += m_items[i].widget->measure(inner, theme).height;
        // Spacing goes only between neighbours: three children add two gaps.
        if (i + 1 < m_items.size())
            h += theme.px(m_spacing);
    }
    return {available_width, h};
}

void Column::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    Rect inner = bounds.inset(theme.px(m_padding));
    std::vector<Size> sizes;
    sizes.reserve(m_items.size());
    // fixed sums the measured heights of children with flex 0 or less plus all gaps; flex_total
    // sums the weights of the others.
    float fixed = 0, flex_total = 0;
    for (auto& item : m_items) {
        sizes.push_back(item.widget->measure(inner.width(), theme));
        if (item.flex > 0)
            flex_total += item.flex;
        else
            fixed += sizes.back().height;
    }
    if (!m_items.empty())
        fixed += theme.px(m_spacing) * float(m_items.size() - 1);
    // Clamped at zero, so when fixed children overflow, flex children get no height rather than a
    // negative one.
    float leftover = std::max(0.0f, inner.height() - fixed);
    float y = inner.top;
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        // Example: inner height 300, spacing 10, a fixed child of 50 and flex weights 1 and 2;
        // fixed is 70, leftover 230, so the flex children get about 76.7 and 153.3. flex_total is
        // only divided by when this item's flex is positive, so it is never zero here.
        float h = item.flex > 0 ? leftover * item.flex / flex_total : sizes[i].height;
        // Centered children keep their measured width, capped at the inner width; otherwise every
        // child spans the full inner width.
        float w = m_align == Align::Center ? std::min(sizes[i].width, inner.width()) : inner.width();
        float x = m_align == Align::Center ? inner.center().x - w / 2 : inner.left;
        item.widget->layout(Rect::from_xywh(x, y, w, h), theme);
        y += h + theme.px(m_spacing);
    }
}

void Column::draw_contents(Painter& p, const Theme& theme)
{
    for (auto& item : m_items)
        item.widget->draw(p, theme);
}

void Column::draw_overlay(Painter& p, const Theme& theme)
{
    for (auto& item : m_items)
        item.widget->draw_overlay(p, theme);
}

EventResult Column::handle_event(const Event& e)
{
    std::vector<Widget*> children;
    children.reserve(m_items.size());
    for (auto& item : m_items)
        children.push_back(item.widget);
    return m_router.route(e, children);
}

void Column::accessibility(std::vector<AccessNode>& out) const
{
    for (auto& item : m_items)
        item.widget->accessibility(out);
}

void Column::visit_children(const std::function<void(Widget&)>& fn)
{
    for (auto& item : m_items)
        fn(*item.widget);
}

// |= rather than || so each child's flag is taken even after one has reported dirty.
bool Column::take_paint_dirty()
{
    bool dirty = false;
    for (auto& item : m_items)
        dirty |= item.widget->take_paint_dirty();
    return dirty;
}

}
