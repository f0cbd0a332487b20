#include "window/input_router.hpp"
#include "window/window_parts.hpp"

#include "window/file_operations.hpp"
#include "window/menu_controller.hpp"
#include "window/navigator.hpp"
#include "window/places_controller.hpp"
#include "window/view_choices.hpp"
#include "window/window_jobs.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "window/explorer_views.hpp"
#include "window/status_line.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "pane/pane.hpp"

#include "kavo_ui/dnd.hpp"
#include "kavo_ui/progress_panel.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace files::app {

using namespace kavo_ui;

namespace {

// Pictures are decoded for the window's size: the largest side they can be drawn at.
int preview_side(const Rect& bounds) { return int(std::ceil(std::max(bounds.width(), bounds.height()))); }

}

InputRouter::InputRouter(WindowHost& host, ExplorerViews& views, VersionsController& versions,
                         command::RequestQueueHandle requests, Clock::time_point now)
    : m_host(host)
    , m_views(views)
    , m_versions(versions)
    , m_requests(std::move(requests))
    , m_now(now)
{
}

Pane& InputRouter::pane() { return m_host.active_pane(); }

const Pane& InputRouter::pane() const { return m_host.active_pane(); }

ProgressPanel& InputRouter::progress() { return m_host.window_jobs().progress(); }

void InputRouter::sync(Clock::time_point now)
{
    m_now = now;
    sync_preview();
}

void InputRouter::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_theme = theme;
    m_preview.layout(bounds, theme);
}

