#pragma once

#include "command/command.hpp"
#include "command/command_table.hpp"
#include "controllers/controller_host.hpp"
#include "jobs/undo_history.hpp"
#include "fileops/templates.hpp"
#include "model/directory_entry.hpp"
#include "model/natural_order.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/context_menu.hpp"
#include "kavo_ui/events.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace files::app {

class DragController;
class FileOperations;
class Pane;
class PlacesController;
class StatusLine;
class ViewChoices;

// What the parts of the window (input, menus, file operations, automation) may ask of the window
// beyond what a feature controller may: the pane commands act on and the one command execution
// every button, key and menu item goes through. The parts never see the window class itself, so
// that each of them stays a unit of its own.
class WindowHost : public ControllerHost {
public:
    // The pane commands act on.
    virtual Pane& active_pane() = 0;
    virtual const Pane& active_pane() const = 0;
    virtual std::expected<kavo_actions::Json, std::string> execute(const Command& command) = 0;

    // For the file operations, the Trash and undo: whether running jobs leave these items free,
    // the drag a drop ends, and a favourite change taken back or done again; and the file
    // operations themselves, for the parts that start them.
    virtual bool jobs_free_for(const jobs::JobClaims& claims) const = 0;
    virtual FileOperations& files() = 0;
    virtual const FileOperations& files() const = 0;
    virtual const DragController& drag() const = 0;
    virtual void step_favourites(const jobs::Operation& operation, bool undo) = 0;
    // The status in the bubble and what it offers.
    virtual StatusLine& status_line() = 0;

    // Menus and sheets: what the menus offer from the rest of the window, and what the
    // confirmations of sheets opened elsewhere carry out.
    virtual FolderSituation folder_situation() const = 0;
    virtual CommandContext command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const = 0;
    // The user confirmed closing while jobs run: they stop, then the window closes.
    virtual void close_confirmed() = 0;

    // The command execution and the published actions: what they run in the rest of the window.
    virtual void navigate(const std::filesystem::path& path) = 0;
    virtual void reload() = 0;
    virtual void go_up() = 0;
    virtual void go_forward() = 0;
    // How folders are shown (list or grid, order, hidden files, zoom), and the favourites.
    virtual ViewChoices& view_choices() = 0;
    virtual PlacesController& places() = 0;
    // A menu at the Menu key's placement (the devices Send Nearby offers).
    virtual void open_menu_at_focus(std::vector<kavo_ui::ContextMenu::Item> items) = 0;
    virtual void control_activated(const std::string& action, std::optional<size_t> index) = 0;
    // Primary+L: the path bar becomes a path entry.
    virtual kavo_ui::EventResult begin_location_edit() = 0;
    // Runs what the views asked for on the request queue.
    virtual void run_pending_requests() = 0;
    virtual void refresh_progress() = 0;

    // The keys and the pointer: what they reach beyond the input's own gestures.
    // Lays the window out at once, in the bounds and theme it has.
    virtual void lay_out_now() = 0;
    // Something changed that needs a redraw but no new layout.
    virtual void mark_paint_dirty() = 0;
    // A menu or a sheet is open: it takes every event first.
    virtual bool menu_or_sheet_open() const = 0;
    virtual kavo_ui::EventResult handle_menu_and_sheet(const kavo_ui::Event& e) = 0;
    virtual void open_context_menu(kavo_ui::Point at) = 0;
    // The Menu key's menu; the main menu below the toolbar's menu button.
    virtual void open_context_menu_at_focus() = 0;
    virtual void open_main_menu_at_button() = 0;
    // The control beside the status, when the status offers one.
    virtual kavo_ui::Button* status_button() = 0;

protected:
    ~WindowHost() = default;
};

}
