#include "window/input_router.hpp"
#include "window/window_parts.hpp"

#include "window/file_operations.hpp"
#include "window/explorer_views.hpp"
#include "window/trash_controller.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "pane/pane.hpp"

#include "kavo_services/spawn.hpp"
#include "kavo_ui/desktop.hpp"
#include "kavo_ui/progress_panel.hpp"
#include "kavo_ui/sysdirs.hpp"

#include <algorithm>
#include <iterator>

namespace files::app {

using namespace kavo_ui;

void InputRouter::press_on_item(const std::filesystem::path& path)
{
    // A second press on the same entry within the double-click interval opens it.
    auto now = Clock::now();
    bool second = m_gestures.last_press && m_gestures.last_press->path == path && now - m_gestures.last_press->at <= multi_click_interval();
    if (!second) {
        m_gestures.last_press = Gestures::LastPress{path, now};
        return;
    }
    m_gestures.last_press.reset();
    for (size_t i = 0; i < pane().folder().entries().size(); ++i)
        if (pane().folder().entries()[i].path == path) {
            if (auto opened = m_host.execute(cmd::OpenEntry{i}); !opened)
                m_host.set_failure(opened.error());
            return;
        }
}

void InputRouter::move_focus(size_t index, bool extend)
{
    if (pane().folder().entries().empty())
        return;
    index = std::min(index, pane().folder().entries().size() - 1);
    pane().folder().selection().move_to(index, extend);
    const auto& g = pane().file_view().geometry();
    Rect item = g.item_rect(index);
    float top = item.top - g.bounds().top, bottom = item.bottom - g.bounds().top;
    // Rows scrolled under the pinned list header count as hidden.
    if (pane().folder().view_mode() == model::ViewMode::List)
        top -= g.header_height();
    pane().scroll().scroll_into_view(std::max(0.0f, top), bottom + bubble_cover());
    m_host.mark_dirty();
}

// How far the status bubble reaches up into the view: a row under it counts as hidden, so that
// the focus never moves to a row the bubble covers.
float InputRouter::bubble_cover() const
{
    if (!m_views.bubble.visible())
        return 0;
    return std::max(0.0f, pane().scroll().viewport().bottom - m_views.bubble.bubble_rect(m_theme).top);
}

void InputRouter::apply_band(const command::BandSelect& band)
{
    if (band.started)
        m_gestures.band_base = band.additive ? pane().folder().selection().selected() : std::vector<size_t>{};
    std::vector<size_t> selected;
    std::set_union(m_gestures.band_base.begin(), m_gestures.band_base.end(), band.indices.begin(), band.indices.end(), std::back_inserter(selected));
    pane().folder().selection().set_selected(selected);
    if (!band.indices.empty())
        pane().folder().selection().set_focused(band.indices.back());
    m_host.mark_dirty();
}

void InputRouter::set_focus_area(FocusArea area, std::optional<std::string> toolbar_control)
{
    m_gestures.focus_area = area;
    m_views.sidebar.set_focus(area == FocusArea::Sidebar);
    pane().path_bar().set_focus(area == FocusArea::Breadcrumbs);
    m_views.toolbar.set_focused_control(area == FocusArea::Toolbar ? std::move(toolbar_control) : std::nullopt);
    progress().set_focused_row(area == FocusArea::Progress ? m_gestures.progress_row : std::nullopt);
    // Arriving in the file view shows where the focus is at once, even before any entry was
    // focused by a click.
    if (area == FocusArea::View && !pane().folder().selection().focused() && !pane().folder().entries().empty())
        pane().folder().selection().set_focused(0);
    m_host.mark_dirty();
}

void InputRouter::keep_progress_focus()
{
    if (m_gestures.focus_area != FocusArea::Progress)
        return;
    if (!progress().cancel_button(m_gestures.progress_row.value_or(0)))
        set_focus_area(FocusArea::View);
    else
        progress().set_focused_row(m_gestures.progress_row);
}

void InputRouter::tab_focus(bool backwards)
{
    // The stops in order: the files, the sidebar, the breadcrumbs, each toolbar control, then the
    // Cancel button of each progress card.
    constexpr size_t k_areas = 3;
    auto controls = m_views.toolbar.focusable_ids();
    auto cards = progress().row_ids();
    size_t stops = k_areas + controls.size() + cards.size();
    size_t current = size_t(m_gestures.focus_area);
    if (m_gestures.focus_area == FocusArea::Toolbar) {
        auto at = std::find(controls.begin(), controls.end(), m_views.toolbar.focused_control().value_or(""));
        current = k_areas + size_t(at == controls.end() ? 0 : at - controls.begin());
    } else if (m_gestures.focus_area == FocusArea::Progress) {
        auto at = std::find(cards.begin(), cards.end(), m_gestures.progress_row.value_or(0));
        current = at == cards.end() ? 0 : k_areas + controls.size() + size_t(at - cards.begin());
    }
    size_t next = (current + (backwards ? stops - 1 : 1)) % stops;
    if (next >= k_areas + controls.size()) {
        m_gestures.progress_row = cards[next - k_areas - controls.size()];
        set_focus_area(FocusArea::Progress);
    } else if (next >= k_areas) {
        set_focus_area(FocusArea::Toolbar, controls[next - k_areas]);
    } else {
        set_focus_area(FocusArea(next));
    }
}

// Primary+N: this program once more, on the shown folder, as a window of its own rather than a
// request to this one.
void InputRouter::open_new_window()
{
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        m_host.set_failure(i18n::t_args("files-new-window-failed", {i18n::arg("error", ec.message())}));
        return;
    }
    auto started = kavo_services::spawn_detached(program, {"--new-window", pane().folder().current_dir().native()});
    if (!started)
        m_host.set_failure(i18n::t_args("files-new-window-failed", {i18n::arg("error", started.error().text)}));
}

