/*
 * Holds a constant table with one row per CommandKind. Each row gives the command's word,
 * published action and operation names, catalog keys, effect class, destructive flag, an
 * availability predicate and an optional reason for being unavailable. The predicates in the
 * anonymous namespace read a CommandContext (folder situation, selection, clipboard and status
 * flags) to decide whether a row is offered. A static_assert proves that row i has kind i, so
 * command_row indexes the array directly. Word lookup, label resolution, entry_commands filtering
 * and command_for, which builds the concrete Command from a kind and a CommandTarget, all work
 * from this one table.
 */
#include "command/command_table.hpp"

#include "collab/storage_actions.hpp"
#include "archives/archive_kind.hpp"
#include "i18n/catalog.hpp"

#include <algorithm>
#include <array>

namespace files::app {

namespace {

using K = CommandKind;
using C = CommandContext;
using model::SortBy;
using model::SortOrder;
using model::ViewMode;

// True when pred holds for at least one selected entry; an empty selection gives false. The
// selection holds pointers, which are dereferenced without a null check.
bool any(const C& c, bool (*pred)(const model::DirectoryEntry&))
{
    return std::any_of(c.selection.begin(), c.selection.end(), [&](const auto* e) { return pred(*e); });
}
// Exactly one entry is selected, which makes front() below valid.
bool single(const C& c) { return c.selection.size() == 1; }
// The folder is neither inside an archive nor in the trash. This is the precondition for every
// command that changes entries or asks for storage.
bool outside(const C& c) { return !c.situation.in_archive && !c.situation.in_trash; }

// Navigation, view and sort rows use this, so they are offered in every context.
bool always(const C&) { return true; }
// A storage action is offered when some selected entry qualifies for it.
template<collab::StorageAction action>
bool storage(const C& c)
{
    // outside(c) is tested first, so inside an archive or the trash no storage action is offered
    // even when entries qualify. The action is a template argument so that each storage row gets
    // its own plain function pointer of the type CommandRow::available expects.
    return outside(c) && std::any_of(c.selection.begin(), c.selection.end(), [](const auto* e) { return collab::is_candidate(action, *e); });
}

// Open needs only a selection, so it stays offered inside archives and the trash.
bool open_entries(const C& c) { return !c.selection.empty(); }
bool change_entries(const C& c) { return !c.selection.empty() && outside(c); }
// Copying is allowed inside an archive but not from the trash.
bool copy_entries(const C& c) { return !c.selection.empty() && !c.situation.in_trash; }
// Besides change_entries, at least one selected entry must pass is_extractable_archive. For
// example, a folder plus an archive file qualifies, while two folders do not.
bool extract_entries(const C& c) { return change_entries(c) && any(c, is_extractable_archive); }
// Several items share one sheet with their totals.
bool properties(const C& c) { return !c.selection.empty() && outside(c); }
// Nearby Send moves exactly one file or folder.
bool send_nearby(const C& c) { return single(c) && outside(c); }
// single(c) is tested first so front() never runs on an empty selection. record_id and
// availability are each tested for presence, so entries without a collaborative record never get
// this sheet.
bool availability(const C& c) { return single(c) && properties(c) && c.selection.front()->record_id && c.selection.front()->availability; }
// Only a single file with a record qualifies; folders are excluded.
bool share_link(const C& c) { return single(c) && properties(c) && !c.selection.front()->is_folder && c.selection.front()->record_id; }
bool sharing_sheet(const C& c) { return single(c) && properties(c) && c.selection.front()->record_id && c.selection.front()->share; }
bool history(const C& c) { return single(c) && properties(c) && c.selection.front()->record_id && c.selection.front()->history; }
// Restore and Purge share this: a non-empty selection inside the trash.
bool trashed_entries(const C& c) { return !c.selection.empty() && c.situation.in_trash; }
// Depends only on folder_is_directory. Both favourite rows carry an unavailable reason, so they
// stay listed while this is false.
bool favourite(const C& c) { return c.folder_is_directory; }
// New Folder needs a real directory that is neither an archive nor the trash.
bool new_items(const C& c) { return c.folder_is_directory && outside(c); }
// Paste needs clipboard entries and a writable location; its row also carries a reason.
bool paste(const C& c) { return c.clipboard_has_entries && outside(c); }
bool undo_trash(const C& c) { return c.trash_undo_pending; }
bool in_trash(const C& c) { return c.situation.in_trash; }
bool failures_listed(const C& c) { return c.failures_listed; }
bool leftovers_found(const C& c) { return c.leftovers_found; }
bool in_archive(const C& c) { return c.situation.in_archive; }

// Short scope aliases that keep the table rows readable.
constexpr auto E = CommandScope::Entries;
constexpr auto F = CommandScope::Folder;
// Shared published action names; rows such as Open, Rename, ShareLink, NewFolder and Paste publish
// under their own names instead.
constexpr std::string_view k_entry = "files.entry-command";
constexpr std::string_view k_folder = "files.folder-command";

// One row per command, in CommandKind order.
constexpr std::array<CommandRow, size_t(K::OpenPlace) + 1> k_table{{
    {K::Open, E, "open", "files.open", "open", "files-menu-open", nullptr, k_entry_class, false, open_entries, nullptr, nullptr},
    {K::Rename, E, "rename", "files.rename", "rename", "files-menu-rename", nullptr, k_entry_class, false, change_entries, nullptr, nullptr},
    {K::Cut, E, "cut", k_entry, "cut", "files-menu-cut", nullptr, k_entry_class, false, change_entries, nullptr, nullptr},
    {K::Copy, E, "copy", k_entry, "copy", "files-menu-copy", nullptr, k_entry_class, false, copy_entries, nullptr, nullptr},
    {K::SendNearby, E, "send-nearby", k_entry, "send-nearby", "files-menu-send-nearby", nullptr, k_entry_class, false, send_nearby, nullptr, nullptr},
    {K::Extract, E, "extract", k_entry, "extract", "files-archive-extract-here", nullptr, k_entry_class, false, extract_entries, nullptr, nullptr},
    {K::Compress, E, "compress", k_entry, "compress", "files-archive-compress", nullptr, k_entry_class, false, change_entries, nullptr, nullptr},
    {K::KeepOffline, E, "keep-offline", k_entry, "keep-offline", "files-keep-offline", nullptr, k_entry_class, false, storage<collab::StorageAction::KeepOffline>, nullptr, nullptr},
    {K::AutomaticStorage, E, "automatic-storage", k_entry, "automatic-storage", "files-use-automatic-storage", nullptr, k_entry_class, false, storage<collab::StorageAction::UseAutomaticStorage>, nullptr, nullptr},
    {K::FreeLocalSpace, E, "free-local-space", k_entry, "free-local-space", "files-free-local-space", nullptr, k_entry_class, false, storage<collab::StorageAction::FreeLocalSpace>, nullptr, nullptr},
    {K::RetryTransfer, E, "retry-transfer", k_entry, "retry-download", "files-retry-download", nullptr, k_entry_class, false, storage<collab::StorageAction::RetryDownload>, nullptr, nullptr},
    {K::Properties, E, "properties", k_entry, "properties", "files-menu-properties", nullptr, k_entry_class, false, properties, nullptr, nullptr},
    {K::ShareLink, E, "share-link", "files.share-link", "share-link", "files-copy-one-time-link", "files-action-one-time-link", k_entry_class, false, share_link, nullptr, nullptr},
    {K::Sharing, E, "sharing", k_entry, "sharing", "files-sharing-access", nullptr, k_entry_class, false, sharing_sheet, nullptr, nullptr},
    {K::Availability, E, "availability", k_entry, "availability", "files-availability-title-short", nullptr, k_entry_class, false, availability, nullptr, nullptr},
    {K::History, E, "history", k_entry, "history", "files-version-history", nullptr, k_entry_class, false, history, nullptr, nullptr},
    {K::Restore, E, "restore", k_entry, "restore", "files-menu-restore", nullptr, k_entry_class, false, trashed_entries, nullptr, nullptr},
    {K::Purge, E, "purge", k_entry, "delete-permanently", "files-menu-delete-permanently", nullptr, k_entry_class, true, trashed_entries, nullptr, nullptr},
    {K::Trash, E, "trash", k_entry, "trash", "files-menu-move-trash", nullptr, k_entry_class, false, change_entries, nullptr, nullptr},
    {K::Up, F, "up", k_folder, "up", "files-up", "files-action-up", k_folder_class, false, always, nullptr, nullptr},
    {K::Back, F, "back", k_folder, "back", "files-back", "files-action-back", k_folder_class, false, always, nullptr, nullptr},
    {K::Forward, F, "forward", k_folder, "forward", "files-forward", "files-action-forward", k_folder_class, false, always, nullptr, nullptr},
    {K::OpenTerminal, F, "terminal", k_folder, "open-terminal", "files-menu-open-terminal", "files-action-open-terminal", k_refresh_class, false, always, nullptr, nullptr},
    {K::ToggleHidden, F, "hidden", k_folder, "toggle-hidden", "files-menu-show-hidden", "files-action-toggle-hidden", k_folder_class, false, always, nullptr, nullptr},
    {K::ViewList, F, "list", k_folder, "list", "files-view-list", "files-action-list", k_folder_class, false, always, nullptr, nullptr},
    {K::ViewGrid, F, "grid", k_folder, "grid", "files-view-grid", "files-action-grid", k_folder_class, false, always, nullptr, nullptr},
    {K::SortName, F, "sort-name", k_folder, "sort-name", "files-sort-name", "files-action-sort-name", k_folder_class, false, always, nullptr, nullptr},
    {K::SortSize, F, "sort-size", k_folder, "sort-size", "files-sort-size", "files-action-sort-size", k_folder_class, false, always, nullptr, nullptr},
    {K::SortType, F, "sort-type", k_folder, "sort-type", "files-sort-type", "files-action-sort-type", k_folder_class, false, always, nullptr, nullptr},
    {K::SortModified, F, "sort-modified", k_folder, "sort-modified", "files-sort-date", "files-action-sort-modified", k_folder_class, false, always, nullptr, nullptr},
    {K::SortAscending, F, "sort-ascending", k_folder, "sort-ascending", "files-sort-ascending", "files-action-sort-ascending", k_folder_class, false, always, nullptr, nullptr},
    {K::SortDescending, F, "sort-descending", k_folder, "sort-descending", "files-sort-descending", "files-action-sort-descending", k_folder_class, false, always, nullptr, nullptr},
    {K::SortNumbers, F, "sort-numbers", k_folder, "sort-numbers", "files-sort-numbers", "files-action-sort-numbers", k_folder_class, false, always, nullptr, nullptr},
    {K::ZoomIn, F, "zoom-in", k_folder, "zoom-in", nullptr, "files-action-zoom-in", k_folder_class, false, always, nullptr, nullptr},
    {K::ZoomOut, F, "zoom-out", k_folder, "zoom-out", nullptr, "files-action-zoom-out", k_folder_class, false, always, nullptr, nullptr},
    {K::Shortcuts, F, "shortcuts", k_folder, "keyboard-shortcuts", "files-shortcuts-title", "files-action-shortcuts", k_folder_class, false, always, nullptr, nullptr},
    {K::AddFavorite, F, "add-favorite", k_folder, "add-favorite", "files-menu-add-favourite", "files-action-add-favourite", k_folder_class, false, favourite,
     "location_unavailable", "files-reason-no-favourite"},
    {K::RemoveFavorite, F, "remove-favorite", k_folder, "remove-favorite", "files-menu-remove-favourite", "files-action-remove-favourite", k_folder_class, false, favourite,
     "location_unavailable", "files-reason-no-favourite"},
    {K::NewFolder, F, "new-folder", "files.new-folder", "new-folder", "files-menu-new-folder", "files-action-new-folder", k_folder_class, false, new_items,
     "location_unavailable", "files-reason-no-new-folder"},
    {K::Paste, F, "paste", "files.paste", "paste", "files-menu-paste", "files-action-paste", k_folder_class, false, paste, "clipboard_empty",
     "files-reason-clipboard-empty"},
    {K::UndoTrash, F, "undo-trash", k_folder, "undo-trash", "files-undo-move-trash", nullptr, k_folder_class, false, undo_trash, nullptr, nullptr},
    {K::EmptyTrash, F, "empty-trash", k_folder, "empty-trash", "files-menu-empty-trash", nullptr, k_folder_class, true, in_trash, nullptr, nullptr},
    {K::ShowFailures, F, "show-failures", k_folder, "show-failures", "files-menu-show-failures", nullptr, k_folder_class, false, failures_listed,
     nullptr, nullptr},
    {K::RecoverLeftovers, F, "recover-leftovers", k_folder, "recover-leftovers", "files-menu-recover-leftovers", nullptr, k_folder_class, false,
     leftovers_found, nullptr, nullptr},
    {K::ExtractArchive, F, "extract-archive", "", "", "files-archive-extract", nullptr, k_folder_class, false, in_archive, nullptr, nullptr},
    {K::OpenPlace, F, "open-place", "", "", "files-menu-open", nullptr, k_folder_class, false, always, nullptr, nullptr},
}};

// Checked at compile time. A row placed out of order, or a missing row value-initialised with kind
// 0 in an unused slot, makes this return false.
constexpr bool rows_in_kind_order()
{
    for (size_t i = 0; i < k_table.size(); ++i)
        if (size_t(k_table[i].kind) != i)
            return false;
    return true;
}
// The array is sized from OpenPlace, so OpenPlace must stay the last kind for the table to cover
// every command.
static_assert(rows_in_kind_order(), "one row per command kind, in CommandKind order");

}

// The span views the static array, so it stays valid for the whole program.
std::span<const CommandRow> command_table() { return k_table; }

// Direct indexing relies on the static_assert above. A value outside the enumeration is not
// checked.
const CommandRow& command_row(CommandKind kind) { return k_table[size_t(kind)]; }

// Linear scan in table order; the first row whose word matches wins, and an unknown word yields
// nullopt.
std::optional<CommandKind> command_by_word(std::string_view word)
{
    for (const auto& row : k_table)
        if (row.word == word)
            return row.kind;
    return std::nullopt;
}

std::string command_label(CommandKind kind)
{
    const auto& row = command_row(kind);
    // Falls back to the action label key when there is no menu item. For example, ZoomIn has a
    // null label_key, so its label comes from "files-action-zoom-in".
    return i18n::t(row.label_key ? row.label_key : row.action_label);
}

std::string action_label(CommandKind kind)
{
    const auto& row = command_row(kind);
    // Falls back to the menu text. For example, Open has a null action_label, so its action reads
    // the same as its menu item.
    return row.action_label ? i18n::t(row.action_label) : command_label(kind);
}

std::string unavailable_text(CommandKind kind)
{
    const auto& row = command_row(kind);
    // An empty string means the row has no reason text.
    return row.unavailable_text ? i18n::t(row.unavailable_text) : std::string();
}

bool is_storage_command(CommandKind kind)
{
    // These are the four rows whose predicate is storage<...>.
    return kind == K::KeepOffline || kind == K::AutomaticStorage || kind == K::FreeLocalSpace || kind == K::RetryTransfer;
}

bool is_extractable_archive(const model::DirectoryEntry& entry)
{
    // Folders are rejected before archive_kind is asked about the path.
    return !entry.is_folder && fileops::archive_kind(entry.path).has_value();
}

std::vector<CommandKind> entry_commands(const FolderSituation& situation, std::span<const model::DirectoryEntry* const> selection)
{
    // Only situation and selection are filled. The other fields keep their defaults, and those
    // only matter to Folder rows, which this loop skips.
    CommandContext context{situation, selection};
    std::vector<CommandKind> out;
    // Table order is menu order, so the result lists commands in the order the rows are written.
    for (const auto& row : k_table)
        if (row.scope == CommandScope::Entries && row.available(context))
            out.push_back(row.kind);
    return out;
}

std::optional<Command> command_for(CommandKind kind, const CommandTarget& t)
{
    const auto& row = command_row(kind);
    if (row.scope == CommandScope::Entries) {
        // Every Entries command needs a selection; this is the only nullopt for a valid entry
        // kind.
        if (t.selection.empty())
            return std::nullopt;
        // With no focus, the first selected index is used, which is the lowest because the
        // selection is ascending.
        size_t focused = t.focused.value_or(t.selection.front());
        switch (kind) {
        case K::Open: return cmd::OpenEntry{focused};
        case K::Rename: return cmd::RenameEntry{focused, {}};
        // Every other entry command, storage commands included, carries its kind and the whole
        // selection.
        default: return cmd::EntryAction{kind, t.selection};
        }
    }
    switch (kind) {
    case K::Up: return cmd::GoUp{};
    case K::Back: return cmd::GoBack{};
    case K::Forward: return cmd::GoForward{};
    case K::OpenTerminal: return cmd::OpenTerminal{};
    case K::ToggleHidden: return cmd::ToggleHidden{};
    case K::ViewList: return cmd::SetViewMode{ViewMode::List};
    case K::ViewGrid: return cmd::SetViewMode{ViewMode::Grid};
    case K::SortName: return cmd::SetSort{SortBy::Name};
    case K::SortSize: return cmd::SetSort{SortBy::Size};
    case K::SortType: return cmd::SetSort{SortBy::Type};
    case K::SortModified: return cmd::SetSort{SortBy::Modified};
    case K::SortAscending: return cmd::SetSortOrder{SortOrder::Ascending};
    case K::SortDescending: return cmd::SetSortOrder{SortOrder::Descending};
    case K::SortNumbers: return cmd::ToggleNumberOrder{};
    // Zoom takes a signed step: +1 for in, −1 for out.
    case K::ZoomIn: return cmd::Zoom{+1};
    case K::ZoomOut: return cmd::Zoom{-1};
    case K::Shortcuts: return cmd::ShowShortcuts{};
    case K::AddFavorite: return cmd::AddFavorite{t.folder};
    case K::RemoveFavorite: return cmd::RemoveFavorite{t.folder};
    case K::NewFolder: return cmd::NewFolder{t.new_folder_name};
    case K::Paste: return cmd::Paste{};
    case K::UndoTrash: return cmd::UndoTrash{};
    case K::EmptyTrash: return cmd::EmptyTrash{};
    case K::ShowFailures: return cmd::ShowFailures{};
    case K::RecoverLeftovers: return cmd::RecoverLeftovers{};
    // Folder-scoped but mapped to the same EntryAction kind as Extract, carrying an empty
    // selection.
    case K::ExtractArchive: return cmd::EntryAction{K::Extract, {}};
    // Opening a place uses the target folder as the path.
    case K::OpenPlace: return cmd::OpenPath{t.folder};
    default: return std::nullopt;  // the entry commands, handled above
    }
}

}
