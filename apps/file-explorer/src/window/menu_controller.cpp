/*
 * Opens the window's menus and sheets and turns their choices into actions. Each menu is built
 * from a fresh `MenuState`, which reads the active pane's folder, the command context and the
 * feature controllers. `run_menu_command` offers a chosen item's command first to undo/redo, then
 * to the feature controllers and Open With, and finally turns it into a `Command` run by the host.
 * A confirmed or dismissed sheet returns a `ConfirmAction` that `run_sheet_action` sends on by its
 * kind. `sync` and `layout` keep the clock, bounds and theme that later openings use.
 */
#include "window/menu_controller.hpp"
#include "window/window_parts.hpp"

#include "window/file_operations.hpp"
#include "controllers/availability/availability_controller.hpp"
#include "controllers/nearby/nearby_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "window/permissions.hpp"
#include "window/places_controller.hpp"
#include "window/trash_controller.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "pane/pane.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace files::app {

using namespace kavo_ui;

namespace {

// How many people the context menu offers sharing with; the Sharing sheet lists them all.
constexpr size_t k_menu_people = 16;

// The sharing lines as submenus: each heading with the offers that follow it; revocations apart.
// A line's command names its position among the lines.
void add_sharing_items(MenuState& state, const std::vector<sharing::OfferLine>& lines)
{
    // Counts headings that introduce offers to a person, so that only the first `k_menu_people` of
    // them appear.
    size_t people = 0;
    bool shown = true;  // whether the offers under the current heading are shown
    for (size_t i = 0; i < lines.size(); ++i) {
        // The index covers every kind of line, so the share controller can find the exact line
        // again from the command.
        std::string command = "share-offer:" + std::to_string(i);
        if (const auto* heading = std::get_if<sharing::OfferHeading>(&lines[i])) {
            const auto* first = i + 1 < lines.size() ? std::get_if<sharing::OfferChoice>(&lines[i + 1]) : nullptr;
            // `++people` runs only when the heading's first offer names a person. The 17th such
            // heading and its offers are hidden. Headings without person offers are always shown.
            shown = !(first && first->offer.person && ++people > k_menu_people);
            if (shown)
                state.share_offers.push_back(kavo_ui::ContextMenu::Item::sub(heading->label, {}));
        } else if (const auto* offer = std::get_if<sharing::OfferChoice>(&lines[i])) {
            // An offer is kept only under a shown heading; offers before any heading have no
            // submenu to join.
            if (shown && !state.share_offers.empty())
                state.share_offers.back().submenu.push_back(kavo_ui::ContextMenu::Item::action(offer->label, std::move(command)));
        } else if (const auto* revoke = std::get_if<sharing::RevokeChoice>(&lines[i])) {
            state.share_revokes.push_back(kavo_ui::ContextMenu::Item::action(revoke->label, std::move(command)));
        }
    }
}

// Whether the open menu's Open With still says that the applications are being read.
bool open_with_loading(const ContextMenu& menu)
{
    // The loading state is recognised by comparing translated labels: an Open With item whose
    // first submenu entry is the loading text.
    if (!menu.is_open())
        return false;
    std::string open_with = i18n::t("files-menu-open-with"), loading = i18n::t("files-open-with-loading");
    return std::any_of(menu.items().begin(), menu.items().end(), [&](const ContextMenu::Item& item) {
        return item.label == open_with && !item.submenu.empty() && item.submenu.front().label == loading;
    });
}

}

MenuController::MenuController(WindowHost& host, ExplorerViews& views, Overlays& overlays, PlacesController& places,
                               const jobs::UndoHistory& history, Controllers controllers, Clock::time_point now)
    : m_host(host)
    , m_views(views)
    , m_places(places)
    , m_history(history)
    , m_controllers(controllers)
    , m_overlays(overlays)
    , m_now(now)
{
}

