/*
 * Builds and lays out the row of navigation buttons, the shared path bar, the view-mode toggle and
 * the right-hand menus from a small State. update() either re-enables buttons in place or marks
 * the row unbuilt, and the next layout() rebuilds it. layout() also rebuilds when the width
 * crosses the compact threshold. It places left buttons from the left edge and right buttons from
 * the right edge, then the toggle beside them, and gives the path bar what remains. Focus is kept
 * as a control id and reapplied after every rebuild. Keys go to the focused control, pointer
 * events go through the router, and a toggle choice is pushed as ControlActivated.
 */
#include "views/toolbar/file_toolbar.hpp"

#include "i18n/catalog.hpp"

#include <algorithm>

namespace files::views {

using namespace kavo_ui;

namespace {
constexpr float k_button = 36;
// A text button is as wide as its label needs (the button's own padding included), so no
// translation is cut; it never gets narrower than this.
constexpr float k_text_button_min = 64;
constexpr float k_height = 32;
constexpr float k_gap = 4;
constexpr float k_padding = 8;
}

FileToolbar::FileToolbar(PathBar& path_bar, command::RequestQueueHandle requests)
    : m_path_bar(&path_bar), m_requests(std::move(requests))
{
    m_id = "toolbar";
}

void FileToolbar::set_path_bar(PathBar& path_bar)
{
    // The window lays the toolbar out again after a change of the active pane.
    m_path_bar = &path_bar;
}

// Equal state on a built row changes nothing. A change of view mode or archive alters which
// controls exist, so the row is only marked unbuilt and structure-dirty here; layout() sees
// m_built false and calls rebuild().
void FileToolbar::update(const State& state)
{
    if (state == m_state && m_built)
        return;
    bool structure = state.view_mode != m_state.view_mode || state.archive != m_state.archive;
    m_state = state;
    if (structure || !m_built) {
        m_structure_dirty = true;
        m_built = false;
        return;
    }
    // Only enabled states changed: no new controls.
    for (auto& b : m_left) {
        if (b->id() == "files.back")
            b->set_enabled(state.back);
        else if (b->id() == "files.forward")
            b->set_enabled(state.forward);
        else if (b->id() == "files.up")
            b->set_enabled(state.up);
    }
    apply_focus();
}

// The translated label always becomes the tooltip description. An icon-only button gets it as its
// accessible name instead of visible text. Widths are recorded only for right buttons, so
// m_right_widths[i] always describes m_right[i].
void FileToolbar::add_button(std::string id, const char* label_key, std::optional<Icon> icon, bool enabled, Width width,
                             bool show_label)
{
    auto button = std::make_unique<Button>(id, show_label ? i18n::t(label_key) : std::string(),
                                           [q = m_requests, id] { q->push(command::ControlActivated{id, std::nullopt}); });
    button->set_icon(icon);
    button->set_kind(Button::Kind::Flat);
    button->set_enabled(enabled);
    button->set_description(i18n::t(label_key));
    if (!show_label)
        button->set_accessible_name(i18n::t(label_key));
    bool left = id == "files.back" || id == "files.forward" || id == "files.up";
    (left ? m_left : m_right).push_back(std::move(button));
    if (!left)
        m_right_widths.push_back(width);
}

// Compact drops Forward, the view toggle and the sort menu. For example, a compact archive row is
// Back, Up and an icon-only Extract button; a wide Grid row outside an archive is Back, Forward,
// Up, toggle, Sort by and View options.
void FileToolbar::rebuild()
{
    m_left.clear();
    m_right.clear();
    m_right_widths.clear();
    m_view_toggle.reset();
    m_router.reset();
    add_button("files.back", "files-back", Icon::Back, m_state.back, Width::Icon, false);
    if (!m_compact)
        add_button("files.forward", "files-forward", Icon::Forward, m_state.forward, Width::Icon, false);
    add_button("files.up", "files-up", Icon::Up, m_state.up, Width::Icon, false);
    if (!m_compact) {
        m_view_toggle = std::make_unique<ToggleGroup>(
            "files.view-mode", i18n::t("files-view-mode"),
            std::vector<ToggleGroup::Segment>{{i18n::t("files-view-list"), Icon::List}, {i18n::t("files-view-grid"), Icon::Grid}});
        m_view_toggle->set_icons_only(true);
        // Segment 1 is Grid and segment 0 is List, matching the order of the segments built above.
        m_view_toggle->set_selected(m_state.view_mode == model::ViewMode::Grid ? 1 : 0);
    }
    if (!m_compact && m_state.view_mode == model::ViewMode::Grid)
        add_button("files.sort_menu", "files-sort-by", std::nullopt, true, Width::Label, true);
    if (m_state.archive)
        add_button("files.archive.extract", "files-archive-extract", m_compact ? std::optional(Icon::Extract) : std::nullopt, true,
                   m_compact ? Width::Icon : Width::Label, !m_compact);
    else
        add_button("files.view_menu", "files-view-options", Icon::Menu, true, Width::Icon, false);
    m_built = true;
    apply_focus();
}

// The order is left buttons, toggle, right buttons, which is the visual order. Disabled buttons
// are skipped, but the toggle is always focusable when present.
std::vector<std::string> FileToolbar::focusable_ids() const
{
    std::vector<std::string> ids;
    for (auto& b : m_left)
        if (b->enabled())
            ids.push_back(b->id());
    if (m_view_toggle)
        ids.push_back(m_view_toggle->id());
    for (auto& b : m_right)
        if (b->enabled())
            ids.push_back(b->id());
    return ids;
}

void FileToolbar::set_focused_control(std::optional<std::string> id)
{
    m_focused_id = std::move(id);
    apply_focus();
}

// A disabled button never shows focus, even when its id is the focused one.
void FileToolbar::apply_focus()
{
    for (auto* group : {&m_left, &m_right})
        for (auto& b : *group)
            b->set_focused(m_focused_id == b->id() && b->enabled());
    if (m_view_toggle)
        m_view_toggle->set_focused(m_focused_id == m_view_toggle->id());
}

Button* FileToolbar::button(std::string_view id)
{
    for (auto* group : {&m_left, &m_right})
        for (auto& b : *group)
            if (b->id() == id)
                return b.get();
    return nullptr;
}

// Unlike focusable_ids, disabled buttons are listed too. The fallback covers a toggle whose id is
// still empty, since layout() is what sets it.
std::vector<std::string> FileToolbar::control_ids() const
{
    std::vector<std::string> ids;
    for (auto& b : m_left)
        ids.push_back(b->id());
    if (m_view_toggle)
        ids.push_back(m_view_toggle->id().empty() ? "files.view-mode" : m_view_toggle->id());
    for (auto& b : m_right)
        ids.push_back(b->id());
    return ids;
}

void FileToolbar::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    // For example, with ui_scale 1.5 the row goes compact below 1140 pixels.
    bool compact = bounds.width() < k_compact_below * theme.ui_scale;
    if (compact != m_compact || !m_built) {
        // The controls depend on the width class; a change rebuilds them on the next pass.
        if (compact != m_compact && m_built)
            m_structure_dirty = true;
        m_compact = compact;
        rebuild();
    }
    float s = theme.ui_scale;
    // The controls are centred vertically as a strip of height k_height * s, whatever the bar's
    // height.
    float top = bounds.center().y - k_height * s / 2;
    float x = bounds.left + k_padding * s;
    for (auto& b : m_left) {
        b->layout(Rect::from_xywh(x, top, k_button * s, k_height * s), theme);
        // At scale 1 the buttons start at 8, 48 and 88, and x ends at 128, the path bar's start
        // minus the gap.
        x += (k_button + k_gap) * s;
    }
    float right = bounds.right - k_padding * s;
    // Walking backwards puts the last added right button at the far right. Label buttons take
    // their measured width but never less than k_text_button_min * s.
    for (size_t i = m_right.size(); i-- > 0;) {
        float w = m_right_widths[i] == Width::Icon ? k_button * s
                                                    : std::max(m_right[i]->measure(0, theme).width, k_text_button_min * s);
        m_right[i]->layout(Rect::from_xywh(right - w, top, w, k_height * s), theme);
        right -= w + k_gap * s;
    }
    if (m_view_toggle) {
        float w = m_view_toggle->measure(0, theme).width;
        m_view_toggle->layout(Rect::from_xywh(right - w, top, w, k_height * s), theme);
        m_view_toggle->set_id("files.view-mode");
        right -= w + k_gap * s;
    }
    // The path bar spans from just past the left buttons to just before the toggle. The max keeps
    // its right edge from falling left of its left edge when the row is crowded, so it then gets
    // zero width.
    m_path_bar->layout(Rect{x + k_gap * s, top, std::max(x + k_gap * s, right - k_gap * s), top + k_height * s}, theme);
}

