#include "window/menus.hpp"

#include "collab/history_control.hpp"
#include "controllers/versions/version_changes.hpp"
#include "i18n/catalog.hpp"

#include <algorithm>

namespace files::app {

using Item = kavo_ui::ContextMenu::Item;

namespace {

// Adds separators only between items: never first, last or twice in a row.
class MenuBuilder {
public:
    void add(Item item)
    {
        if (m_pending_separator && !m_items.empty())
            m_items.push_back(Item::separator_item());
        m_pending_separator = false;
        m_items.push_back(std::move(item));
    }
    void action(const char* key, std::string command, bool enabled = true) { add(Item::action(i18n::t(key), std::move(command), enabled)); }
    // A command of the table, under its own label and word.
    void command(CommandKind kind) { add(Item::action(command_label(kind), std::string(command_row(kind).word))); }
    void radio(CommandKind kind, bool checked) { add(Item::radio_item(command_label(kind), std::string(command_row(kind).word), checked)); }
    void check(const char* key, std::string command, bool checked) { add(Item::check(i18n::t(key), std::move(command), checked)); }
    void radio(const char* key, std::string command, bool checked) { add(Item::radio_item(i18n::t(key), std::move(command), checked)); }
    void separator() { m_pending_separator = true; }
    MenuItems take() { return std::move(m_items); }

private:
    MenuItems m_items;
    bool m_pending_separator = false;
};

// The sort keys as a group of choices with the current one marked.
void add_sort_keys(MenuBuilder& menu, const MenuState& s)
{
    struct Key {
        CommandKind kind;
        model::SortBy by;
    } keys[] = {
        {CommandKind::SortName, model::SortBy::Name},
        {CommandKind::SortSize, model::SortBy::Size},
        {CommandKind::SortType, model::SortBy::Type},
        {CommandKind::SortModified, model::SortBy::Modified},
    };
    for (const auto& k : keys)
        menu.radio(k.kind, s.sort_by == k.by);
}

MenuItems sort_submenu(const MenuState& s)
{
    MenuBuilder menu;
    add_sort_keys(menu, s);
    menu.separator();
    menu.radio(CommandKind::SortAscending, s.sort_order == model::SortOrder::Ascending);
    menu.radio(CommandKind::SortDescending, s.sort_order == model::SortOrder::Descending);
    menu.separator();
    menu.add(Item::check(command_label(CommandKind::SortNumbers), std::string(command_row(CommandKind::SortNumbers).word), s.numbers_by_value));
    return menu.take();
}

// A submenu's label without the arrow its catalogue text ends in ("New File  ›"): the menu
// draws the arrow of every submenu itself.
std::string submenu_label(const char* key)
{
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
    if (!s.templates_exist || s.template_labels.empty())
        return;
    MenuItems items;
    for (size_t i = 0; i < s.template_labels.size(); ++i)
        items.push_back(Item::action(s.template_labels[i], "template:" + std::to_string(i)));
    menu.add(Item::sub(submenu_label("files-menu-new-file"), std::move(items)));
}

// Keep Offline, Use Automatic Storage (or, when the only pins come from a parent folder, the
// disabled Pinned by Parent Folder), Free Local Space and Retry Download, after a separator,
// when some selected entry has an availability projection.
void add_availability_block(MenuBuilder& menu, const std::vector<CommandKind>& items, std::span<const model::DirectoryEntry* const> selection)
{
    auto has = [&](CommandKind kind) { return std::find(items.begin(), items.end(), kind) != items.end(); };
    bool any_availability = std::any_of(selection.begin(), selection.end(), [](const auto* e) { return e->availability.has_value(); });
    if (!any_availability)
        return;
    bool pinned_by_parent = std::any_of(selection.begin(), selection.end(), [](const auto* e) {
        return e->availability && e->availability->pinned() && e->availability->policy_inherited;
    });
    bool storage_items = has(CommandKind::KeepOffline) || has(CommandKind::AutomaticStorage) || has(CommandKind::FreeLocalSpace)
        || has(CommandKind::RetryTransfer);
    if (!storage_items && !pinned_by_parent)
        return;
    menu.separator();
    if (has(CommandKind::KeepOffline))
        menu.command(CommandKind::KeepOffline);
    if (has(CommandKind::AutomaticStorage))
        menu.command(CommandKind::AutomaticStorage);
    else if (pinned_by_parent)
        menu.action("files-pinned-by-parent", "pinned-by-parent", false);
    if (has(CommandKind::FreeLocalSpace))
        menu.command(CommandKind::FreeLocalSpace);
    if (has(CommandKind::RetryTransfer))
        menu.command(CommandKind::RetryTransfer);
}

// After Version History: Restore Previous Version when an earlier version can be restored, Keep
// Current and Use Other for each open conflict, and Review merge for the documents whose merges
// the platform can check, once per open conflict.
void add_history_block(MenuBuilder& menu, const model::DirectoryEntry& entry)
{
    if (!entry.history)
        return;
    if (collab::restorable_version(*entry.history))
        menu.action("files-restore-previous", std::string(k_restore_previous));
    auto conflicts = open_conflicts(entry);
    for (const auto* conflict : conflicts) {
        std::string id = kavo_collab::uuid_text(conflict->id);
        menu.action("files-resolve-keep-current", std::string(k_resolve_keep_prefix) + id);
        menu.action("files-resolve-use-other", std::string(k_resolve_other_prefix) + id);
    }
    auto extension = entry.path.extension();
    if (extension == ".txt" || extension == ".qdoc")
        for (const auto* conflict : conflicts)
            menu.action("files-merge-review-menu", std::string(k_merge_review_prefix) + kavo_collab::uuid_text(conflict->id));
}

}

MenuItems context_menu_items(const MenuState& s)
{
    MenuBuilder menu;
    bool selected = !s.selection.empty();
    auto items = entry_commands(s.situation, s.selection);
    if (s.situation.in_archive || s.situation.in_trash) {
        for (auto item : items)
            menu.command(item);
        menu.command(s.situation.in_archive ? CommandKind::ExtractArchive : CommandKind::EmptyTrash);
        return menu.take();
    }
    bool move_to_trash = false;
    bool availability_block_added = false;
    bool revokes_added = false;
    for (auto item : items) {
        if (item == CommandKind::Trash) {
            move_to_trash = true;
            continue;
        }
        if (is_storage_command(item))
            continue;
        // The link offers stand in their own submenu, under the same label.
        if (item == CommandKind::ShareLink)
            continue;
        // The storage actions stand in a block of their own after Compress.
        if (!availability_block_added && item > CommandKind::RetryTransfer) {
            add_availability_block(menu, items, s.selection);
            availability_block_added = true;
        }
        if (item == CommandKind::Cut)
            menu.separator();
        if (item == CommandKind::SendNearby && s.nearby_devices) {
            menu.add(Item::sub(command_label(item), *s.nearby_devices));
            continue;
        }
        menu.command(item);
        if (item == CommandKind::History && s.selection.size() == 1)
            add_history_block(menu, *s.selection.front());
        if (item == CommandKind::Open && s.open_with)
            menu.add(Item::sub(i18n::t("files-menu-open-with"), *s.open_with));
        if (item == CommandKind::Properties)
            for (const auto& offer : s.share_offers)
                menu.add(offer);
        if (!revokes_added && item >= CommandKind::Properties) {
            auto next = std::find(items.begin(), items.end(), item) + 1;
            while (next != items.end() && *next == CommandKind::ShareLink)
                ++next;
            bool more_sheets = next != items.end() && (*next == CommandKind::Sharing || *next == CommandKind::Availability);
            if (!more_sheets) {
                for (const auto& revoke : s.share_revokes)
                    menu.add(revoke);
                revokes_added = true;
            }
        }
    }
    if (!availability_block_added)
        add_availability_block(menu, items, s.selection);
    // A menu about items offers what acts on them; the folder's own commands are in the menu of
    // its empty space, in groups: what goes into it, how it is kept, how it shows, elsewhere.
    if (selected) {
        if (move_to_trash) {
            menu.separator();
            menu.command(CommandKind::Trash);
        }
        if (s.favourite != MenuState::FavouriteOffer::None) {
            menu.separator();
            menu.command(s.favourite == MenuState::FavouriteOffer::Remove ? CommandKind::RemoveFavorite : CommandKind::AddFavorite);
        }
        return menu.take();
    }
    if (s.clipboard_has_entries) {
        menu.command(CommandKind::Paste);
        menu.separator();
    }
    menu.command(CommandKind::NewFolder);
    add_new_file(menu, s);
    menu.separator();
    if (s.favourite != MenuState::FavouriteOffer::None)
        menu.command(s.favourite == MenuState::FavouriteOffer::Remove ? CommandKind::RemoveFavorite : CommandKind::AddFavorite);
    menu.separator();
    menu.add(Item::sub(submenu_label("files-sort-by"), sort_submenu(s)));
    menu.check("files-menu-show-hidden", std::string(command_row(CommandKind::ToggleHidden).word), s.show_hidden);
    menu.separator();
    menu.command(CommandKind::OpenTerminal);
    return menu.take();
}

MenuItems main_menu_items(const MenuState& s)
{
    MenuBuilder menu;
    if (s.compact) {
        if (s.can_go_forward) {
            menu.command(CommandKind::Forward);
            menu.separator();
        }
        menu.radio(CommandKind::ViewList, s.view_mode == model::ViewMode::List);
        menu.radio(CommandKind::ViewGrid, s.view_mode == model::ViewMode::Grid);
        menu.separator();
        menu.add(Item::sub(submenu_label("files-sort-by"), sort_submenu(s)));
        menu.separator();
    }
    if (s.situation.in_archive) {
        menu.command(CommandKind::ExtractArchive);
        return menu.take();
    }
    // New items inside the Trash would have no record of where they came from.
    if (!s.situation.in_trash) {
        menu.command(CommandKind::NewFolder);
        add_new_file(menu, s);
    }
    if (s.undo_label || s.redo_label || s.trash_undo_pending || s.failures_listed || s.leftovers_found)
        menu.separator();
    if (s.undo_label)
        menu.add(Item::action(*s.undo_label, std::string(k_history_undo)));
    if (s.redo_label)
        menu.add(Item::action(*s.redo_label, std::string(k_history_redo)));
    // The history's own item already takes back a move to Trash that is the last operation.
    if (s.trash_undo_pending && !s.undo_is_trash)
        menu.command(CommandKind::UndoTrash);
    if (s.failures_listed)
        menu.command(CommandKind::ShowFailures);
    if (s.leftovers_found)
        menu.command(CommandKind::RecoverLeftovers);
    menu.separator();
    menu.check("files-menu-show-hidden", std::string(command_row(CommandKind::ToggleHidden).word), s.show_hidden);
    if (s.situation.in_trash) {
        menu.separator();
        menu.command(CommandKind::EmptyTrash);
    }
    menu.separator();
    menu.command(CommandKind::OpenTerminal);
    menu.separator();
    menu.command(CommandKind::Shortcuts);
    return menu.take();
}

MenuItems sort_menu_items(const MenuState& s) { return sort_submenu(s); }

MenuItems place_menu_items(bool removable_favourite, bool is_trash)
{
    MenuBuilder menu;
    menu.command(CommandKind::OpenPlace);
    if (removable_favourite || is_trash)
        menu.separator();
    if (removable_favourite)
        menu.command(CommandKind::RemoveFavorite);
    if (is_trash)
        menu.command(CommandKind::EmptyTrash);
    return menu.take();
}

}