MenuState MenuController::menu_state() const
{
    // Everything is read from the active pane only, so the menu describes that pane's folder and
    // selection.
    const auto& folder = m_host.active_pane().folder();
    // What decides whether a command can run decides whether its item is offered.
    CommandContext context = m_host.commands().command_context({}, true);
    MenuState s;
    s.situation = context.situation;
    s.clipboard_has_entries = context.clipboard_has_entries;
    for (const auto& t : m_host.files().templates())
        s.template_labels.push_back(t.label);
    s.templates_exist = !s.template_labels.empty();
    s.trash_undo_pending = context.trash_undo_pending;
    s.undo_label = m_host.files().history().undo_label();
    s.redo_label = m_host.files().history().redo_label();
    // Whether the next undo is a trash operation, taken from the undo history passed in at
    // construction.
    s.undo_is_trash = m_history.next_undo() && m_history.next_undo()->kind == jobs::OperationKind::Trash;
    s.failures_listed = context.failures_listed;
    s.leftovers_found = context.leftovers_found;
    s.show_hidden = folder.show_hidden();
    s.favourite = favourite_offer();
    // The toolbar decides which controls it drops; the menu takes in exactly those, so that
    // no width leaves a control in neither.
    s.compact = m_views.toolbar.compact();
    s.can_go_forward = !folder.forward_history().empty();
    s.view_mode = folder.view_mode();
    s.sort_by = folder.sort_by();
    s.sort_order = folder.sort_order();
    s.numbers_by_value = model::number_order() == model::NumberOrder::ByValue;
    s.nearby_devices = m_controllers.nearby.device_items();
    return s;
}

MenuState::FavouriteOffer MenuController::favourite_offer() const
{
    using Offer = MenuState::FavouriteOffer;
    const auto& folder = m_host.active_pane().folder();
    // The favourite offer concerns the shown folder when nothing is selected, or the one selected
    // folder. Any other selection offers nothing.
    auto selected = folder.selection().selected();
    std::filesystem::path target = folder.current_dir();
    if (selected.size() == 1 && folder.entries()[selected.front()].is_folder)
        target = folder.entries()[selected.front()].path;
    else if (!selected.empty())
        return Offer::None;
    // A removable place offers Remove. A place that is present but not removable offers nothing,
    // and an absent one offers Add.
    if (m_places.favorites().removable(target))
        return Offer::Remove;
    return m_places.favorites().contains(target) ? Offer::None : Offer::Add;
}

void MenuController::open_menu(MenuItems items, Point at, std::optional<std::filesystem::path> target)
{
    m_overlays.open_menu(std::move(items), at, std::move(target), m_bounds, m_theme);
    m_host.mark_dirty();
}

const model::DirectoryEntry* MenuController::open_with_entry() const
{
    const auto& folder = m_host.active_pane().folder();
    auto selected = folder.selection().selected();
    auto situation = m_host.commands().folder_situation();
    // Open With needs exactly one selected entry that is a file, and never applies inside an
    // archive or the trash.
    if (selected.size() != 1 || situation.in_archive || situation.in_trash)
        return nullptr;
    const auto& entry = folder.entries()[selected.front()];
    return entry.is_folder ? nullptr : &entry;
}

void MenuController::open_context_menu(Point at)
{
    Pane& pane = m_host.active_pane();
    const auto& folder = pane.folder();
    if (folder.presenting()) {
        open_menu(m_controllers.remote.menu_items(), at, std::nullopt);
        return;
    }
    std::vector<const model::DirectoryEntry*> selection;
    auto selected = folder.selection().selected();
    for (size_t i : selected)
        selection.push_back(&folder.entries()[i]);
    MenuState state = menu_state();
    state.selection = selection;
    if (const auto* entry = open_with_entry()) {
        // Applications already read are taken in before a refresh is asked for. The menu then
        // lists what is known now for the file's MIME type, and `sync` rebuilds it if that list
        // was still loading.
        m_open_with.take(m_now);
        m_open_with.refresh(m_now);
        state.open_with = m_open_with.items_for(entry->mime_type);
    }
    // Sharing lines are asked for only for a single entry outside archive and trash; otherwise
    // `menu_lines` gets null.
    bool shareable = selected.size() == 1 && !state.situation.in_archive && !state.situation.in_trash;
    add_sharing_items(state, m_controllers.share.menu_lines(shareable ? &folder.entries()[selected.front()] : nullptr));
    // Folder commands act on the single selected folder, otherwise on the shown folder.
    std::filesystem::path target = selected.size() == 1 && folder.entries()[selected.front()].is_folder
                                     ? folder.entries()[selected.front()].path.fs()
                                     : folder.current_dir();
    // The menu hangs below the row it is about (or above it), never over it.
    std::optional<std::pair<float, float>> row;
    // The row is kept only when the click lands on a selected item. Empty space or an unselected
    // row leaves the menu at the point itself.
    if (auto index = pane.file_view().item_at(at); index && folder.selection().is_selected(*index)) {
        auto rect = pane.file_view().geometry().item_rect(*index);
        row = std::pair{rect.top, rect.bottom};
    }
    m_overlays.open_menu(context_menu_items(state), at, target, m_bounds, m_theme, row);
    m_host.mark_dirty();
}

