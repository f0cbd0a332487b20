/*
 * Builds the context, main, sort and place menus from a MenuState snapshot of the pane, selection,
 * clipboard, undo history and toolbar. It sends the command word of a chosen item back through
 * run_menu_command, which offers it to the history, version, nearby, open-with, remote and sharing
 * handlers in turn. If none of them takes it, run_menu_command tries templates and generic
 * commands run by execute(). Sheets opened here carry a ConfirmAction, which confirm_sheet or
 * dismiss_sheet pass to run_sheet_action to dispatch on its kind. Toolbar controls map to commands
 * or open menus placed below their buttons.
 */
#include "files_app/file_explorer_widget.hpp"

#include "files_app/permissions.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

namespace files::app {

using namespace kavo_ui;

std::vector<size_t> FileExplorerWidget::selected_indices() const { return pane().folder().selection().selected(); }

namespace {

// How many people the context menu offers sharing with; the Sharing sheet lists them all.
constexpr size_t k_menu_people = 16;

// The sharing lines as submenus: each heading with the offers that follow it; revocations apart.
// A line's command names its position among the lines.
void add_sharing_items(MenuState& state, const std::vector<sharing::OfferLine>& lines)
{
    // people counts every heading whose first offer names a person, whether or not that heading
    // ends up shown.
    size_t people = 0;
    bool shown = true;  // whether the offers under the current heading are shown
    for (size_t i = 0; i < lines.size(); ++i) {
        // The index counts every line, including hidden offers and revocations, so the number
        // names the same line that menu_lines produced.
        std::string command = "share-offer:" + std::to_string(i);
        if (const auto* heading = std::get_if<sharing::OfferHeading>(&lines[i])) {
            // first is the line right after the heading; it is null when the heading is last or is
            // followed by something other than an offer.
            const auto* first = i + 1 < lines.size() ? std::get_if<sharing::OfferChoice>(&lines[i + 1]) : nullptr;
            // A heading stays shown unless its first offer names a person and that person pushes
            // the count past k_menu_people. The 17th person heading makes people 17, which is over
            // 16, so it is hidden. Headings not led by a person are always shown.
            shown = !(first && first->offer.person && ++people > k_menu_people);
            if (shown)
                state.share_offers.push_back(kavo_ui::ContextMenu::Item::sub(heading->label, {}));
        } else if (const auto* offer = std::get_if<sharing::OfferChoice>(&lines[i])) {
            // Offers under a hidden heading, or offers before any heading, are dropped; the empty
            // check keeps back() from running on an empty list.
            if (shown && !state.share_offers.empty())
                state.share_offers.back().submenu.push_back(kavo_ui::ContextMenu::Item::action(offer->label, std::move(command)));
        } else if (const auto* revoke = std::get_if<sharing::RevokeChoice>(&lines[i])) {
            // Revocations go into a flat list of their own and are never capped.
            state.share_revokes.push_back(kavo_ui::ContextMenu::Item::action(revoke->label, std::move(command)));
        }
    }
}

}

// The state is rebuilt each time a menu opens. The selection, the open-with items and the sharing
// lines are left empty here; open_context_menu fills them.
MenuState FileExplorerWidget::menu_state() const
{
    MenuState s;
    s.situation = folder_situation();
    s.clipboard_has_entries = clipboard_has_entries();
    for (const auto& t : templates())
        s.template_labels.push_back(t.label);
    s.templates_exist = !s.template_labels.empty();
    s.trash_undo_pending = trash_undo_available();
    s.undo_label = undo_label();
    s.redo_label = redo_label();
    // This is true only when an undo step exists and that step is a Trash operation.
    s.undo_is_trash = m_files.undo_history().next_undo() && m_files.undo_history().next_undo()->kind == jobs::OperationKind::Trash;
    s.failures_listed = m_status.lists_failures();
    s.leftovers_found = m_status.found_leftovers();
    s.show_hidden = pane().folder().show_hidden();
    s.favourite = favourite_offer();
    // The toolbar decides which controls it drops; the menu takes in exactly those, so that
    // no width leaves a control in neither.
    s.compact = m_views.toolbar.compact();
    s.can_go_forward = !pane().folder().forward_history().empty();
    s.view_mode = pane().folder().view_mode();
    s.sort_by = pane().folder().sort_by();
    s.sort_order = pane().folder().sort_order();
    // This follows the global number ordering setting, not anything in the pane.
    s.numbers_by_value = model::number_order() == model::NumberOrder::ByValue;
    s.nearby_devices = m_nearby.device_items();
    return s;
}

MenuState::FavouriteOffer FileExplorerWidget::favourite_offer() const
{
    using Offer = MenuState::FavouriteOffer;
    // The target is the single selected folder, or the current folder when nothing is selected.
    // Any other selection, such as one file or several entries, offers nothing.
    auto selected = pane().folder().selection().selected();
    std::filesystem::path target = pane().folder().current_dir();
    if (selected.size() == 1 && pane().folder().entries()[selected.front()].is_folder)
        target = pane().folder().entries()[selected.front()].path;
    else if (!selected.empty())
        return Offer::None;
    // Remove takes precedence. A favourite that is contained but not removable offers neither
    // Remove nor Add.
    if (m_views.favorites->removable(target))
        return Offer::Remove;
    return m_views.favorites->contains(target) ? Offer::None : Offer::Add;
}

void FileExplorerWidget::open_menu(MenuItems items, Point at, std::optional<std::filesystem::path> target)
{
    m_overlays.open_menu(std::move(items), at, std::move(target), m_bounds, m_theme);
    mark_dirty();
}

// This is given only when exactly one entry is selected, that entry is not a folder, and the pane
// is outside archives and trash. The pointer goes into entries() and is valid only while that
// listing stands.
const model::DirectoryEntry* FileExplorerWidget::open_with_entry() const
{
    auto selected = pane().folder().selection().selected();
    auto situation = folder_situation();
    if (selected.size() != 1 || situation.in_archive || situation.in_trash)
        return nullptr;
    const auto& entry = pane().folder().entries()[selected.front()];
    return entry.is_folder ? nullptr : &entry;
}

void FileExplorerWidget::open_context_menu(Point at)
{
    // While browsing remotely, the remote menu replaces the local one completely and carries no
    // target path.
    if (browsing_remote()) {
        open_menu(m_remote.menu_items(), at, std::nullopt);
        return;
    }
    std::vector<const model::DirectoryEntry*> selection;
    auto selected = pane().folder().selection().selected();
    for (size_t i : selected)
        selection.push_back(&pane().folder().entries()[i]);
    MenuState state = menu_state();
    state.selection = selection;
    if (const auto* entry = open_with_entry()) {
        // The open-with source is brought up to the widget's current time before items are read
        // for the entry's MIME type.
        m_open_with.take(m_now);
        m_open_with.refresh(m_now);
        state.open_with = m_open_with.items_for(entry->mime_type);
    }
    // Sharing is offered for one entry outside archives and trash; otherwise menu_lines gets null.
    bool shareable = selected.size() == 1 && !state.situation.in_archive && !state.situation.in_trash;
    add_sharing_items(state, m_share.menu_lines(shareable ? &pane().folder().entries()[selected.front()] : nullptr));
    // This target becomes the menu target, which run_menu_command later uses as the CommandTarget
    // location. It is the single selected folder, or else the current folder.
    std::filesystem::path target = selected.size() == 1 && pane().folder().entries()[selected.front()].is_folder
                                     ? pane().folder().entries()[selected.front()].path.fs()
                                     : pane().folder().current_dir();
    // The menu hangs below the row it is about (or above it), never over it.
    std::optional<std::pair<float, float>> row;
    // The row band is passed only when the pointer is over a selected item. A press on empty space
    // or on an unselected row places the menu by the point alone.
    if (auto index = pane().file_view().item_at(at); index && pane().folder().selection().is_selected(*index)) {
        auto rect = pane().file_view().geometry().item_rect(*index);
        row = std::pair{rect.top, rect.bottom};
    }
    m_overlays.open_menu(context_menu_items(state), at, target, m_bounds, m_theme, row);
    mark_dirty();
}

void FileExplorerWidget::open_main_menu(Point at)
{
    // Waiting nearby-device items head the main menu, with the regular main menu items added after
    // them.
    MenuItems items = m_nearby.waiting_items();
    std::ranges::move(main_menu_items(menu_state()), std::back_inserter(items));
    open_menu(std::move(items), at, pane().folder().current_dir());
}

void FileExplorerWidget::open_main_menu_at_button() { open_main_menu(below("files.view_menu")); }

void FileExplorerWidget::open_sort_menu(Point at) { open_menu(sort_menu_items(menu_state()), at, std::nullopt); }

void FileExplorerWidget::open_place_menu(const std::filesystem::path& place, Point at)
{
    auto trash = trash_folder();
    // The place counts as the trash only when a trash folder exists and equals it.
    open_menu(place_menu_items(m_views.favorites->removable(place), trash && place == *trash), at, place);
}

void FileExplorerWidget::run_menu_command(const std::string& command)
{
    std::optional<Command> run;
    if (command == k_history_undo || command == k_history_redo) {
        command == k_history_undo ? undo_last() : redo_last();
        return;
    }
    // Each handler returns whether it claimed the command, so the first handler in this order that
    // claims it wins, and the later ones never see it.
    if (m_versions.run_menu_command(command) || m_nearby.run_menu_command(command))
        return;
    if (command.starts_with(k_open_with_prefix) || command.starts_with(k_set_default_prefix) || command == k_open_with_other) {
        run_open_with_command(command);
        return;
    }
    if (m_remote.run_menu_command(command))
        return;
    if (m_share.run_menu_command(command))
        return;
    if (command.starts_with("template:")) {
        auto list = templates();
        // "template:" is nine characters long, so parsing starts after the colon. strtoul yields 0
        // for non-digits, so "template:x" picks the first template. An index at or past the list
        // size, including an overflowed value, runs nothing. With three templates, "template:2"
        // creates from list[2].
        size_t n = std::strtoul(command.c_str() + 9, nullptr, 10);
        if (n < list.size())
            run = cmd::NewFromTemplate{list[n].path};
    } else if (auto kind = command_by_word(command)) {
        // Menus opened without a target, such as the sort menu, fall back to the current folder as
        // the location.
        CommandTarget target{pane().folder().selection().selected(), pane().folder().selection().focused(), m_overlays.menu_target().value_or(pane().folder().current_dir()),
                             i18n::t("files-new-folder-default-name")};
        run = command_for(*kind, target);
    }
    // A word no handler knows, or a template index out of range, ends here without any effect.
    if (!run)
        return;
    if (auto result = execute(*run); !result)
        set_failure(result.error());
}

void FileExplorerWidget::open_other_application(const model::DirectoryEntry& entry)
{
    auto listed = m_open_with.all_applications(entry.mime_type);
    // With no applications listed, no sheet opens and only the failure is shown.
    if (listed.apps.empty()) {
        set_failure(i18n::t("files-open-with-none"));
        return;
    }
    Sheet sheet;
    sheet.title = i18n::t_args("files-open-with-other-title", {i18n::arg("name", entry.name)});
    sheet.summary = i18n::t("files-open-with-other-summary");
    for (auto& [id, name] : listed.apps) {
        ConfirmAction choice{ConfirmKind::OpenWithApplication, std::move(name), {entry.path.fs()}, {}, {}};
        choice.application = std::move(id);
        sheet.choices.push_back(std::move(choice));
    }
    // The default application is preselected when one is known; otherwise the first choice is.
    sheet.chosen = listed.default_index.value_or(0);
    sheet.confirm = ConfirmAction{ConfirmKind::OpenWithApplication, i18n::t("files-open-with-other-open"), {entry.path.fs()}, {}, {}};
    open_sheet(std::move(sheet));
}

void FileExplorerWidget::run_open_with_command(const std::string& command)
{
    // The menu takes every key and a press outside closes it, so the selection is still the
    // one it was opened on, unless a refresh found the file gone.
    const auto* entry = open_with_entry();
    // A refresh may have removed the entry, or turned the selection into something open-with does
    // not accept.
    if (!entry) {
        set_failure("file entry is no longer visible");
        return;
    }
    if (command == k_open_with_other) {
        open_other_application(*entry);
        return;
    }
    if (command.starts_with(k_open_with_prefix)) {
        // The id is a view into command, which stays alive for the whole call.
        std::string_view id = std::string_view(command).substr(k_open_with_prefix.size());
        if (auto opened = m_open_with.launch(id, entry->path); !opened)
            set_failure(i18n::t_args("files-open-with-failed", {i18n::arg("name", entry->name), i18n::arg("error", opened.error())}));
        return;
    }
    // run_menu_command routes only three forms here, so what is left carries the set-default
    // prefix.
    std::string_view id = std::string_view(command).substr(k_set_default_prefix.size());
    auto set = m_open_with.set_default(entry->mime_type, id);
    if (!set)
        set_failure(i18n::t_args("files-open-with-default-failed", {i18n::arg("error", set.error())}));
    else
        set_status(i18n::t_args("files-open-with-default-set", {i18n::arg("app", *set), i18n::arg("type", entry->mime_type)}));
}

EventResult FileExplorerWidget::handle_menu_and_sheet(const Event& e)
{
    // One event can yield both a command and a sheet outcome; the command runs first.
    auto handled = m_overlays.handle_event(e);
    if (handled.command)
        run_menu_command(*handled.command);
    // Confirm and Dismiss each pass the sheet's action on; any other outcome closes the sheet with
    // no action.
    if (handled.sheet_outcome == SheetFrame::Outcome::Confirm)
        confirm_sheet();
    else if (handled.sheet_outcome == SheetFrame::Outcome::Dismiss)
        dismiss_sheet();
    else if (handled.sheet_outcome)
        close_sheet();
    mark_dirty();
    return handled.result;
}

void FileExplorerWidget::open_sheet(Sheet sheet)
{
    m_overlays.open_sheet(std::move(sheet), m_bounds, m_theme);
    mark_dirty();
}

void FileExplorerWidget::close_sheet()
{
    m_overlays.close_sheet();
    mark_dirty();
}

void FileExplorerWidget::confirm_sheet() { run_sheet_action(m_overlays.confirm_sheet()); }

void FileExplorerWidget::dismiss_sheet() { run_sheet_action(m_overlays.dismiss_sheet()); }

void FileExplorerWidget::run_sheet_action(std::optional<ConfirmAction> taken)
{
    // The redraw is requested before the early return, so a sheet that ends without an action is
    // still repainted away.
    mark_dirty();
    if (!taken)
        return;
    ConfirmAction action = std::move(*taken);
    switch (action.kind) {
    case ConfirmKind::PurgeEntries: purge_entries(action.paths); break;
    case ConfirmKind::DeleteEntries: delete_entries_permanently(action.paths); break;
    case ConfirmKind::EmptyTrash: empty_trash(); break;
    case ConfirmKind::CloseWindow: close_confirmed(); break;
    case ConfirmKind::DeleteRemote:
        // Only the first path is deleted remotely; a delete that cannot start is reported as a
        // failure.
        if (!action.paths.empty())
            if (auto started = m_remote.start_entry_operation(remote::Operation::Delete, action.paths.front()); !started)
                set_failure(started.error());
        break;
    case ConfirmKind::FreeLocalSpace: m_availability.evict_destructive(std::move(action.paths)); break;
    case ConfirmKind::RestoreVersion:
        // Both an id and a path are needed; without either, the sheet closes and nothing happens.
        if (action.id && !action.paths.empty())
            m_versions.start_change(action.paths.front(), collab::RestoreVersion{*action.id});
        break;
    case ConfirmKind::ResolveConflict:
        // The merge review's Apply safe merge: the checked merge of the incoming version.
        if (action.ids && !action.paths.empty())
            m_versions.start_change(action.paths.front(), collab::ResolveConflict{action.ids->first, kavo_collab::ConflictStrategy::Merge, action.ids->second});
        break;
    case ConfirmKind::NearbyAccept:
    case ConfirmKind::NearbyDecline:
    case ConfirmKind::NearbyCancel:
    case ConfirmKind::NearbyRetry: m_nearby.run_sheet_action(action); break;
    case ConfirmKind::ChangePermissions: open_permissions(action.paths); break;
    // The permissions chosen on the sheet, given as action.option, are turned into a change by
    // apply_permissions and passed to apply.
    case ConfirmKind::SetPermissions: apply(apply_permissions(action.paths, action.option)); break;
    case ConfirmKind::OpenWithApplication:
        if (!action.paths.empty())
            if (auto opened = m_open_with.launch(action.application, action.paths.front()); !opened)
                set_failure(i18n::t_args("files-open-with-failed", {i18n::arg("name", kavo_services::lossy_utf8(action.paths.front().filename())),
                                                                    i18n::arg("error", opened.error())}));
        break;
    case ConfirmKind::RevokeGrant:
        // These act through the platform's services, which this build does not reach; no
        // sheet of theirs is ever opened, and a confirmation that arrives anyway says it failed.
        set_failure("file operation could not be applied");
        break;
    }
}

Point FileExplorerWidget::menu_key_position() const
{
    // 24 px right of and below the focused row's top-left corner; else the content's corner.
    auto focused = pane().folder().selection().focused();
    // The row is used only when the focused index is in range and its rectangle meets the
    // viewport. Otherwise the menu opens at the content corner.
    const Rect viewport = pane().scroll().viewport();
    if (focused && *focused < pane().folder().entries().size()) {
        Rect row = pane().file_view().geometry().item_rect(*focused);
        // At ui_scale 2, the offsets are 48 px right and 48 px down from the row's corner.
        if (row.intersects(viewport))
            return {row.left + 24 * m_theme.ui_scale, row.top + 24 * m_theme.ui_scale};
    }
    Rect content = m_views.shell.content_rect();
    return {content.left + 24 * m_theme.ui_scale, content.top + 72 * m_theme.ui_scale};
}

}

