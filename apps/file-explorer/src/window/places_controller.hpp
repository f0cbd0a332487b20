#pragma once

#include "window/explorer_views.hpp"
#include "jobs/undo_history.hpp"
#include "settings/favorites.hpp"
#include "settings/favorites_file.hpp"
#include "views/places_sidebar/places_sidebar.hpp"

#include "kavo_actions/actions.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace files::app {

class RemoteController;
class WindowHost;

// The places the sidebar lists: the favourites (kept in their file, each change a step of the
// operation history), the remote accounts, and what follows the active pane (the sidebar's
// current place, the path bar and the toolbar). The places are published to the desktop's
// search, so a place that went away stops being found.
class PlacesController {
public:
    PlacesController(WindowHost& host, ExplorerViews& views, jobs::UndoHistory& history, const RemoteController& remote)
        : m_host(host)
        , m_views(views)
        , m_history(history)
        , m_remote(remote)
    {
    }
    PlacesController(const PlacesController&) = delete;
    PlacesController& operator=(const PlacesController&) = delete;

    // Every later change of the favourites is saved to this file.
    void keep_in(settings::FavoritesFile file) { m_file = std::move(file); }

    const views::Favorites& favorites() const { return *m_views.favorites; }
    views::PlacesSidebar& sidebar() { return m_views.sidebar; }

    // Adds the folder at the end (saying so also when it is there already); removes a
    // favourite that may go. Both can be undone.
    std::expected<kavo_actions::Json, std::string> add_favourite(const std::filesystem::path& folder);
    std::expected<kavo_actions::Json, std::string> remove_favourite(const std::filesystem::path& folder);
    // A favourite dragged to another row of the sidebar.
    void reorder_favourites(size_t from, size_t to);
    // Undo (or redo) of an added or removed favourite, taken off the history's top.
    void step_favourites(const jobs::Operation& operation, bool undo);
    // Hands the desktop's search every place the sidebar shows.
    void publish_places() const;
    // The sidebar, the path bar and the toolbar follow the active pane.
    void update_places();

private:
    void change_favourites(const std::filesystem::path& folder, size_t position, bool add);

    WindowHost& m_host;
    ExplorerViews& m_views;
    jobs::UndoHistory& m_history;
    const RemoteController& m_remote;
    settings::FavoritesFile m_file;
};

}