void MenuController::open_main_menu(Point at)
{
    MenuItems items = m_controllers.nearby.waiting_items();
    // Waiting Nearby items come first, and the usual main menu follows them.
    std::ranges::move(main_menu_items(menu_state()), std::back_inserter(items));
    open_menu(std::move(items), at, m_host.active_pane().folder().current_dir());
}

void MenuController::open_main_menu_at_button() { open_main_menu(below("files.view_menu")); }

void MenuController::open_sort_menu(Point at) { open_menu(sort_menu_items(menu_state()), at, std::nullopt); }

void MenuController::open_place_menu(const std::filesystem::path& place, Point at)
{
    auto trash = TrashController::folder();
    // The second flag is true only when the place is the trash folder, and only when a trash
    // folder exists at all.
    open_menu(place_menu_items(m_places.favorites().removable(place), trash && place == *trash), at, place);
}

void MenuController::run_menu_command(const std::string& command)
{
    std::optional<Command> run;
    // Undo and redo go straight to the history rather than through a `Command`.
    if (command == k_history_undo || command == k_history_redo) {
        command == k_history_undo ? m_host.files().history().undo_last() : m_host.files().history().redo_last();
        return;
    }
    // Each controller returns true when the command was its own. The first to claim it ends the
    // dispatch, so the order here decides which controller sees a command first.
    if (m_controllers.versions.run_menu_command(command) || m_controllers.nearby.run_menu_command(command))
        return;
    if (command.starts_with(k_open_with_prefix) || command.starts_with(k_set_default_prefix) || command == k_open_with_other) {
        run_open_with_command(command);
        return;
    }
    if (m_controllers.remote.run_menu_command(command))
        return;
    if (m_controllers.share.run_menu_command(command))
        return;
    if (command.starts_with("template:")) {
        auto list = m_host.files().templates();
        // Skips the nine characters of "template:". "template:2" picks the third template, and an
        // index past the list does nothing.
        size_t n = std::strtoul(command.c_str() + 9, nullptr, 10);
        if (n < list.size())
            run = cmd::NewFromTemplate{list[n].path};
    } else if (auto kind = command_by_word(command)) {
        const auto& folder = m_host.active_pane().folder();
        // Commands act on the current selection and focus. Their folder is the one the menu was
        // opened on, falling back to the shown folder, and a new folder gets the translated
        // default name.
        CommandTarget target{folder.selection().selected(), folder.selection().focused(), m_overlays.menu_target().value_or(folder.current_dir()),
                             i18n::t("files-new-folder-default-name")};
        run = command_for(*kind, target);
    }
    // Words that name no command, or bad template indices, end here without any message.
    if (!run)
        return;
    // Every command from the menu reports failure through the host's failure line.
    if (auto result = m_host.execute(*run); !result)
        m_host.set_failure(result.error());
}

