/*
 * A location bar that shows the current folder as clickable breadcrumbs and turns into an
 * autocomplete text entry for typing a location. update rebuilds the trail only when its inputs
 * change, and layout places the trail's items; drawing, hit testing, keyboard focus and
 * accessibility all read those placed items. The bar never navigates itself: clicks, Enter and
 * submitted text push OpenCrumb or OpenTypedPath requests onto the shared queue. While editing,
 * events, drawing and accessibility go to the entry instead, and repaints are tracked by
 * m_paint_dirty together with the entry's own flag.
 */
#include "views/path_bar/path_bar.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>

namespace files::views {

using namespace kavo_ui;

PathBar::PathBar(command::RequestQueueHandle requests)
    : m_requests(std::move(requests)), m_entry("files.path_input", i18n::t("files-path-placeholder"))
{
    m_id = "path_bar";
    // The provider reads m_inputs when called, so completions follow the latest update.
    m_entry.set_candidate_provider([this](std::string_view text) {
        // A candidate keeps what was typed before the last "/" so the text stays as the user
        // wrote it ("~/Doc" completes to "~/Documents/").
        std::string typed_folder(text.substr(0, text.rfind('/') == std::string_view::npos ? 0 : text.rfind('/') + 1));
        std::vector<Autocomplete::Candidate> out;
        for (auto& c : completion_candidates(text, m_inputs.home, m_inputs.current))
            out.push_back({c.name, typed_folder + c.name + (c.is_folder ? "/" : ""), c.is_folder});
        return out;
    });
}

void PathBar::update(Inputs inputs)
{
    // Identical inputs return early, so hover and keyboard focus survive repeated updates.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    // A named location (account, Trash) builds its trail from its own root and label instead of
    // home or workspaces.
    m_trail = m_inputs.named ? build_named_breadcrumbs(m_inputs.current, m_inputs.named->root, m_inputs.named->label, m_inputs.named->icon)
                              : build_breadcrumbs(m_inputs.current, m_inputs.home, m_inputs.workspace_roots);
    // Focus and hover are crumb indices into the old trail, so they are dropped with it.
    m_focus_segment.reset();
    m_hovered.reset();
    m_paint_dirty = true;
}

void PathBar::begin_edit()
{
    // The entry starts from the home-shortened form, e.g. "~/Documents", not the full path.
    m_entry.begin_edit(display_form(m_inputs.current, m_inputs.home));
    // Whichever way editing begins (a click on the bar, Enter on the current crumb, the location
    // key), the user usually types a new place: the whole text is selected so typing replaces
    // it, while an arrow key or a click still edits the path in place.
    m_entry.input().select_all();
    m_focused = true;
    m_paint_dirty = true;
}

void PathBar::set_focus(bool focused)
{
    m_focused = focused;
    // Gaining focus with no crumb chosen lands on the current folder, the last crumb.
    if (focused && !m_focus_segment && !m_trail.crumbs.empty())
        m_focus_segment = m_trail.crumbs.size() - 1;
    // Losing focus ends editing without taking the entry's result, so nothing typed is opened.
    if (!focused && editing())
        m_entry.end_edit();
}

// Crumb labels scale with both text and UI scale; "›" and "…" use a mark style scaled by UI scale
// only, and layout and drawing must use the same styles so measured and drawn widths match.
TextStyle PathBar::crumb_style(const Theme& theme) const { return {13 * theme.text_scale * theme.ui_scale, FontWeight::Medium}; }

void PathBar::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_theme = theme;
    TextStyle style = crumb_style(theme);
    TextStyle mark{13 * theme.ui_scale, FontWeight::Regular};
    m_items = layout_breadcrumbs(m_trail.crumbs, bounds, [&](std::string_view s) {
        return text_width(s, s == "›" || s == "…" ? mark : style);
    });
    // The entry is laid out in the same bounds, so editing replaces the breadcrumbs in place.
    m_entry.layout(bounds, theme);
}

