#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"
#include "kavo_ui/dnd.hpp"

#include <spdlog/spdlog.h>

namespace files::app {

using namespace kavo_ui;

void FileExplorerWidget::begin_drag(const command::DragStart& start)
{
    // A remote account's rows are no local files that could be moved or handed to another program.
    if (browsing_remote()) {
        set_failure(i18n::t("files-remote-local-commands"));
        return;
    }
    // A press on a selected entry drags the whole selection; on another entry just that one.
    auto index = pane().folder().index_of(start.path);
    std::vector<std::filesystem::path> paths{start.path};
    if (index && pane().folder().selection().is_selected(*index))
        paths = pane().folder().paths_of(pane().folder().selection().selected());
    m_drag.begin(std::move(paths), start.position);
    mark_dirty();
}

void FileExplorerWidget::update_drop_feedback(Point p)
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
        mark_dirty();
    m_paint_dirty = true;
}

void FileExplorerWidget::end_drag()
{
    m_drag.end();
    m_views.sidebar.set_drop_feedback(std::nullopt, false);
    mark_dirty();
}

EventResult FileExplorerWidget::handle_drag(const PointerEvent& e)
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
    case PointerAction::Up: {
        auto row = m_drag.view_target();
        if (row && *row < pane().folder().entries().size()) {
            drop_onto(pane().folder().entries()[*row].path);
        } else if (m_views.sidebar.sidebar_bounds_contain(e.position, m_views.shell)) {
            auto spot = m_views.sidebar.drop_spot(e.position);
            if (spot.row)
                drop_onto(m_views.sidebar.row_place(*spot.row).path);
            else if (spot.pin && m_drag.paths().size() == 1)
                (void)add_favourite(m_drag.paths().front());
        }
        end_drag();
        return EventResult::Handled;
    }
    case PointerAction::Down: end_drag(); return EventResult::Ignored;
    }
    return EventResult::Handled;
}

void FileExplorerWidget::show_drag(std::vector<std::filesystem::path> paths, kavo_ui::Point pointer)
{
    m_drag.begin(std::move(paths), pointer);
    update_drop_feedback(pointer);
}

}
