#include "files_app/file_explorer_widget.hpp"

namespace files::app {

using namespace kavo_ui;

EventResult FileExplorerWidget::handle_event(const Event& e)
{
    // A press that arrives before the frame that shows a new list (a double click whose first
    // press opened a folder) must meet the geometry of that list, not the old one.
    if (std::holds_alternative<PointerEvent>(e) && pane().laid_out_version() != pane().folder().entries_version())
        layout(m_bounds, m_theme);
    if (auto* pointer = std::get_if<PointerEvent>(&e))
        note_pointer(*pointer);
    if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && pointer->action == PointerAction::Down && !m_overlays.any_open()
        && (pointer->button == PointerButton::Back || pointer->button == PointerButton::Forward)) {
        if (pointer->button == PointerButton::Back)
            return run_key_command(cmd::GoBack{});
        return run_key_command(cmd::GoForward{});
    }
    if (auto handled = route_to_floating(e))
        return *handled;
    EventResult result = route_to_focus(e);
    if (result == EventResult::Ignored)
        result = route_to_shell(e);
    if (!m_requests->empty()) {
        run_pending_requests();
        result = EventResult::Handled;
    }
    return result;
}

void FileExplorerWidget::note_pointer(const PointerEvent& pointer)
{
    if (pointer.action == PointerAction::Down && !m_overlays.any_open()) {
        // A press moves the keyboard focus to the area it lands in.
        if (m_views.sidebar.sidebar_bounds_contain(pointer.position, m_views.shell))
            set_focus_area(FocusArea::Sidebar);
        else if (pane().path_bar().bounds().contains(pointer.position))
            set_focus_area(FocusArea::Breadcrumbs);
        else if (pane().scroll().viewport().contains(pointer.position))
            set_focus_area(FocusArea::View);
    }
    bool over = m_views.bubble.visible() && m_views.bubble.bubble_rect(m_theme).contains(pointer.position)
        && pointer.action != PointerAction::Leave;
    m_views.bubble.set_hover(over, m_now);
}

std::optional<EventResult> FileExplorerWidget::route_to_floating(const Event& e)
{
    // The progress cards float above the content; their Cancel buttons take the pointer.
    if (std::holds_alternative<PointerEvent>(e) && !m_overlays.any_open() && m_progress.handle_event(e) == EventResult::Handled)
        return EventResult::Handled;
    // The control beside the status floats above everything else; a press on a status that
    // counts failures lists them.
    if (auto* button = status_button(); button && std::holds_alternative<PointerEvent>(e) && button->handle_event(e) == EventResult::Handled) {
        run_pending_requests();
        return EventResult::Handled;
    }
    if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && pointer->action == PointerAction::Down && !m_overlays.any_open()
        && m_status.press_lists_failures(pointer->position, m_theme)) {
        show_failures();
        return EventResult::Handled;
    }
    // A drag in progress owns the pointer.
    if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && m_drag.active())
        if (handle_drag(*pointer) == EventResult::Handled)
            return EventResult::Handled;
    // An open menu or sheet gets every event first.
    if (m_overlays.any_open()) {
        EventResult handled = handle_menu_and_sheet(e);
        run_pending_requests();
        return handled;
    }
    // The quick preview takes every event while it is open; the window beneath keeps drawing.
    if (m_preview.is_open())
        return route_to_preview(e);
    // The history mode is modal over the content column.
    if (auto handled = m_versions.handle_event(e))
            return handled;
    // The inline name field comes next: it takes the keys and text while open.
    if (rename_open()) {
        EventResult handled = handle_rename_event(e);
        // A plain character the field left alone comes back as text; no binding sees it.
        if (handled == EventResult::Handled || !std::holds_alternative<PointerEvent>(e))
            return handled;
    }
    return std::nullopt;
}

