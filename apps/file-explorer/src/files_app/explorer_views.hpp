#pragma once

#include "command/request_queue.hpp"
#include "files_app/content_column.hpp"
#include "settings/favorites.hpp"
#include "views/file_view/file_view.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include "kavo_ui/user_dirs.hpp"
#include "kavo_ui/widgets.hpp"

#include <memory>
#include <vector>

namespace files::app {

// The window's child widgets, wired together once: the places sidebar beside the content
// column (the toolbar with its path bar, then the file view in its scroll area or a
// placeholder, with the status bubble floating above the bottom). Every one of them reports
// intent on the request queue; none changes the explorer's state itself.
struct ExplorerViews {
    ExplorerViews(command::RequestQueueHandle requests, kavo_ui::UserDirs dirs, views::Favorites favorites,
                  std::vector<views::Place> system_places);
    ExplorerViews(const ExplorerViews&) = delete;
    ExplorerViews& operator=(const ExplorerViews&) = delete;

    kavo_ui::Button retry_button;
    // Next to the status bubble while a move to Trash can be undone, while the status counts
    // failures, or while it says that interrupted operations left data in the folder.
    kavo_ui::Button undo_button;
    kavo_ui::Button details_button;
    kavo_ui::Button recover_button;
    kavo_ui::Spinner spinner;
    kavo_ui::UserDirs user_dirs;
    std::shared_ptr<views::Favorites> favorites;
    views::PlacesSidebar sidebar;
    views::PathBar path_bar;
    views::FileToolbar toolbar;
    views::FileView file_view;
    kavo_ui::Scrollable scroll;
    kavo_ui::EmptyState placeholder;
    kavo_ui::StatusBubble bubble;
    ContentColumn content;
    kavo_ui::NavShell shell;
};

}