namespace files::app {

kavo_ui::EventResult FileExplorerWidget::begin_location_edit()
{
    // The edit always counts as handled, whatever state the path bar was in.
    pane().path_bar().begin_edit();
    mark_dirty();
    return kavo_ui::EventResult::Handled;
}

kavo_ui::Point FileExplorerWidget::below(const std::string& control) const
{
    // button() is reached through a const_cast because this method is const.
    auto* button = const_cast<views::FileToolbar&>(m_views.toolbar).button(control);
    // Inside an archive Extract stands where View options would.
    if (!button)
        button = const_cast<views::FileToolbar&>(m_views.toolbar).button("files.archive.extract");
    // Without either button, the point falls 200 px left of the content's right edge and 44 px
    // below its top. These offsets are not scaled.
    if (!button)
        return {m_views.shell.content_rect().right - 200, m_views.shell.content_rect().top + 44};
    const auto& r = button->bounds();
    // This lines up the right edge of a minimum-width menu with the button's right edge, 4 px
    // below the button.
    return {r.right - kavo_ui::ContextMenu::k_min_width * m_theme.ui_scale, r.bottom + 4};
}

void FileExplorerWidget::control_activated(const std::string& action, std::optional<size_t> index)
{
    std::optional<Command> run;
    // The menu actions open their menus directly and leave run empty. Unknown actions do nothing.
    if (action == "files.back")
        run = cmd::GoBack{};
    else if (action == "files.forward")
        run = cmd::GoForward{};
    else if (action == "files.up")
        run = cmd::GoUp{};
    else if (action == "files.view-mode" && index)
        run = cmd::SetViewMode{*index == 1 ? model::ViewMode::Grid : model::ViewMode::List};
    else if (action == "files.view_menu")
        open_main_menu(below(action));
    else if (action == "files.sort_menu")
        open_sort_menu(below(action));
    else if (action == "files.archive.extract")
        run = cmd::EntryAction{cmd::EntryOp::Extract, {}};
    else if (action == "files.undo_trash")
        run = cmd::UndoTrash{};
    else if (action == "files.show_failures")
        run = cmd::ShowFailures{};
    else if (action == "files.recover_leftovers")
        run = cmd::RecoverLeftovers{};
    if (run)
        if (auto result = execute(*run); !result)
            set_failure(result.error());
}

}
