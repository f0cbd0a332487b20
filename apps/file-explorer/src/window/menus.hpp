#pragma once

#include "command/command_table.hpp"
#include "model/directory_entry.hpp"

#include "kavo_ui/context_menu.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files::app {

// What the menus are built from; they are rebuilt from it each time one opens.
struct MenuState {
    FolderSituation situation;
    std::span<const model::DirectoryEntry* const> selection;
    bool clipboard_has_entries = false;
    bool templates_exist = false;
    std::vector<std::string> template_labels;  // the New File submenu, in template order
    // The Open With submenu, for a single selected file outside the Trash and archives.
    std::optional<std::vector<kavo_ui::ContextMenu::Item>> open_with;
    // The single selected file's sharing block: a submenu of offers per person and one of links,
    // shown after Properties, and its revocations, shown after Sharing & Access and Availability.
    std::vector<kavo_ui::ContextMenu::Item> share_offers;
    std::vector<kavo_ui::ContextMenu::Item> share_revokes;
    // The devices Send to Nearby Device offers, as its submenu.
    std::optional<std::vector<kavo_ui::ContextMenu::Item>> nearby_devices;
    bool trash_undo_pending = false;
    // "Undo Rename", "Redo Copy": the next steps through the operation history, when there are.
    std::optional<std::string> undo_label;
    std::optional<std::string> redo_label;
    bool undo_is_trash = false;
    bool failures_listed = false;
    bool leftovers_found = false;
    bool show_hidden = false;
    // What the context menu offers for the folder it is about: the single selected folder, or
    // the shown one when nothing is selected. Nothing for files, nor for home, which always stays.
    enum class FavouriteOffer { None, Add, Remove };
    FavouriteOffer favourite = FavouriteOffer::Add;
    bool compact = false;
    bool can_go_forward = false;
    model::ViewMode view_mode = model::ViewMode::List;
    model::SortBy sort_by = model::SortBy::Name;
    model::SortOrder sort_order = model::SortOrder::Ascending;
    bool numbers_by_value = false;
};

inline constexpr std::string_view k_history_undo = "history-undo";
inline constexpr std::string_view k_history_redo = "history-redo";

using MenuItems = std::vector<kavo_ui::ContextMenu::Item>;

MenuItems context_menu_items(const MenuState& state);
MenuItems main_menu_items(const MenuState& state);
MenuItems sort_menu_items(const MenuState& state);
// A place's menu: Open, then Remove from Favourites for a favourite that can go, or Empty Trash
// for the Trash.
MenuItems place_menu_items(bool removable_favourite, bool is_trash = false);

}
