#pragma once

#include "command/command.hpp"
#include "model/directory_entry.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace files::app {

// Effect classes of the published actions: refresh and the terminal are class 1, the other
// folder and entry commands class 2.
inline constexpr uint8_t k_refresh_class = 1;
inline constexpr uint8_t k_folder_class = 2;
inline constexpr uint8_t k_entry_class = 2;

enum class CommandScope { Entries, Folder };

struct FolderSituation {
    bool in_archive = false;
    bool in_trash = false;
};

// What decides whether a command can run now.
struct CommandContext {
    FolderSituation situation;
    std::span<const model::DirectoryEntry* const> selection;
    bool clipboard_has_entries = false;
    bool trash_undo_pending = false;
    bool folder_is_directory = true;  // the current location exists as a folder
    bool failures_listed = false;     // the status counts failures the user can look at
    bool leftovers_found = false;     // interrupted operations left data in this folder
};

// One row of the table: the names it goes by, its texts, its effect class, whether it can run
// now and the Command it runs.
struct CommandRow {
    CommandKind kind;
    CommandScope scope;
    std::string_view word;       // the menu command and the payload kind ("purge")
    std::string_view action;     // the published action ("files.entry-command"); empty: not published
    std::string_view operation;  // the published operation ("delete-permanently")
    const char* label_key;       // the menu item's catalog key; null: no menu item
    const char* action_label;    // the published action's label (a catalog key); null: the menu item's text
    uint8_t effect_class;
    bool destructive;
    // Whether the command can run in this context; a command Files cannot carry out is never
    // offered.
    bool (*available)(const CommandContext&);
    // Why it cannot, for a published action that stays listed while unavailable ({code, catalog
    // key of its text}); without a reason an unavailable action is not listed at all.
    const char* unavailable_code;
    const char* unavailable_text;
};

std::span<const CommandRow> command_table();
const CommandRow& command_row(CommandKind kind);
// The command a menu item or a payload kind names.
std::optional<CommandKind> command_by_word(std::string_view word);

// The label of a command: its menu text from the catalog.
std::string command_label(CommandKind kind);
// The label of its published action.
std::string action_label(CommandKind kind);
// Why its published action cannot run now, when it says so.
std::string unavailable_text(CommandKind kind);

// The entry commands available for a selection, in menu order.
std::vector<CommandKind> entry_commands(const FolderSituation& situation, std::span<const model::DirectoryEntry* const> selection);

// Keep Offline, Use Automatic Storage, Free Local Space and Retry Download: the commands that
// ask the platform to keep or release content, and say so themselves when nothing qualifies.
bool is_storage_command(CommandKind kind);

// Whether Files can extract this entry (a ZIP, TAR, compressed TAR or gzip file).
bool is_extractable_archive(const model::DirectoryEntry& entry);

// What a command acts on when it runs.
struct CommandTarget {
    std::vector<size_t> selection;        // ascending entry indices
    std::optional<size_t> focused;        // the focused entry
    std::filesystem::path folder;         // the folder the command is about (favourites, places)
    std::string new_folder_name;          // the default name of a new folder
};

// The Command the execution runs for a command kind; nothing when the kind needs a selection and
// there is none.
std::optional<Command> command_for(CommandKind kind, const CommandTarget& target);

}
