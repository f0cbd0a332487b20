/*
 * Passes input events to the input handler and applies the UI requests queued on the widget.
 * run_pending_requests drains the queue once and dispatches each request by its type to the
 * selection, the input handler, the menus, the places list or command execution. A request that
 * carries a `size_t` index is dropped if the entry list's version has changed since the drain
 * began, or if the index is past the end of the list. The widget is marked dirty once, after the
 * whole batch.
 */
#include "files_app/file_explorer_widget.hpp"

namespace files::app {

using namespace kavo_ui;

EventResult FileExplorerWidget::handle_event(const Event& e) { return m_input.handle_event(e); }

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
                // The requires-expression checks for an `index` member at compile time. Only a
                // `size_t` index gets the version and range guard; an `index` member of any other
                // type passes through unchecked.
                if constexpr (requires { r.index; }) {
                    if constexpr (std::is_same_v<decltype(r.index), size_t>)
                        if (pane().folder().entries_version() != version || r.index >= pane().folder().entries().size())
                            return;
                }
                if constexpr (std::is_same_v<T, command::ItemClicked>) {
                    pane().folder().selection().apply_click(r.index, r.primary, r.shift);
                } else if constexpr (std::is_same_v<T, command::PressOnItem>) {
                    m_input.press_on_item(r.path);
                } else if constexpr (std::is_same_v<T, command::ContextMenuOnItem>) {
                    // Right-clicking an unselected item replaces the selection with that item.
                    // Right-clicking an item that is already selected keeps the whole selection,
                    // so the menu acts on all of it.
                    if (!pane().folder().selection().is_selected(r.index))
                        pane().folder().selection().select_only(r.index);
                    m_menus.open_context_menu(pane().file_view().last_cursor());
                } else if constexpr (std::is_same_v<T, command::MoveSelection>) {
                    m_input.move_focus(r.index, r.extend);
                } else if constexpr (std::is_same_v<T, command::BandSelect>) {
                    // A band is applied only to the listing it was drawn over. This version check
                    // holds whether or not the request has a `size_t` index.
                    if (pane().folder().entries_version() == version)
                        m_input.apply_band(r);
                } else if constexpr (std::is_same_v<T, command::SortByColumn>) {
                    sort_by_column(r.key);
                } else if constexpr (std::is_same_v<T, command::DragStart>) {
                    m_input.begin_drag(r);
                } else if constexpr (std::is_same_v<T, command::OpenTypedPath>) {
                    open_typed_path(r.path);
                } else if constexpr (std::is_same_v<T, command::OpenPlace>) {
                    // A place is chosen to work in its files: the keyboard goes there with it.
                    execute(cmd::OpenPath{r.path});
                    m_input.set_focus_area(FocusArea::View);
                } else if constexpr (std::is_same_v<T, command::OpenFolder> || std::is_same_v<T, command::OpenCrumb>) {
                    execute(cmd::OpenPath{r.path});
                } else if constexpr (std::is_same_v<T, command::ReorderFavourites>) {
                    m_places.reorder_favourites(r.from, r.to);
                } else if constexpr (std::is_same_v<T, command::PlaceContextMenu>) {
                    m_menus.open_place_menu(r.path, r.position);
                } else if constexpr (std::is_same_v<T, command::Retry>) {
                    execute(cmd::Refresh{});
                } else if constexpr (std::is_same_v<T, command::ControlActivated>) {
                    m_menus.control_activated(r.action, r.index);
                }
            },
            request);
    }
    // Runs once per non-empty batch, even when every request in it was dropped.
    mark_dirty();
}

}