EventResult InputRouter::handle_event(const Event& e)
{
    // A press that arrives before the frame that shows a new list (a double click whose first
    // press opened a folder) must meet the geometry of that list, not the old one.
    if (std::holds_alternative<PointerEvent>(e) && pane().laid_out_version() != pane().folder().entries_version())
        m_host.lay_out_now();
    if (auto* pointer = std::get_if<PointerEvent>(&e))
        note_pointer(*pointer);
    if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && pointer->action == PointerAction::Down && !m_host.menus().menu_or_sheet_open()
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

void InputRouter::note_pointer(const PointerEvent& pointer)
{
    if (pointer.action == PointerAction::Down && !m_host.menus().menu_or_sheet_open()) {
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

std::optional<EventResult> InputRouter::route_to_floating(const Event& e)
{
    // The progress cards float above the content; their Cancel buttons take the pointer.
    if (std::holds_alternative<PointerEvent>(e) && !m_host.menus().menu_or_sheet_open() && progress().handle_event(e) == EventResult::Handled)
        return EventResult::Handled;
    // The control beside the status floats above everything else; a press on a status that
    // counts failures lists them.
    if (auto* button = m_host.status_button(); button && std::holds_alternative<PointerEvent>(e)
        && button->handle_event(e) == EventResult::Handled) {
        run_pending_requests();
        return EventResult::Handled;
    }
    if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && pointer->action == PointerAction::Down && !m_host.menus().menu_or_sheet_open()
        && m_host.status_line().press_lists_failures(pointer->position, m_theme)) {
        m_host.status_line().show_failures();
        return EventResult::Handled;
    }
    // A drag in progress owns the pointer.
    if (auto* pointer = std::get_if<PointerEvent>(&e); pointer && m_drag.active())
        if (handle_drag(*pointer) == EventResult::Handled)
            return EventResult::Handled;
    // An open menu or sheet gets every event first.
    if (m_host.menus().menu_or_sheet_open()) {
        EventResult handled = m_host.menus().handle_menu_and_sheet(e);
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
    if (m_host.files().rename_open()) {
        EventResult handled = m_host.files().handle_rename_event(e);
        // A plain character the field left alone comes back as text; no binding sees it.
        if (handled == EventResult::Handled || !std::holds_alternative<PointerEvent>(e))
            return handled;
    }
    return std::nullopt;
}

EventResult InputRouter::route_to_focus(const Event& e)
{
    if (auto* wheel = std::get_if<WheelEvent>(&e); wheel && wheel->modifiers.primary && wheel->dy != 0
        && pane().scroll().viewport().contains(wheel->position)) {
        (void)m_host.execute(cmd::Zoom{wheel->dy > 0 ? 1 : -1});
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
        result = progress().handle_event(e);
    else if (pane().body().mode() != PaneBody::Mode::Placeholder)
        result = pane().file_view().handle_event(e);
    return result == EventResult::Ignored ? handle_key(*key) : result;
}

EventResult InputRouter::route_to_shell(const Event& e)
{
    bool queued_before = !m_requests->empty();
    EventResult result = m_views.shell.handle_event(e);
    // A secondary press on the content background (no entry under it) opens the folder's menu.
    auto* pointer = std::get_if<PointerEvent>(&e);
    if (pointer && pointer->action == PointerAction::Down && pointer->button == PointerButton::Secondary && !queued_before
        && m_requests->empty() && pane().scroll().viewport().contains(pointer->position)
        && pane().body().mode() != PaneBody::Mode::Placeholder) {
        pane().folder().selection().clear();
        m_host.menus().open_context_menu(pointer->position);
        result = EventResult::Handled;
    }
    return result;
}

void InputRouter::begin_drag(const command::DragStart& start)
{
    // A remote account's rows are no local files that could be moved or handed to another program.
    if (pane().folder().presenting()) {
        m_host.set_failure(i18n::t("files-remote-local-commands"));
        return;
    }
    // A press on a selected entry drags the whole selection; on another entry just that one.
    auto index = pane().folder().index_of(start.path);
    std::vector<std::filesystem::path> paths{start.path};
    if (index && pane().folder().selection().is_selected(*index))
        paths = pane().folder().paths_of(pane().folder().selection().selected());
    m_drag.begin(std::move(paths), start.position);
    m_host.mark_dirty();
}

void InputRouter::update_drop_feedback(Point p)
{
    std::optional<size_t> target;
    if (pane().scroll().viewport().contains(p))
        if (auto folder = pane().file_view().folder_at(p); folder && !m_drag.drags(pane().folder().entries()[*folder].path))
            target = folder;
    auto spot = m_views.sidebar.sidebar_bounds_contain(p, m_views.shell) ? m_views.sidebar.drop_spot(p) : views::PlacesSidebar::DropSpot{};
    std::error_code ec;
    bool can_pin = spot.pin && m_drag.paths().size() == 1 && std::filesystem::is_directory(m_drag.paths().front(), ec);
    m_views.sidebar.set_drop_feedback(spot.row, can_pin);
    std::optional<std::filesystem::path> onto;
    if (target)
        onto = pane().folder().entries()[*target].path.fs();
    else if (spot.row)
        onto = m_views.sidebar.row_place(*spot.row).path;
    m_drag.set_shown_effect(onto ? std::optional(m_drag.effect_onto(*onto)) : std::nullopt);
    // The file view takes the highlighted target with its next layout.
    if (m_drag.set_view_target(target))
        m_host.mark_dirty();
    m_host.mark_paint_dirty();
}

void InputRouter::end_drag()
{
    m_drag.end();
    m_views.sidebar.set_drop_feedback(std::nullopt, false);
    m_host.mark_dirty();
}

EventResult InputRouter::handle_drag(const PointerEvent& e)
{
    m_drag.move_pointer(e.position);
    m_drag.set_modifiers(e.modifiers);
    // While the button is held the window system keeps sending the pointer here once it has left
    // the window, and tells of no leave: a move out of the window hands the drag to the desktop.
    PointerAction action = e.action == PointerAction::Move && !m_bounds.contains(e.position) ? PointerAction::Leave : e.action;
    switch (action) {
    case PointerAction::Move: update_drop_feedback(e.position); return EventResult::Handled;
    case PointerAction::Leave: {
        // Out of the window: the desktop carries the items on.
        auto paths = m_drag.paths();
        std::string label = m_drag.label();
        end_drag();
        if (dnd::start_file_drag(paths, label) == dnd::DragResult::TakenByDesktop)
            spdlog::debug("carrying the drag out of this app as a client drag");
        return EventResult::Handled;
    }
    case PointerAction::Up:
        drop(e.position);
        end_drag();
        return EventResult::Handled;
    case PointerAction::Down: end_drag(); return EventResult::Ignored;
    }
    return EventResult::Handled;
}

// The release of a drag: onto a folder row, onto a place, or between the places, which pins
// the one dragged folder there.
void InputRouter::drop(Point at)
{
    auto row = m_drag.view_target();
    if (row && *row < pane().folder().entries().size()) {
        m_host.files().drop_onto(pane().folder().entries()[*row].path);
    } else if (m_views.sidebar.sidebar_bounds_contain(at, m_views.shell)) {
        auto spot = m_views.sidebar.drop_spot(at);
        if (spot.row)
            m_host.files().drop_onto(m_views.sidebar.row_place(*spot.row).path);
        else if (spot.pin && m_drag.paths().size() == 1)
            (void)m_host.execute(cmd::AddFavorite{m_drag.paths().front()});
    }
}

void InputRouter::show_drag(std::vector<std::filesystem::path> paths, Point pointer)
{
    m_drag.begin(std::move(paths), pointer);
    update_drop_feedback(pointer);
}

bool InputRouter::open_preview()
{
    auto focused = pane().folder().selection().focused();
    if (!focused || *focused >= pane().folder().entries().size())
        return false;
    preview_entry_at(*focused);
    return true;
}

void InputRouter::preview_entry_at(size_t index)
{
    m_preview_entries_version = pane().folder().entries_version();
    m_preview.show(pane().folder().entries()[index], preview_side(m_bounds));
    m_preview.layout(m_bounds, m_theme);
    m_host.mark_dirty();
}


EventResult InputRouter::route_to_preview(const Event& e)
{
    auto handled = m_preview.handle_event(e);
    const auto focused = pane().folder().selection().focused();
    const size_t count = pane().folder().entries().size();
    switch (handled.intent) {
    case QuickPreview::Intent::None: break;
    case QuickPreview::Intent::Close:
        m_preview.close();
        m_host.mark_dirty();
        break;
    case QuickPreview::Intent::Previous:
    case QuickPreview::Intent::Next: {
        if (count == 0)
            break;
        // The focus moves in the view beneath, and the preview follows it.
        size_t at = focused.value_or(0);
        bool next = handled.intent == QuickPreview::Intent::Next;
        size_t target = next ? std::min(at + 1, count - 1) : (at > 0 ? at - 1 : 0);
        if (target == at && focused)
            break;
        move_focus(target, false);
        preview_entry_at(target);
        break;
    }
    case QuickPreview::Intent::PreviousPage:
    case QuickPreview::Intent::NextPage:
        if (m_preview.content())
            m_preview.show_page(m_preview.content()->page + (handled.intent == QuickPreview::Intent::NextPage ? 1 : -1));
        m_host.mark_dirty();
        break;
    case QuickPreview::Intent::OpenWith: {
        // The entry's menu, at the button, offers Open With and the applications for its type.
        Rect button = m_preview.open_with_button();
        m_preview.close();
        if (focused)
            pane().folder().selection().set_selected({*focused});
        m_host.menus().open_context_menu({button.left, button.bottom});
        m_host.mark_dirty();
        break;
    }
    }
    return handled.result;
}

void InputRouter::sync_preview()
{
    if (!m_preview.is_open())
        return;
    if (m_preview.sync() || m_preview.counting())
        m_host.mark_dirty();
    // The shown entry may leave its folder while it is shown (deleted, renamed, moved away).
    if (pane().folder().entries_version() == m_preview_entries_version)
        return;
    m_preview_entries_version = pane().folder().entries_version();
    const auto& entries = pane().folder().entries();
    const auto& path = m_preview.entry()->path;
    bool present = std::any_of(entries.begin(), entries.end(), [&](const model::DirectoryEntry& e) { return e.path == path; });
    if (!present) {
        m_preview.mark_gone();
        m_host.mark_dirty();
    }
}


void InputRouter::run_pending_requests()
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
                    m_host.menus().open_context_menu(pane().file_view().last_cursor());
                } else if constexpr (std::is_same_v<T, command::MoveSelection>) {
                    move_focus(r.index, r.extend);
                } else if constexpr (std::is_same_v<T, command::BandSelect>) {
                    if (pane().folder().entries_version() == version)
                        apply_band(r);
                } else if constexpr (std::is_same_v<T, command::SortByColumn>) {
                    m_host.view_choices().sort_by_column(r.key);
                } else if constexpr (std::is_same_v<T, command::DragStart>) {
                    begin_drag(r);
                } else if constexpr (std::is_same_v<T, command::OpenTypedPath>) {
                    m_host.navigator().open_typed_path(r.path);
                } else if constexpr (std::is_same_v<T, command::OpenPlace>) {
                    // A place is chosen to work in its files: the keyboard goes there with it.
                    m_host.execute(cmd::OpenPath{r.path});
                    set_focus_area(FocusArea::View);
                } else if constexpr (std::is_same_v<T, command::OpenFolder> || std::is_same_v<T, command::OpenCrumb>) {
                    m_host.execute(cmd::OpenPath{r.path});
                } else if constexpr (std::is_same_v<T, command::ReorderFavourites>) {
                    m_host.places().reorder_favourites(r.from, r.to);
                } else if constexpr (std::is_same_v<T, command::PlaceContextMenu>) {
                    m_host.menus().open_place_menu(r.path, r.position);
                } else if constexpr (std::is_same_v<T, command::Retry>) {
                    m_host.execute(cmd::Refresh{});
                } else if constexpr (std::is_same_v<T, command::ControlActivated>) {
                    m_host.menus().control_activated(r.action, r.index);
                }
            },
            request);
    }
    m_host.mark_dirty();
}


}