// This order is used for drawing, pointer routing, accessibility and dirty checks alike.
std::vector<Widget*> FileToolbar::children() const
{
    std::vector<Widget*> out;
    for (auto& b : m_left)
        out.push_back(b.get());
    out.push_back(m_path_bar);
    if (m_view_toggle)
        out.push_back(m_view_toggle.get());
    for (auto& b : m_right)
        out.push_back(b.get());
    return out;
}

void FileToolbar::draw_contents(Painter& p, const Theme& theme)
{
    for (Widget* w : children())
        w->draw(p, theme);
    // The half-pixel offset centres the one-pixel border on the bottom pixel row.
    p.draw_line({m_bounds.left, m_bounds.bottom - 0.5f}, {m_bounds.right, m_bounds.bottom - 0.5f}, theme.border, 1);
}

// Only the path bar draws above other widgets, for its completion list.
void FileToolbar::draw_overlay(Painter& p, const Theme& theme) { m_path_bar->draw_overlay(p, theme); }

EventResult FileToolbar::handle_event(const Event& e)
{
    // An open path entry sees every event first (its completion list floats below the row).
    if (m_path_bar->editing())
        if (m_path_bar->handle_event(e) == EventResult::Handled)
            return EventResult::Handled;
    // Keys go to the focused control: Enter or Space presses a button, Left and Right choose a
    // segment of the view toggle.
    if (std::holds_alternative<KeyEvent>(e)) {
        if (!m_focused_id)
            return EventResult::Ignored;
        // The toggle changes its segment on Left or Right; take_chosen() then reports the choice
        // once, with the segment index as the request's payload.
        if (m_view_toggle && m_view_toggle->id() == *m_focused_id) {
            EventResult result = m_view_toggle->handle_event(e);
            if (auto chosen = m_view_toggle->take_chosen())
                m_requests->push(command::ControlActivated{"files.view-mode", chosen});
            return result;
        }
        if (Button* b = button(*m_focused_id))
            return b->handle_event(e);
        return EventResult::Ignored;
    }
    // A click on the toggle also leaves a chosen segment, which is reported here after routing.
    EventResult result = m_router.route(e, children());
    if (m_view_toggle)
        if (auto chosen = m_view_toggle->take_chosen())
            m_requests->push(command::ControlActivated{"files.view-mode", chosen});
    return result;
}

void FileToolbar::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode toolbar;
    toolbar.role = AccessRole::Toolbar;
    toolbar.bounds = m_bounds;
    for (Widget* w : children())
        w->accessibility(toolbar.children);
    out.push_back(std::move(toolbar));
}

void FileToolbar::visit_children(const std::function<void(Widget&)>& fn)
{
    for (Widget* w : children())
        fn(*w);
}

// The |= operator does not short-circuit, so every child's flag is taken and cleared even after
// one has reported dirty.
bool FileToolbar::take_paint_dirty()
{
    bool dirty = false;
    for (Widget* w : children())
        dirty |= w->take_paint_dirty();
    return dirty;
}

}
