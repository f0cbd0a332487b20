#pragma once

#include "command/request_queue.hpp"
#include "window/content_column.hpp"
#include "window/pane_row.hpp"
#include "pane/pane.hpp"
#include "settings/favorites.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include "kavo_ui/user_dirs.hpp"
#include "kavo_ui/widgets.hpp"

#include <memory>
#include <vector>

namespace files::app {

// The window's child widgets, wired together once: the places sidebar beside the content
// column (the toolbar with the active pane's path bar, then the panes side by side, with the
// status bubble floating above the bottom). Every one of them reports intent on the request
// queue; none changes the explorer's state itself.
struct ExplorerViews {
    ExplorerViews(command::RequestQueueHandle requests, Pane& first, kavo_ui::UserDirs dirs, views::Favorites favorites,
                  std::vector<views::Place> system_places);
    ExplorerViews(const ExplorerViews&) = delete;
    ExplorerViews& operator=(const ExplorerViews&) = delete;

    // Next to the status bubble while a move to Trash can be undone, while the status counts
    // failures, or while it says that interrupted operations left data in the folder.
    kavo_ui::Button undo_button;
    kavo_ui::Button details_button;
    kavo_ui::Button recover_button;
    kavo_ui::UserDirs user_dirs;
    std::shared_ptr<views::Favorites> favorites;
    views::PlacesSidebar sidebar;
    views::FileToolbar toolbar;
    PaneRow panes;
    kavo_ui::StatusBubble bubble;
    ContentColumn content;
    kavo_ui::NavShell shell;
};

}