void MenuController::open_other_application(const model::DirectoryEntry& entry)
{
    // The full list of applications for the type, together with the index of the current default
    // if there is one.
    auto listed = m_open_with.all_applications(entry.mime_type);
    if (listed.apps.empty()) {
        m_host.set_failure(i18n::t("files-open-with-none"));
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
    // The sheet opens with the default application selected, or the first one when there is no
    // default.
    sheet.chosen = listed.default_index.value_or(0);
    sheet.confirm = ConfirmAction{ConfirmKind::OpenWithApplication, i18n::t("files-open-with-other-open"), {entry.path.fs()}, {}, {}};
    open_sheet(std::move(sheet));
}

void MenuController::run_open_with_command(const std::string& command)
{
    // The menu takes every key and a press outside closes it, so the selection is still the
    // one it was opened on, unless a refresh found the file gone.
    const auto* entry = open_with_entry();
    // Also covers a selection that changed to something Open With does not apply to.
    if (!entry) {
        m_host.set_failure("file entry is no longer visible");
        return;
    }
    if (command == k_open_with_other) {
        open_other_application(*entry);
        return;
    }
    if (command.starts_with(k_open_with_prefix)) {
        // What follows the prefix is the application id passed to `launch`.
        std::string_view id = std::string_view(command).substr(k_open_with_prefix.size());
        if (auto opened = m_open_with.launch(id, entry->path); !opened)
            m_host.set_failure(i18n::t_args("files-open-with-failed", {i18n::arg("name", entry->name), i18n::arg("error", opened.error())}));
        return;
    }
    // Only three command forms are routed here, so what is left is a set-default command carrying
    // the application id.
    std::string_view id = std::string_view(command).substr(k_set_default_prefix.size());
    auto set = m_open_with.set_default(entry->mime_type, id);
    if (!set)
        m_host.set_failure(i18n::t_args("files-open-with-default-failed", {i18n::arg("error", set.error())}));
    else
        m_host.set_status(i18n::t_args("files-open-with-default-set", {i18n::arg("app", *set), i18n::arg("type", entry->mime_type)}));
}

EventResult MenuController::handle_menu_and_sheet(const Event& e)
{
    // A chosen menu command runs before the sheet outcome is handled. Confirm and Dismiss have
    // their own actions, and any other outcome just closes the sheet.
    auto handled = m_overlays.handle_event(e);
    if (handled.command)
        run_menu_command(*handled.command);
    if (handled.sheet_outcome == SheetFrame::Outcome::Confirm)
        confirm_sheet();
    else if (handled.sheet_outcome == SheetFrame::Outcome::Dismiss)
        dismiss_sheet();
    else if (handled.sheet_outcome)
        close_sheet();
    m_host.mark_dirty();
    return handled.result;
}

void MenuController::open_sheet(Sheet sheet)
{
    m_overlays.open_sheet(std::move(sheet), m_bounds, m_theme);
    m_host.mark_dirty();
}

void MenuController::close_sheet()
{
    m_overlays.close_sheet();
    m_host.mark_dirty();
}

void MenuController::confirm_sheet() { run_sheet_action(m_overlays.confirm_sheet()); }

void MenuController::dismiss_sheet() { run_sheet_action(m_overlays.dismiss_sheet()); }

// The overlays return the action the sheet carried, or nothing when it had none. Each kind then
// goes to the part of the window that owns it.
void MenuController::run_sheet_action(std::optional<ConfirmAction> taken)
{
    // Redraws even when no action came back, because the sheet has closed either way.
    m_host.mark_dirty();
    if (!taken)
        return;
    ConfirmAction action = std::move(*taken);
    switch (action.kind) {
    case ConfirmKind::PurgeEntries: m_host.files().trash().purge_entries(action.paths); break;
    case ConfirmKind::DeleteEntries: m_host.files().trash().delete_entries_permanently(action.paths); break;
    case ConfirmKind::EmptyTrash: m_host.files().trash().empty_trash(); break;
    case ConfirmKind::CloseWindow: m_host.window_jobs().close_confirmed(); break;
    case ConfirmKind::DeleteRemote:
        // Only the first path is deleted remotely, and a failure to start is shown as the window's
        // failure.
        if (!action.paths.empty())
            if (auto started = m_controllers.remote.start_entry_operation(remote::Operation::Delete, action.paths.front()); !started)
                m_host.set_failure(started.error());
        break;
    case ConfirmKind::FreeLocalSpace: m_controllers.availability.evict_destructive(std::move(action.paths)); break;
    case ConfirmKind::RestoreVersion:
        // Restoring needs both the version id and a path; without either, nothing happens.
        if (action.id && !action.paths.empty())
            m_controllers.versions.start_change(action.paths.front(), collab::RestoreVersion{*action.id});
        break;
    case ConfirmKind::ResolveConflict:
        // The merge review's Apply safe merge: the checked merge of the incoming version.
        if (action.ids && !action.paths.empty())
            m_controllers.versions.start_change(action.paths.front(), collab::ResolveConflict{action.ids->first, kavo_collab::ConflictStrategy::Merge,
                                                                                              action.ids->second});
        break;
    case ConfirmKind::NearbyAccept:
    case ConfirmKind::NearbyDecline:
    case ConfirmKind::NearbyCancel:
    case ConfirmKind::NearbyRetry: m_controllers.nearby.run_sheet_action(action); break;
    // Returns to `ItemProperties::open_permissions`, which narrows the paths to owned items before
    // opening the permissions sheet.
    case ConfirmKind::ChangePermissions: m_host.files().properties().open_permissions(action.paths); break;
    // The option chosen in the permissions sheet decides what `apply_permissions` builds for the
    // host to apply.
    case ConfirmKind::SetPermissions: m_host.apply(apply_permissions(action.paths, action.option)); break;
    case ConfirmKind::OpenWithApplication:
        // Launches the application stored on the confirmed choice for the first path, naming the
        // file in any failure message.
        if (!action.paths.empty())
            if (auto opened = m_open_with.launch(action.application, action.paths.front()); !opened)
                m_host.set_failure(i18n::t_args("files-open-with-failed", {i18n::arg("name", kavo_services::lossy_utf8(action.paths.front().filename())),
                                                                          i18n::arg("error", opened.error())}));
        break;
    case ConfirmKind::RevokeGrant:
        // These act through the platform's services, which this build does not reach; no
        // sheet of theirs is ever opened, and a confirmation that arrives anyway says it failed.
        m_host.set_failure("file operation could not be applied");
        break;
    }
}

Point MenuController::menu_key_position() const
{
    // 24 px right of and below the focused row's top-left corner; else the content's corner.
    const Pane& pane = m_host.active_pane();
    auto focused = pane.folder().selection().focused();
    const Rect viewport = pane.scroll().viewport();
    // The bounds check guards against a focus index left over from a longer listing.
    if (focused && *focused < pane.folder().entries().size()) {
        Rect row = pane.file_view().geometry().item_rect(*focused);
        // A focused row scrolled out of view falls back to the content corner. At ui_scale 2 the
        // offset from the row is 48 px each way.
        if (row.intersects(viewport))
            return {row.left + 24 * m_theme.ui_scale, row.top + 24 * m_theme.ui_scale};
    }
    Rect content = m_views.shell.content_rect();
    // The fallback is 24 px right of and 72 px below the content's top-left corner, scaled by the
    // theme.
    return {content.left + 24 * m_theme.ui_scale, content.top + 72 * m_theme.ui_scale};
}

void MenuController::sync(Clock::time_point now)
{
    m_now = now;
    // The first single file selected starts loading the applications, so that its menu rarely
    // has to say it is still loading.
    if (!m_open_with.started() && m_host.active_pane().folder().selection().selected_count() == 1 && open_with_entry())
        m_open_with.refresh(now);
    // A context menu that opened before the applications were read shows them as they arrive.
    if (m_open_with.take(now) && open_with_loading(m_overlays.menu())) {
        // Reopening the context menu at its first level's top-left corner rebuilds it with the
        // applications in place of the loading line.
        auto shown = m_overlays.menu().level_rects().front();
        open_context_menu({shown.left, shown.top});
    }
}

void MenuController::layout(const Rect& bounds, const Theme& theme)
{
    // Kept for every menu and sheet opened later, which are placed within these bounds at this
    // scale.
    m_bounds = bounds;
    m_theme = theme;
    m_overlays.layout(bounds, theme);
}

EventResult MenuController::begin_location_edit()
{
    m_host.active_pane().path_bar().begin_edit();
    m_host.mark_dirty();
    return EventResult::Handled;
}

Point MenuController::below(const std::string& control) const
{
    auto* button = const_cast<views::FileToolbar&>(m_views.toolbar).button(control);
    // Inside an archive Extract stands where View options would.
    if (!button)
        button = const_cast<views::FileToolbar&>(m_views.toolbar).button("files.archive.extract");
    // With neither control on the toolbar, the menu opens 200 px left of the content's right edge
    // and 44 px below its top.
    if (!button)
        return {m_views.shell.content_rect().right - 200, m_views.shell.content_rect().top + 44};
    const auto& r = button->bounds();
    // The menu sits 4 px below the button, with its left edge one scaled minimum menu width left
    // of the button's right edge.
    return {r.right - ContextMenu::k_min_width * m_theme.ui_scale, r.bottom + 4};
}

void MenuController::control_activated(const std::string& action, std::optional<size_t> index)
{
    std::optional<Command> run;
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
    // Actions not listed above produce no command and are ignored.
    if (run)
        if (auto result = m_host.execute(*run); !result)
            m_host.set_failure(result.error());
}

}
