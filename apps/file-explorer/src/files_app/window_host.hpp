#pragma once

#include "command/command.hpp"
#include "command/command_table.hpp"
#include "controllers/controller_host.hpp"
#include "fileops/templates.hpp"

#include "kavo_actions/actions.hpp"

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

protected:
    ~WindowHost() = default;
};

}