void PathBar::draw_contents(Painter& p, const Theme& theme)
{
    if (editing()) {
        m_entry.draw(p, theme);
        return;
    }
    p.fill_rounded_rect(m_bounds, theme.px(8), theme.surface_raised);
    TextStyle style = crumb_style(theme);
    TextStyle mark{13 * theme.ui_scale, FontWeight::Regular};
    for (const auto& item : m_items) {
        switch (item.kind) {
        case CrumbItem::Kind::Icon: draw_icon(p, m_trail.icon, item.rect.translated(theme.px(6), 0), theme.text_muted); break;
        case CrumbItem::Kind::Separator:
            p.draw_text(item.rect, "›", mark, theme.text_disabled, {HAlign::Center, VAlign::Middle, Elide::None});
            break;
        case CrumbItem::Kind::Ellipsis:
            if (m_focused && m_focus_segment == k_ellipsis)
                kavo_ui::draw_focus_ring(p, {item.rect.inset(-theme.px(3), theme.px(4)), theme.px(5)}, theme);
            p.draw_text(item.rect, "…", mark, theme.text_muted, {HAlign::Center, VAlign::Middle, Elide::None});
            break;
        case CrumbItem::Kind::Segment: {
            size_t i = *item.segment;
            // Only the current folder's crumb uses the full text colour; the others are muted.
            bool current = i + 1 == m_trail.crumbs.size();
            // Hover fill and focus ring use the widened hit rect, inset 4 px top and bottom.
            Rect hit = item.hit.inset(0, theme.px(4));
            if (m_hovered == i)
                p.fill_rounded_rect(hit, theme.px(5), theme.hover);
            if (m_focused && m_focus_segment == i)
                kavo_ui::draw_focus_ring(p, {hit, theme.px(5)}, theme);
            p.draw_text(item.rect, m_trail.crumbs[i].label, style, current ? theme.text : theme.text_muted,
                        {HAlign::Left, VAlign::Middle, Elide::End});
            break;
        }
        }
    }
}

void PathBar::draw_overlay(Painter& p, const Theme& theme)
{
    if (editing())
        m_entry.draw_overlay(p, theme);
}

// Only segments are hit; a press on the icon, a separator, the ellipsis or empty space gets
// nullopt and starts editing instead.
std::optional<size_t> PathBar::segment_at(Point p) const
{
    for (const auto& item : m_items)
        if (item.kind == CrumbItem::Kind::Segment && item.hit.contains(p))
            return item.segment;
    return std::nullopt;
}

void PathBar::activate_segment(size_t index)
{
    // Activating the current folder's crumb opens the entry rather than reopening the same folder.
    if (index + 1 == m_trail.crumbs.size())
        begin_edit();
    else
        m_requests->push(command::OpenCrumb{m_trail.crumbs[index].path});
}

void PathBar::take_entry_result()
{
    auto result = m_entry.take_result();
    if (!result)
        return;
    // Only a submitted text opens a location; any other result just ends the edit.
    if (result->kind == Autocomplete::Result::Submitted)
        m_requests->push(command::OpenTypedPath{expand_typed_path(result->text, m_inputs.home, m_inputs.current)});
    m_entry.end_edit();
    m_paint_dirty = true;
}

EventResult PathBar::handle_event(const Event& e)
{
    if (editing()) {
        // A press outside the entry and its list ends the edit like a cancellation.
        if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && pointer->action == PointerAction::Down
            && !m_bounds.contains(pointer->position) && !(m_entry.list_open() && m_entry.list_rect().contains(pointer->position))) {
            m_entry.end_edit();
            m_paint_dirty = true;
            // The press is reported as Ignored, so it is not consumed by the bar.
            return EventResult::Ignored;
        }
        EventResult r = m_entry.handle_event(e);
        take_entry_result();
        return r;
    }
    if (auto* pointer = std::get_if<PointerEvent>(&e)) {
        // Leave counts as outside, which clears the hover.
        bool inside = pointer->action != PointerAction::Leave && m_bounds.contains(pointer->position);
        auto segment = inside ? segment_at(pointer->position) : std::nullopt;
        if (segment != m_hovered) {
            m_hovered = segment;
            m_paint_dirty = true;
        }
        if (pointer->action == PointerAction::Down && pointer->button == PointerButton::Primary && inside) {
            // Unlike Enter, a click on the current folder's crumb also pushes OpenCrumb.
            if (segment)
                m_requests->push(command::OpenCrumb{m_trail.crumbs[*segment].path});
            else
                begin_edit();
            return EventResult::Handled;
        }
        // Plain moves inside are not consumed; other pointer events inside are.
        return inside && pointer->action != PointerAction::Move ? EventResult::Handled : EventResult::Ignored;
    }
    // Keys reach the crumbs only while the bar has keyboard focus.
    if (auto* key = std::get_if<KeyEvent>(&e); key && m_focused)
        return handle_key(*key);
    return EventResult::Ignored;
}