EventResult InputRouter::run_key_command(const Command& command)
{
    // A key's failure has no caller to report to; it becomes the status message.
    if (auto result = m_host.execute(command); !result)
        m_host.set_failure(result.error());
    return EventResult::Handled;
}

// The Primary + character shortcuts.
EventResult InputRouter::handle_primary_key(const KeyEvent& key)
{
    auto selected = pane().folder().selection().selected();
    switch (key.character) {
    case 'a':
        pane().folder().selection().select_all();
        m_host.mark_dirty();
        return EventResult::Handled;
    case 'c': return selected.empty() ? EventResult::Handled : run_key_command(cmd::EntryAction{cmd::EntryOp::Copy, selected});
    case 'x': return selected.empty() ? EventResult::Handled : run_key_command(cmd::EntryAction{cmd::EntryOp::Cut, selected});
    case 'v': return run_key_command(cmd::Paste{});
    case 'z':
        key.modifiers.shift ? m_host.files().history().redo_last() : m_host.files().history().undo_last();
        return EventResult::Handled;
    case 'n':
        if (key.modifiers.shift)
            return run_key_command(cmd::NewFolder{i18n::t("files-new-folder-default-name")});
        open_new_window();
        return EventResult::Handled;
    case 'h': return run_key_command(cmd::ToggleHidden{});
    case 'l': return m_host.menus().begin_location_edit();
    case '1': return run_key_command(cmd::SetViewMode{model::ViewMode::List});
    case '2': return run_key_command(cmd::SetViewMode{model::ViewMode::Grid});
    case 'd': return run_key_command(cmd::AddFavorite{pane().folder().current_dir()});
    case '0': return run_key_command(cmd::Zoom{0});
    case '+':
    case '=': return run_key_command(cmd::Zoom{+1});
    case '-':
    case '_': return run_key_command(cmd::Zoom{-1});
    default: return EventResult::Ignored;
    }
}

EventResult InputRouter::handle_key(const KeyEvent& key)
{
    const auto& mods = key.modifiers;
    auto focused = pane().folder().selection().focused();
    // Character keys first: the Primary combinations, then "?".
    if (key.key == Key::Character && mods.primary)
        return handle_primary_key(key);
    if (key.key == Key::Character && key.character == '?' && !mods.alt)
        return run_key_command(cmd::ShowShortcuts{});
    // Space previews the focused entry, unless it continues a name being typed.
    if (key.key == Key::Character && key.character == ' ' && !mods.alt && !pane().type_ahead().typing(Clock::now()))
        return open_preview() ? EventResult::Handled : EventResult::Ignored;
    // Alt with Up, Home and Enter acts on folders and items; the plain keys move the focus.
    if (mods.alt && !mods.primary)
        switch (key.key) {
        case Key::Up: return run_key_command(cmd::GoUp{});
        case Key::Home:
            if (auto home = kavo_ui::sysdirs::user_home())
                return run_key_command(cmd::OpenPath{*home});
            return EventResult::Handled;
        case Key::Enter:
            if (!focused)
                return EventResult::Handled;
            return run_key_command(cmd::EntryAction{cmd::EntryOp::Properties, {*focused}});
        default: break;
        }
    return handle_plain_key(key);
}

