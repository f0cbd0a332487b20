#pragma once

#include "command/command.hpp"
#include "command/command_table.hpp"
#include "controllers/controller_host.hpp"
#include "fileops/templates.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/events.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace files::app {

class Pane;
class StatusLine;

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
    // The status in the bubble and what it offers.
    virtual StatusLine& status_line() = 0;

    // Menus and sheets: what the menus offer from the rest of the window, and what the
    // confirmations of sheets opened elsewhere carry out.
    virtual FolderSituation folder_situation() const = 0;
    virtual CommandContext command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const = 0;
    virtual std::vector<fileops::Template> templates() const = 0;
    // "Undo Rename", "Redo Copy": the next steps through the operation history, when there are.
    virtual std::optional<std::string> undo_label() const = 0;
    virtual std::optional<std::string> redo_label() const = 0;
    virtual void undo_last() = 0;
    virtual void redo_last() = 0;
    virtual void purge_entries(std::vector<std::filesystem::path> paths) = 0;
    virtual void delete_entries_permanently(std::vector<std::filesystem::path> paths) = 0;
    virtual void empty_trash() = 0;
    // The permission choices for the items of a Properties sheet this user owns.
    virtual void open_permissions(const std::vector<std::filesystem::path>& paths) = 0;
    // The user confirmed closing while jobs run: they stop, then the window closes.
    virtual void close_confirmed() = 0;

    // Primary+L: the path bar becomes a path entry.
    virtual kavo_ui::EventResult begin_location_edit() = 0;
    // Runs what the views asked for on the request queue.
    virtual void run_pending_requests() = 0;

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
    virtual bool rename_open() const = 0;
    virtual kavo_ui::EventResult handle_rename_event(const kavo_ui::Event& e) = 0;
    // Shift+Delete: after a confirmation that names what goes for good.
    virtual void delete_permanently(std::vector<std::filesystem::path> paths) = 0;
    // A drop of the dragged entries onto a folder. Takes the target by value: the move reloads
    // the entry list the caller's path may live in.
    virtual void drop_onto(std::filesystem::path target) = 0;

protected:
    ~WindowHost() = default;
};

}
