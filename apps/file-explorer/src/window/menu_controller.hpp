#pragma once

#include "command/sheet.hpp"
#include "window/explorer_views.hpp"
#include "window/menus.hpp"
#include "window/open_with.hpp"
#include "window/overlays.hpp"
#include "jobs/undo_history.hpp"
#include "model/directory_entry.hpp"

#include "kavo_ui/context_menu.hpp"
#include "kavo_ui/widget.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace files::app {

class AvailabilityController;
class NearbyController;
class PlacesController;
class RemoteController;
class ShareController;
class VersionsController;
class WindowHost;

// The window's menus and sheets: at most one of each is open, in the window's `Overlays`, which
// the window draws and lays out. Every menu is built
// anew from the window's state when it opens; a chosen item runs as a command through the
// window's one execution, or goes to the feature controller whose item it is. A sheet's
// confirmation goes to the part of the window that asked for it. The controls of the toolbar
// land here too, since two of them open menus.
class MenuController {
public:
    // The feature controllers whose items the menus show and whose sheets they confirm.
    struct Controllers {
        RemoteController& remote;
        ShareController& share;
        NearbyController& nearby;
        VersionsController& versions;
        AvailabilityController& availability;
    };
    MenuController(WindowHost& host, ExplorerViews& views, Overlays& overlays, PlacesController& places, const jobs::UndoHistory& history,
                   Controllers controllers, kavo_ui::Clock::time_point now);
    MenuController(const MenuController&) = delete;
    MenuController& operator=(const MenuController&) = delete;

    // Opening a menu closes the one open before. The context menu is about the selection, or the
    // shown folder when nothing is selected.
    void open_context_menu(kavo_ui::Point at);
    void open_main_menu(kavo_ui::Point at);
    void open_sort_menu(kavo_ui::Point at);
    void open_place_menu(const std::filesystem::path& place, kavo_ui::Point at);
    // The Menu key's placement; the main menu below the toolbar's menu button.
    void open_context_menu_at_focus() { open_context_menu(menu_key_position()); }
    void open_main_menu_at_button();
    // A menu of these items; its commands act on `target` when they act on a folder.
    void open_menu(MenuItems items, kavo_ui::Point at, std::optional<std::filesystem::path> target);
    // A menu at the Menu key's placement (the devices Send Nearby offers).
    void open_menu_at_focus(MenuItems items) { open_menu(std::move(items), menu_key_position(), std::nullopt); }
    // A menu or a sheet is open: it takes every event first.
    bool menu_or_sheet_open() const { return m_overlays.any_open(); }
    Overlays& overlays() { return m_overlays; }
    // Where the Menu key opens a menu: beside the focused row when it is in view, else near the
    // content's corner.
    kavo_ui::Point menu_key_position() const;
    const kavo_ui::ContextMenu& menu() const { return m_overlays.menu(); }
    MenuState menu_state() const;
    // The single selected file Open With is offered for, in the current situation.
    const model::DirectoryEntry* open_with_entry() const;

    void open_sheet(Sheet sheet);
    void close_sheet();
    const std::optional<Sheet>& sheet() const { return m_overlays.sheet(); }
    void confirm_sheet();
    // The sheet's second button when it does more than close: decline an offer, cancel a transfer.
    void dismiss_sheet();
    // The option chosen among the open sheet's choices.
    size_t sheet_choice() const { return m_overlays.chosen(); }
    void choose_in_sheet(size_t index) { m_overlays.choose(index); }

    // An event while a menu or a sheet is open: it takes them all.
    kavo_ui::EventResult handle_menu_and_sheet(const kavo_ui::Event& e);
    // A toolbar control pressed (with the segment, for a segmented one).
    void control_activated(const std::string& action, std::optional<size_t> index);
    // Primary+L: the path bar becomes a path entry.
    kavo_ui::EventResult begin_location_edit();

    OpenWithController& open_with() { return m_open_with; }
    // Starts reading the applications as soon as a single file is selected, and rebuilds a
    // context menu that opened before they were read.
    void sync(kavo_ui::Clock::time_point now);
    // Menus and sheets are placed within the window's bounds, at the theme's scale.
    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme& theme);

private:
    MenuState::FavouriteOffer favourite_offer() const;
    void run_menu_command(const std::string& command);
    // The Open With submenu's commands: open the file the menu was opened on with an
    // application, or make one the default for its type.
    void run_open_with_command(const std::string& command);
    // The chooser of every application, for a file whose type none of the offered ones opens.
    void open_other_application(const model::DirectoryEntry& entry);
    void run_sheet_action(std::optional<ConfirmAction> action);
    // The point below a toolbar control where its menu opens.
    kavo_ui::Point below(const std::string& control) const;

    WindowHost& m_host;
    ExplorerViews& m_views;
    PlacesController& m_places;
    const jobs::UndoHistory& m_history;
    Controllers m_controllers;
    Overlays& m_overlays;
    // The applications Open With offers, loaded on a worker and kept.
    OpenWithController m_open_with;
    kavo_ui::Clock::time_point m_now;
    kavo_ui::Rect m_bounds;
    kavo_ui::Theme m_theme = kavo_ui::dark_theme();
};

}