// The keys without a Primary combination or a character: function keys, the focus moving keys,
// Enter, Delete, Escape.
EventResult InputRouter::handle_plain_key(const KeyEvent& key)
{
    const auto& mods = key.modifiers;
    auto focused = pane().folder().selection().focused();
    if (move_focus_by_key(key))
        return EventResult::Handled;
    switch (key.key) {
    case Key::F1: return run_key_command(cmd::ShowShortcuts{});
    case Key::F9:
        m_views.shell.toggle_sidebar();
        m_host.mark_dirty();
        return EventResult::Handled;
    case Key::Enter:
        // With the error placeholder up, Enter tries again.
        if (pane().load_error())
            return run_key_command(cmd::Refresh{});
        if (focused)
            return run_key_command(cmd::OpenEntry{*focused});
        return EventResult::Handled;
    case Key::Backspace: return run_key_command(cmd::GoUp{});
    case Key::Left: return mods.alt ? run_key_command(cmd::GoBack{}) : EventResult::Ignored;
    case Key::Right: return mods.alt ? run_key_command(cmd::GoForward{}) : EventResult::Ignored;
    case Key::Delete: return delete_selected(key);
    case Key::F2:
        if (focused)
            return run_key_command(cmd::RenameEntry{*focused, {}});
        return EventResult::Handled;
    case Key::F5: return run_key_command(cmd::Refresh{});
    // F10 is the desktop's key for an application's menu, Shift+F10 its other context-menu key.
    case Key::F10:
        if (mods.shift)
            m_host.menus().open_context_menu_at_focus();
        else
            m_host.menus().open_main_menu_at_button();
        return EventResult::Handled;
    case Key::Tab:
        tab_focus(mods.shift);
        return EventResult::Handled;
    case Key::Menu:
        m_host.menus().open_context_menu_at_focus();
        return EventResult::Handled;
    case Key::Escape:
        if (pane().folder().selection().empty() && !pane().folder().selection().anchor())
            return EventResult::Ignored;
        pane().folder().selection().clear();
        m_host.mark_dirty();
        return EventResult::Handled;
    default: return EventResult::Ignored;
    }
}

// Down, Up, Home and End move the focus, and with Shift extend the selection to it; false for
// any other key.
bool InputRouter::move_focus_by_key(const KeyEvent& key)
{
    auto focused = pane().folder().selection().focused();
    const size_t count = pane().folder().entries().size();
    const bool extend = key.modifiers.shift;
    switch (key.key) {
    case Key::Down: move_focus(focused ? *focused + 1 : 0, extend); return true;
    case Key::Up: move_focus(focused && *focused > 0 ? *focused - 1 : 0, extend); return true;
    case Key::Home: move_focus(0, extend); return true;
    case Key::End: move_focus(count == 0 ? 0 : count - 1, extend); return true;
    default: return false;
    }
}

// Delete moves the selection to the Trash, and inside the Trash deletes it for good.
EventResult InputRouter::delete_selected(const KeyEvent& key)
{
    auto selected = pane().folder().selection().selected();
    if (selected.empty())
        return EventResult::Handled;
    bool in_trash = TrashController::contains(pane().folder().current_dir());
    // Shift+Delete skips the Trash, after a confirmation that names what goes for good.
    if (key.modifiers.shift && !in_trash) {
        m_host.files().trash().delete_permanently(pane().folder().paths_of(selected));
        return EventResult::Handled;
    }
    return run_key_command(cmd::EntryAction{in_trash ? cmd::EntryOp::Purge : cmd::EntryOp::Trash, selected});
}

}
