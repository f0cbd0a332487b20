/*
 * Keeps one selected flag per item plus a running count, an anchor for range extension and a
 * focused index, following the usual list click and keyboard rules. Single-item changes go through
 * set, and the bulk paths reset or refill m_selected directly, so the count always matches the
 * true flags. insert_at and erase_at keep the anchor and focus on the same items as the list
 * changes.
 */
#include "kavo_ui/selection_model.hpp"

#include <algorithm>

namespace kavo_ui {

void SelectionModel::reset(size_t count)
{
    m_flags.assign(count, false);
    m_selected = 0;
    m_anchor.reset();
    m_focused.reset();
}

void SelectionModel::set(size_t index, bool on)
{
    // Out-of-range and unchanged calls do nothing, which keeps the count right when an index is
    // repeated.
    if (index >= m_flags.size() || m_flags[index] == on)
        return;
    m_flags[index] = on;
    m_selected += on ? 1 : -1;
}

void SelectionModel::clear()
{
    std::fill(m_flags.begin(), m_flags.end(), false);
    m_selected = 0;
    m_anchor.reset();
    m_focused.reset();
}

void SelectionModel::select_range(size_t a, size_t b)
{
    std::fill(m_flags.begin(), m_flags.end(), false);
    m_selected = 0;
    // Inclusive in either order and cut off at the end; the anchor and focus are left alone.
    for (size_t i = std::min(a, b); i <= std::max(a, b) && i < m_flags.size(); ++i)
        set(i, true);
}

void SelectionModel::select_only(size_t index)
{
    if (index >= m_flags.size())
        return;
    select_range(index, index);
    m_anchor = index;
    m_focused = index;
}

void SelectionModel::toggle(size_t index)
{
    if (index >= m_flags.size())
        return;
    set(index, !m_flags[index]);
    m_anchor = index;
    m_focused = index;
}

void SelectionModel::apply_click(size_t index, bool primary, bool shift)
{
    if (index >= m_flags.size())
        return;
    // Shift extends from the anchor, the primary modifier toggles, and a plain click selects only
    // this item.
    if (shift)
        move_to(index, true);
    else if (primary)
        toggle(index);
    else
        select_only(index);
}

void SelectionModel::select_all()
{
    std::fill(m_flags.begin(), m_flags.end(), true);
    m_selected = m_flags.size();
}

void SelectionModel::move_to(size_t index, bool extend)
{
    if (index >= m_flags.size())
        return;
    if (extend) {
        // With anchor 2, move_to(5, true) selects items 2 to 5; without an anchor the range is
        // just the index, which then becomes the anchor.
        select_range(m_anchor.value_or(index), index);
        if (!m_anchor)
            m_anchor = index;
        m_focused = index;
    } else {
        select_only(index);
    }
}

void SelectionModel::set_selected(const std::vector<size_t>& indices)
{
    std::fill(m_flags.begin(), m_flags.end(), false);
    m_selected = 0;
    for (size_t i : indices)
        set(i, true);
}

void SelectionModel::set_focused(std::optional<size_t> index)
{
    if (index && *index >= m_flags.size())
        index.reset();
    m_focused = index;
    if (index && !m_anchor)
        m_anchor = index;
}

std::vector<size_t> SelectionModel::selected() const
{
    std::vector<size_t> out;
    out.reserve(m_selected);
    for (size_t i = 0; i < m_flags.size() && out.size() < m_selected; ++i)
        if (m_flags[i])
            out.push_back(i);
    return out;
}

void SelectionModel::insert_at(size_t index, bool selected)
{
    // An index past the end appends.
    index = std::min(index, m_flags.size());
    m_flags.insert(m_flags.begin() + static_cast<std::ptrdiff_t>(index), selected);
    m_selected += selected ? 1 : 0;
    for (auto* role : {&m_anchor, &m_focused})
        if (*role && **role >= index)
            ++**role;
}

void SelectionModel::erase_at(size_t index)
{
    if (index >= m_flags.size())
        return;
    m_selected -= m_flags[index] ? 1 : 0;
    m_flags.erase(m_flags.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto* role : {&m_anchor, &m_focused}) {
        if (!*role || **role < index)
            continue;
        // An anchor or focus on the erased item moves to the item that takes its place, or to the
        // new last item: erasing index 2 of three leaves it on 1.
        if (**role > index)
            --**role;
        else if (m_flags.empty())
            role->reset();
        else
            **role = std::min(index, m_flags.size() - 1);
    }
}

}
