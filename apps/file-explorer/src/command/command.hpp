#pragma once

#include "model/directory_entry.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace files::app {

// Every command of the window, once: what a menu item, a key, a published action and the
// "files.entry-command" / "files.folder-command" payloads name. The entry commands come first, in
// the order the context menu lists them. The table of their names, texts and rules is
// command_table.hpp.
enum class CommandKind : uint8_t {
    Open,
    Rename,
    Cut,
    Copy,
    SendNearby,
    Extract,
    Compress,
    KeepOffline,
    AutomaticStorage,
    FreeLocalSpace,
    RetryTransfer,
    Properties,
    ShareLink,
    Sharing,
    Availability,
    History,
    Restore,
    Purge,
    Trash,
    // The folder commands.
    Up,
    Back,
    Forward,
    OpenTerminal,
    ToggleHidden,
    ViewList,
    ViewGrid,
    SortName,
    SortSize,
    SortType,
    SortModified,
    SortAscending,
    SortDescending,
    SortNumbers,
    ZoomIn,
    ZoomOut,
    Shortcuts,
    AddFavorite,
    RemoveFavorite,
    NewFolder,
    Paste,
    UndoTrash,
    EmptyTrash,
    ShowFailures,
    RecoverLeftovers,
    ExtractArchive,
    OpenPlace,
};

// Every operation the window can run. Buttons, menu items, keys, the views' requests and the
// platform's invocations all build one of these and hand it to the one execution.
namespace cmd {

struct Refresh {};
struct GoUp {};
struct GoBack {};
struct GoForward {};
struct OpenTerminal {};
struct ToggleHidden {};
struct SetViewMode {
    model::ViewMode mode;
};
struct SetSort {
    model::SortBy key;
};
struct SetSortOrder {
    model::SortOrder order;
};
// Names compare their numbers by value, or as text again.
struct ToggleNumberOrder {};
struct Zoom {
    int step_change;  // +1, −1, or 0 to reset
};
struct ShowShortcuts {};
struct AddFavorite {
    std::filesystem::path folder;
};
struct RemoveFavorite {
    std::filesystem::path folder;
};
struct NewFolder {
    std::string name;
};
struct Paste {};
struct UndoTrash {};
struct EmptyTrash {};
// Opens the sheet that lists each failure the status counts, with its reason.
struct ShowFailures {};
// Deals with the leftovers of interrupted operations in the current folder.
struct RecoverLeftovers {};
struct OpenEntry {
    size_t index;
};
struct OpenPath {
    std::filesystem::path path;
};
struct RenameEntry {
    size_t index;
    std::optional<std::string> new_name;  // none: open the inline name field
};
struct NewFromTemplate {
    std::filesystem::path template_path;
};

// An entry command acting on the selected entries.
using EntryOp = CommandKind;
struct EntryAction {
    EntryOp op;
    std::vector<size_t> indices;
};

}

using Command = std::variant<cmd::Refresh, cmd::GoUp, cmd::GoBack, cmd::GoForward, cmd::OpenTerminal, cmd::ToggleHidden,
                             cmd::SetViewMode, cmd::SetSort, cmd::SetSortOrder, cmd::ToggleNumberOrder, cmd::Zoom, cmd::ShowShortcuts, cmd::AddFavorite,
                             cmd::RemoveFavorite, cmd::NewFolder, cmd::Paste, cmd::UndoTrash, cmd::EmptyTrash, cmd::ShowFailures,
                             cmd::RecoverLeftovers, cmd::OpenEntry,
                             cmd::OpenPath, cmd::RenameEntry, cmd::NewFromTemplate, cmd::EntryAction>;

// Whether a command changes files (and so is refused inside a browsed archive).
bool changes_files(const Command& command);

// Whether a command reads or hands on the listed items as local files (their properties, the
// clipboard, a terminal in the folder): the rows of a remote account are no such
// files, and their own actions serve them instead.
bool acts_on_local_items(const Command& command);

// Whether a command is refused inside the Trash. Every item there has a record beside it that
// says where it came from; only the Trash's own operations (restore, delete permanently, empty,
// undo) keep the two together, so anything else that creates, renames or moves items there is
// refused rather than leaving items that no tool can restore.
bool refused_in_trash(const Command& command);

}
