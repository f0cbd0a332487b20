/*
 * Builds the item lists of the context menu, the main menu, the sort menu and a place's menu from
 * one MenuState snapshot. Each list goes through a MenuBuilder, so the callers can ask for a
 * separator wherever a group might end and let the builder decide whether one is needed. Labels
 * are catalogue keys, translated when an item is added. Commands are plain strings handed on with
 * each item. The entry actions come from entry_items and are turned into a key and a command by
 * two parallel switches, which must gain a case together whenever EntryItem does.
 */
#include "files_app/menus.hpp"

#include "i18n/catalog.hpp"

namespace files::app {

using Item = kavo_ui::ContextMenu::Item;

namespace {

// Adds separators only between items: never first, last or twice in a row.
class MenuBuilder {
public:
    // A pending separator is written only when an item already exists and another item follows. So
    // a separator asked for before the first item disappears, several in a row collapse into one
    // (the flag is only a bool), and one asked for last is never written.
    void add(Item item)
    {
        if (m_pending_separator && !m_items.empty())
            m_items.push_back(Item::separator_item());
        m_pending_separator = false;
        m_items.push_back(std::move(item));
    }
    // The key is translated at once, so the item carries text in the catalogue's current language.
    void action(const char* key, std::string command, bool enabled = true) { add(Item::action(i18n::t(key), std::move(command), enabled)); }
    void check(const char* key, std::string command, bool checked) { add(Item::check(i18n::t(key), std::move(command), checked)); }
    void radio(const char* key, std::string command, bool checked) { add(Item::radio_item(i18n::t(key), std::move(command), checked)); }
    // Only marks the spot; add decides whether a separator is really written.
    void separator() { m_pending_separator = true; }
    // Moves the list out, so it is meant to be called once, when a builder is done.
    MenuItems take() { return std::move(m_items); }

private:
    MenuItems m_items;
    bool m_pending_separator = false;
};

// The sort keys as a group of choices with the current one marked; in the context menu with
// their long labels ("Sort by Name").
void add_sort_keys(MenuBuilder& menu, const MenuState& s, bool long_labels)
{
    // Each sort key has a long label for the context menu, a short one for the sort submenu, the
    // command it sends, and the value that marks it as current.
    struct Key {
        const char* menu_key;
        const char* plain_key;
        const char* command;
        model::SortBy by;
    } keys[] = {
        {"files-menu-sort-name", "files-sort-name", "sort-name", model::SortBy::Name},
        {"files-menu-sort-size", "files-sort-size", "sort-size", model::SortBy::Size},
        {"files-menu-sort-type", "files-sort-type", "sort-type", model::SortBy::Type},
        {"files-menu-sort-date", "files-sort-date", "sort-modified", model::SortBy::Modified},
    };
    // An item is checked only where it equals s.sort_by, so exactly one of the four is marked when
    // sort_by is one of them.
    for (const auto& k : keys)
        menu.radio(long_labels ? k.menu_key : k.plain_key, k.command, s.sort_by == k.by);
}

// The four keys with short labels, then the direction pair after one separator. Both groups are
// radios, each with its current choice checked.
MenuItems sort_submenu(const MenuState& s)
{
    MenuBuilder menu;
    add_sort_keys(menu, s, false);
    menu.separator();
    menu.radio("files-sort-ascending", "sort-ascending", s.sort_order == model::SortOrder::Ascending);
    menu.radio("files-sort-descending", "sort-descending", s.sort_order == model::SortOrder::Descending);
    return menu.take();
}

// The key for the first named case that matches. The return after the switch is reached only by a
// value that matches none of them.
const char* entry_key(EntryItem item)
{
    switch (item) {
    case EntryItem::Open: return "files-menu-open";
    case EntryItem::Rename: return "files-menu-rename";
    case EntryItem::Cut: return "files-menu-cut";
    case EntryItem::Copy: return "files-menu-copy";
    case EntryItem::SendNearby: return "files-menu-send-nearby";
    case EntryItem::ExtractHere: return "files-archive-extract-here";
    case EntryItem::Compress: return "files-archive-compress";
    case EntryItem::KeepOffline: return "files-keep-offline";
    case EntryItem::AutomaticStorage: return "files-use-automatic-storage";
    case EntryItem::FreeLocalSpace: return "files-free-local-space";
    case EntryItem::RetryDownload: return "files-retry-download";
    case EntryItem::Properties: return "files-menu-properties";
    case EntryItem::ShareLink: return "files-copy-one-time-link";
    case EntryItem::Sharing: return "files-sharing-access";
    case EntryItem::Availability: return "files-availability-title-short";
    case EntryItem::History: return "files-version-history";
    case EntryItem::Restore: return "files-menu-restore";
    case EntryItem::DeletePermanently: return "files-menu-delete-permanently";
    case EntryItem::MoveToTrash: return "files-menu-move-trash";
    }
    return "files-menu-open";
}

// Parallel to entry_key. Some commands differ from their key's wording: RetryDownload sends
// "retry-transfer" and DeletePermanently sends "purge".
const char* entry_command(EntryItem item)
{
    switch (item) {
    case EntryItem::Open: return "open";
    case EntryItem::Rename: return "rename";
    case EntryItem::Cut: return "cut";
    case EntryItem::Copy: return "copy";
    case EntryItem::SendNearby: return "send-nearby";
    case EntryItem::ExtractHere: return "extract";
    case EntryItem::Compress: return "compress";
    case EntryItem::KeepOffline: return "keep-offline";
    case EntryItem::AutomaticStorage: return "automatic-storage";
    case EntryItem::FreeLocalSpace: return "free-local-space";
    case EntryItem::RetryDownload: return "retry-transfer";
    case EntryItem::Properties: return "properties";
    case EntryItem::ShareLink: return "share-link";
    case EntryItem::Sharing: return "sharing";
    case EntryItem::Availability: return "availability";
    case EntryItem::History: return "history";
    case EntryItem::Restore: return "restore";
    case EntryItem::DeletePermanently: return "purge";
    case EntryItem::MoveToTrash: return "trash";
    }
    return "open";
}

// A submenu's label without the arrow its catalogue text ends in ("New File  ›"): the menu
// draws the arrow of every submenu itself.
std::string submenu_label(const char* key)
{
    // k_arrow is a UTF-8 string_view, so size() is its byte count and resize removes the whole
    // character. Example: "New File  ›" loses the arrow, then the loop drops both trailing ASCII
    // spaces, leaving "New File".
    std::string label = i18n::t(key);
    static constexpr std::string_view k_arrow = "›";
    if (label.ends_with(k_arrow))
        label.resize(label.size() - k_arrow.size());
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

// "New File" with one item per template; its command names the template by position.
void add_new_file(MenuBuilder& menu, const MenuState& s)
{
    // With no templates there is no submenu at all, so the menu never offers an empty "New File".
    if (!s.templates_exist || s.template_labels.empty())
        return;
    MenuItems items;
    // Template commands read "template:0", "template:1", … by index into template_labels, so the
    // receiver must read the same list in the same order.
    for (size_t i = 0; i < s.template_labels.size(); ++i)
        items.push_back(Item::action(s.template_labels[i], "template:" + std::to_string(i)));
    menu.add(Item::sub(submenu_label("files-menu-new-file"), std::move(items)));
}

}

// In an archive or in the Trash the menu is the entry actions plus one action for the whole
// folder, without separators, and the function returns early. Everywhere else the entry actions
// are grouped, followed by paste, the new items, Move to Trash, the favourite toggle, hidden
// files, the sort keys and the terminal.
MenuItems context_menu_items(const MenuState& s)
{
    MenuBuilder menu;
    bool selected = !s.selection.empty();
    auto items = entry_items(s.situation, s.selection);
    if (s.situation.in_archive) {
        for (auto item : items)
            menu.action(entry_key(item), entry_command(item));
        menu.action("files-archive-extract", "extract-archive");
        return menu.take();
    }
    if (s.situation.in_trash) {
        for (auto item : items)
            menu.action(entry_key(item), entry_command(item));
        menu.action("files-menu-empty-trash", "empty-trash");
        return menu.take();
    }
    // Move to Trash is held back from the entry group and added later, below the new items.
    bool move_to_trash = false;
    bool in_availability_block = false;
    for (auto item : items) {
        if (item == EntryItem::MoveToTrash) {
            move_to_trash = true;
            continue;
        }
        // Cut starts a group, and so does the first of a run of storage items. Example: Open, Cut,
        // Copy, KeepOffline, FreeLocalSpace, Properties gives Open | Cut Copy | KeepOffline
        // FreeLocalSpace Properties. The flag is cleared by the first item that is not a storage
        // item.
        bool availability = item == EntryItem::KeepOffline || item == EntryItem::AutomaticStorage
            || item == EntryItem::FreeLocalSpace || item == EntryItem::RetryDownload;
        if (item == EntryItem::Cut || (availability && !in_availability_block))
            menu.separator();
        in_availability_block = availability;
        menu.action(entry_key(item), entry_command(item));
    }
    // Ends the entry group. With nothing selected and no entry items written, the builder drops
    // this separator as the first one.
    if (selected)
        menu.separator();
    if (s.clipboard_has_entries) {
        menu.action("files-menu-paste", "paste");
        menu.separator();
    }
    menu.action("files-menu-new-folder", "new-folder");
    add_new_file(menu, s);
    if (move_to_trash) {
        menu.separator();
        menu.action("files-menu-move-trash", "trash");
    }
    if (s.favourite_target_is_favourite)
        menu.action("files-menu-remove-favourite", "remove-favorite");
    else
        menu.action("files-menu-add-favourite", "add-favorite");
    // Only the label follows the current state; both labels send "hidden", which toggles it.
    menu.action(s.show_hidden ? "files-menu-hide-hidden" : "files-menu-show-hidden", "hidden");
    // The long labels ("Sort by Name") read clearly among the other context actions.
    add_sort_keys(menu, s, true);
    menu.action("files-menu-open-terminal", "terminal");
    return menu.take();
}

// In the compact layout, forward, the list or grid choice and the sort submenu come first. Inside
// an archive the menu then offers only extraction.
MenuItems main_menu_items(const MenuState& s)
{
    MenuBuilder menu;
    if (s.compact) {
        if (s.can_go_forward) {
            menu.action("files-forward", "forward");
            menu.separator();
        }
        menu.radio("files-view-list", "list", s.view_mode == model::ViewMode::List);
        menu.radio("files-view-grid", "grid", s.view_mode == model::ViewMode::Grid);
        menu.separator();
        menu.add(Item::sub(submenu_label("files-sort-by"), sort_submenu(s)));
        // Stays pending, so it is written only before whatever item comes next.
        menu.separator();
    }
    if (s.situation.in_archive) {
        menu.action("files-archive-extract", "extract-archive");
        return menu.take();
    }
    // New items inside the Trash would have no record of where they came from.
    if (!s.situation.in_trash) {
        menu.action("files-menu-new-folder", "new-folder");
        add_new_file(menu, s);
    }
    // Offered only while an undo of the last move to Trash is pending.
    if (s.trash_undo_pending) {
        menu.separator();
        menu.action("files-undo-move-trash", "undo-trash");
    }
    menu.separator();
    // A check item here, while the context menu uses a label that switches; both send "hidden".
    menu.check("files-menu-show-hidden", "hidden", s.show_hidden);
    if (s.situation.in_trash) {
        menu.separator();
        menu.action("files-menu-empty-trash", "empty-trash");
    }
    menu.separator();
    menu.action("files-menu-open-terminal", "terminal");
    menu.separator();
    menu.action("files-shortcuts-title", "shortcuts");
    return menu.take();
}

MenuItems sort_menu_items(const MenuState& s) { return sort_submenu(s); }

// Open always; Remove from favourites only for a favourite, after a separator.
MenuItems place_menu_items(bool is_favourite)
{
    MenuBuilder menu;
    menu.action("files-menu-open", "open-place");
    if (is_favourite) {
        menu.separator();
        menu.action("files-menu-remove-favourite", "remove-favorite");
    }
    return menu.take();
}

}