EventResult FileExplorerWidget::route_to_focus(const Event& e)
{
    if (auto* wheel = std::get_if<WheelEvent>(&e); wheel && wheel->modifiers.primary && wheel->dy != 0
        && pane().scroll().viewport().contains(wheel->position)) {
        set_zoom(zoom() + (wheel->dy > 0 ? 1 : -1));
        return EventResult::Handled;
    }
    if (pane().path_bar().editing() && !std::holds_alternative<PointerEvent>(e)) {
        // While the path is typed, keys and text go to the entry; no binding applies.
        EventResult result = m_views.toolbar.handle_event(e);
        if (auto* key = std::get_if<KeyEvent>(&e); key && key->key == Key::Escape)
            result = EventResult::Handled;
        return result;
    }
    if (auto* text = std::get_if<TextEvent>(&e); text && m_gestures.focus_area == FocusArea::View) {
        auto found = pane().type_ahead().type(text->text, Clock::now(), pane().folder().entries(), pane().folder().selection().focused());
        if (!found)
            return EventResult::Ignored;
        move_focus(*found, false);
        return EventResult::Handled;
    }
    auto* key = std::get_if<KeyEvent>(&e);
    if (!key)
        return EventResult::Ignored;
    // The grid's own arrow keys come before the window's bindings; the sidebar, the breadcrumbs
    // and the toolbar take the keys while they hold the focus.
    EventResult result = EventResult::Ignored;
    if (m_views.sidebar.focused())
        result = m_views.sidebar.handle_event(e);
    else if (pane().path_bar().focused())
        result = pane().path_bar().handle_event(e);
    else if (m_gestures.focus_area == FocusArea::Toolbar)
        result = m_views.toolbar.handle_event(e);
    else if (m_gestures.focus_area == FocusArea::Progress)
        result = m_progress.handle_event(e);
    else if (pane().body().mode() != PaneBody::Mode::Placeholder)
        result = pane().file_view().handle_event(e);
    return result == EventResult::Ignored ? handle_key(*key) : result;
}

EventResult FileExplorerWidget::route_to_shell(const Event& e)
{
    bool queued_before = !m_requests->empty();
    EventResult result = m_views.shell.handle_event(e);
    // A secondary press on the content background (no entry under it) opens the folder's menu.
    auto* pointer = std::get_if<PointerEvent>(&e);
    if (pointer && pointer->action == PointerAction::Down && pointer->button == PointerButton::Secondary && !queued_before
        && m_requests->empty() && pane().scroll().viewport().contains(pointer->position)
        && pane().body().mode() != PaneBody::Mode::Placeholder) {
        pane().folder().selection().clear();
        open_context_menu(pointer->position);
        result = EventResult::Handled;
    }
    return result;
}

void FileExplorerWidget::run_pending_requests()
{
    if (m_requests->empty())
        return;
    // Requests that name an entry by its index were made against the list as it was when they
    // were queued; once an earlier request has changed the list they name something else.
    const uint64_t version = pane().folder().entries_version();
    for (auto& request : m_requests->drain()) {
        std::visit(
            [this, version](auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (requires { r.index; }) {
                    if constexpr (std::is_same_v<decltype(r.index), size_t>)
                        if (pane().folder().entries_version() != version || r.index >= pane().folder().entries().size())
                            return;
                }
                if constexpr (std::is_same_v<T, command::ItemClicked>) {
                    pane().folder().selection().apply_click(r.index, r.primary, r.shift);
                } else if constexpr (std::is_same_v<T, command::PressOnItem>) {
                    press_on_item(r.path);
                } else if constexpr (std::is_same_v<T, command::ContextMenuOnItem>) {
                    if (!pane().folder().selection().is_selected(r.index))
                        pane().folder().selection().select_only(r.index);
                    open_context_menu(pane().file_view().last_cursor());
                } else if constexpr (std::is_same_v<T, command::MoveSelection>) {
                    move_focus(r.index, r.extend);
                } else if constexpr (std::is_same_v<T, command::BandSelect>) {
                    if (pane().folder().entries_version() == version)
                        apply_band(r);
                } else if constexpr (std::is_same_v<T, command::SortByColumn>) {
                    sort_by_column(r.key);
                } else if constexpr (std::is_same_v<T, command::DragStart>) {
                    begin_drag(r);
                } else if constexpr (std::is_same_v<T, command::OpenTypedPath>) {
                    open_typed_path(r.path);
                } else if constexpr (std::is_same_v<T, command::OpenPlace>) {
                    // A place is chosen to work in its files: the keyboard goes there with it.
                    execute(cmd::OpenPath{r.path});
                    set_focus_area(FocusArea::View);
                } else if constexpr (std::is_same_v<T, command::OpenFolder> || std::is_same_v<T, command::OpenCrumb>) {
                    execute(cmd::OpenPath{r.path});
                } else if constexpr (std::is_same_v<T, command::ReorderFavourites>) {
                    reorder_favourites(r.from, r.to);
                } else if constexpr (std::is_same_v<T, command::PlaceContextMenu>) {
                    open_place_menu(r.path, r.position);
                } else if constexpr (std::is_same_v<T, command::Retry>) {
                    execute(cmd::Refresh{});
                } else if constexpr (std::is_same_v<T, command::ControlActivated>) {
                    control_activated(r.action, r.index);
                }
            },
            request);
    }
    mark_dirty();
}

}