std::vector<size_t> PathBar::focus_stops() const
{
    std::vector<size_t> stops;
    // Stops follow layout order, so folded crumbs are skipped and k_ellipsis stands for the
    // ellipsis.
    for (const auto& item : m_items)
        if (item.kind == CrumbItem::Kind::Segment)
            stops.push_back(*item.segment);
        else if (item.kind == CrumbItem::Kind::Ellipsis)
            stops.push_back(k_ellipsis);
    return stops;
}

EventResult PathBar::handle_key(const KeyEvent& e)
{
    auto stops = focus_stops();
    // With Alt the arrows and Home are the window's (parent folder, history, home).
    if (m_trail.crumbs.empty() || stops.empty() || e.modifiers.alt)
        return EventResult::Ignored;
    // A focus on a crumb that a narrower layout folded away moves to the current folder.
    auto at = std::find(stops.begin(), stops.end(), m_focus_segment.value_or(m_trail.crumbs.size() - 1));
    size_t focus = at == stops.end() ? stops.size() - 1 : size_t(at - stops.begin());
    switch (e.key) {
    case Key::Enter:
        // The folded crumbs are all in the path entry, where the user can read and edit them.
        stops[focus] == k_ellipsis ? begin_edit() : activate_segment(stops[focus]);
        break;
    // Left and Right stop at the ends rather than wrapping.
    case Key::Left: m_focus_segment = stops[focus > 0 ? focus - 1 : 0]; break;
    case Key::Right: m_focus_segment = stops[std::min(focus + 1, stops.size() - 1)]; break;
    case Key::End: m_focus_segment = stops.back(); break;
    case Key::Home: m_focus_segment = stops.front(); break;
    default: return EventResult::Ignored;
    }
    // Reached by every handled key, including Enter.
    m_paint_dirty = true;
    return EventResult::Handled;
}

void PathBar::accessibility(std::vector<AccessNode>& out) const
{
    if (editing()) {
        m_entry.accessibility(out);
        return;
    }
    AccessNode group;
    group.role = AccessRole::Group;
    group.name = i18n::t("files-a11y-breadcrumbs");
    group.bounds = m_bounds;
    for (const auto& item : m_items) {
        if (item.kind == CrumbItem::Kind::Ellipsis) {
            group.children.push_back(folded_crumbs_node(item.rect));
            continue;
        }
        if (item.kind != CrumbItem::Kind::Segment)
            continue;
        size_t i = *item.segment;
        const auto& crumb = m_trail.crumbs[i];
        AccessNode node;
        node.role = AccessRole::Button;
        node.name = crumb.label;
        std::string path = kavo_services::lossy_utf8(crumb.path);
        // The current folder's crumb gets a different description from the others, each naming its
        // path.
        node.description = i + 1 == m_trail.crumbs.size() ? i18n::t_args("files-a11y-current-breadcrumb", {i18n::arg("path", path)})
                                                          : i18n::t_args("files-a11y-open-folder", {i18n::arg("path", path)});
        node.bounds = item.hit;
        if (m_focused && m_focus_segment == i)
            node.states |= k_state_focused;
        node.actions = {"press"};
        group.children.push_back(std::move(node));
    }
    out.push_back(std::move(group));
}

// The "…" names the folders it stands for, so that a screen reader user hears every crumb.
AccessNode PathBar::folded_crumbs_node(const Rect& bounds) const
{
    std::string folded;
    // Index 0 and the last crumb are always placed, so only the crumbs between them can be folded;
    // each not found among the placed items is joined with " › ".
    for (size_t i = 1; i + 1 < m_trail.crumbs.size(); ++i) {
        bool shown = std::any_of(m_items.begin(), m_items.end(), [&](const CrumbItem& item) { return item.segment == i; });
        if (!shown)
            folded += (folded.empty() ? "" : " › ") + m_trail.crumbs[i].label;
    }
    AccessNode node;
    node.role = AccessRole::Button;
    node.name = i18n::t_args("files-a11y-folded-breadcrumbs", {i18n::arg("folders", folded)});
    node.description = i18n::t("files-a11y-folded-breadcrumbs-action");
    node.bounds = bounds;
    if (m_focused && m_focus_segment == k_ellipsis)
        node.states |= k_state_focused;
    node.actions = {"press"};
    return node;
}

void PathBar::visit_children(const std::function<void(Widget&)>& fn)
{
    // Only while editing is the entry a child, so it gets no events or visits otherwise.
    if (editing())
        fn(m_entry);
}

bool PathBar::take_paint_dirty()
{
    // The entry's flag is taken first so it is cleared on every call, even when the bar's own flag
    // is already set.
    bool entry = m_entry.take_paint_dirty();
    return std::exchange(m_paint_dirty, false) || entry;
}

}
