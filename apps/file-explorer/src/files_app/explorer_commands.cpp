#include "files_app/file_explorer_widget.hpp"

#include "files_app/permissions.hpp"
#include "files_app/properties_sheet.hpp"
#include "files_app/terminal.hpp"
#include "archives/archive_browse.hpp"
#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "archives/archive_kind.hpp"
#include "archives/archive_names.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_trash/trash.hpp"
#include "command/resource_identity.hpp"
#include "kavo_ui/host.hpp"
#include "kavo_ui/search_catalog.hpp"
#include "kavo_ui/sysdirs.hpp"
#include "kavo_ui/user_dirs.hpp"

#include <cstdlib>

namespace files::app {

using kavo_actions::Json;

namespace {
constexpr const char* k_not_applied = "file operation could not be applied";
}

std::optional<std::filesystem::path> FileExplorerWidget::templates_folder() const
{
    return fileops::templates_folder(kavo_ui::sysdirs::user_home());
}

std::expected<void, std::string> FileExplorerWidget::open_entry(size_t index)
{
    if (index >= pane().folder().entries().size())
        return std::unexpected("file entry is no longer visible");
    const auto& entry = pane().folder().entries()[index];
    if (browsing_remote()) {
        auto url = m_remote.accounts().url_of_row(entry.path);
        if (!url)
            return std::unexpected("file entry is no longer visible");
        if (entry.is_folder)
            m_remote.browse(*url);
        else
            set_status(i18n::t("files-remote-open-after-download"));
        return {};
    }
    if (entry.is_folder) {
        navigate(entry.path);
        return {};
    }
    // A link that leads nowhere would hand the desktop a name it cannot open either.
    if (entry.is_broken_link) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path.fs(), ec);
        set_failure(i18n::t_args("files-link-target-missing",
                                 {i18n::arg("name", entry.name), i18n::arg("target", kavo_services::lossy_utf8(target))}));
        return {};
    }
    if (is_inside_archive()) {
        set_status(i18n::t("files-archive-open-after-extract"));
        return {};
    }
    // A ZIP or TAR opens like a folder, read-only.
    if (fileops::archive_kind(entry.path)) {
        navigate(entry.path);
        return {};
    }
    // The default Open With marks opens it; the desktop's opener only where none is known.
    if (auto opened = m_open_with.open_with_default(entry.mime_type.str(), entry.path.fs()))
        return *opened;
    return kavo_ui::host::current().open_path(entry.path.native());
}

std::expected<Json, std::string> FileExplorerWidget::add_favourite(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return std::unexpected("the current location cannot be a favourite");
    if (!m_views.favorites->contains(folder)) {
        size_t position = m_views.favorites->places().size();
        change_favourites(folder, position, true);
        jobs::Operation added{jobs::OperationKind::AddFavourite, {}, {}, {}, folder, {}};
        added.position = position;
        record_operation(std::move(added));
    }
    set_status(i18n::t("files-added-favourite"));
    return Json(nullptr);
}

std::expected<Json, std::string> FileExplorerWidget::remove_favourite(const std::filesystem::path& folder)
{
    // Home always stays, and saying "Removed" of a folder that was never there would be a lie.
    auto position = m_views.favorites->position_of(folder);
    if (!position || !m_views.favorites->removable(folder))
        return std::unexpected("the folder is not a favourite that can be removed");
    change_favourites(folder, *position, false);
    jobs::Operation removed{jobs::OperationKind::RemoveFavourite, {}, {}, {}, folder, {}};
    removed.position = *position;
    record_operation(std::move(removed));
    set_status(i18n::t("files-removed-favourite"));
    return Json(nullptr);
}

// Counted from the Trash itself, which is what emptying purges: the command also comes from the
// main menu, the sidebar and scripts while another folder is shown.
Outcome FileExplorerWidget::empty_trash_confirmation() const
{
    auto items = kavo_trash::list_trashed();
    if (!items) {
        Outcome outcome;
        outcome.status = i18n::t_args("files-empty-trash-failed", {i18n::arg("error", items.error().text)});
        outcome.failed = true;
        return outcome;
    }
    return m_trash.empty(items->size());
}

void FileExplorerWidget::change_favourites(const std::filesystem::path& folder, size_t position, bool add)
{
    if (add)
        m_views.favorites->insert(position, views::classify_place(folder, m_views.user_dirs));
    else
        m_views.favorites->remove(folder);
    m_favorites_file.save(*m_views.favorites);
    publish_places();
    mark_dirty();
}

// Undo and redo of a favourite change: nothing on disk moves, so they take effect at once. What
// the user changed since (the folder added or removed by hand) is left as it is.
void FileExplorerWidget::step_favourites(const jobs::Operation& operation, bool undo)
{
    bool add = (operation.kind == jobs::OperationKind::AddFavourite) != undo;
    std::string name = i18n::t(jobs::operation_name_key(operation.kind));
    if (add != m_views.favorites->contains(operation.destination))
        change_favourites(operation.destination, operation.position, add);
    if (undo)
        m_undo.undone();
    else
        m_undo.redone(operation);
    set_status(i18n::t_args(undo ? "files-undone" : "files-redone", {i18n::arg("operation", name)}));
}

void FileExplorerWidget::reorder_favourites(size_t from, size_t to)
{
    if (m_views.favorites->reorder(from, to)) {
        m_favorites_file.save(*m_views.favorites);
        publish_places();
    }
    mark_dirty();
}

void FileExplorerWidget::publish_places() const
{
    // Republished whole: a place that went away must not stay findable.
    auto& catalog = kavo_ui::search_catalog();
    const std::string provider = "files.places";
    catalog.add_provider(provider, i18n::t("files-a11y-places"));
    catalog.remove_provider_entries(provider);
    for (size_t row = 0; row < m_views.sidebar.row_count(); ++row) {
        const auto& place = m_views.sidebar.row_place(row);
        std::string identity = place_identity(place.path);
        kavo_actions::ActionAddress address{std::string(k_app_id), "files.place", identity, "files.open", Json(identity)};
        catalog.upsert({provider, kavo_services::lossy_utf8(place.path), place.label, kavo_services::lossy_utf8(place.path),
                        i18n::t("files-a11y-places"), views::icon_for_place(place.kind), address.encode()});
    }
}

void FileExplorerWidget::show_folder_tally()
{
    auto figure = m_tally.figure();
    if (!figure)
        return;
    // The sheet it was counted for is gone: so is the count.
    if (!m_overlays.sheet() || m_overlays.sheet()->title != m_tally_sheet) {
        m_tally.stop();
        return;
    }
    m_overlays.set_sheet_detail(k_properties_size_line,
                                m_tally.describe(*figure).value_or(folder_contents_text(figure->items, figure->bytes, !figure->done)));
    if (figure->done)
        m_tally.stop();
    mark_dirty();
}

std::expected<Json, std::string> FileExplorerWidget::show_properties(const std::vector<size_t>& indices)
{
    if (indices.empty())
        return std::unexpected(k_not_applied);
    std::vector<const model::DirectoryEntry*> chosen;
    for (size_t index : indices) {
        if (index >= pane().folder().entries().size())
            return std::unexpected(k_not_applied);
        chosen.push_back(&pane().folder().entries()[index]);
    }
    bool local = !is_inside_archive() && !browsing_remote();
    Sheet sheet = chosen.size() == 1 ? properties_sheet(*chosen.front()) : several_properties_sheet(chosen);
    std::vector<std::filesystem::path> paths;
    for (const auto* entry : chosen)
        paths.push_back(entry->path.fs());
    if (local && !in_trash() && !owned_items(paths).empty())
        sheet.confirm = ConfirmAction{ConfirmKind::ChangePermissions, i18n::t("files-permissions-button"), paths, {}, {}};
    open_sheet(std::move(sheet));
    // Folders' contents are counted on a thread of their own; the sheet shows the figure grow.
    std::vector<std::filesystem::path> folders;
    FolderTally::Figure base{chosen.size(), 0, false};
    for (const auto* entry : chosen) {
        if (entry->is_folder)
            folders.push_back(entry->path.fs());
        else
            base.bytes += entry->size;
    }
    if (!local || folders.empty()) {
        m_tally.stop();
    } else if (chosen.size() == 1) {
        m_tally.start(folders.front(), kavo_ui::wake);
    } else {
        m_tally.start(std::move(folders), base,
                      [](const FolderTally::Figure& f) { return selection_total_text(f.items, f.bytes, !f.done); }, kavo_ui::wake);
    }
    // A count of a small folder may already have ended here; the sheet takes its figure all the same.
    if (m_tally.figure())
        m_tally_sheet = m_overlays.sheet()->title;
    return Json(nullptr);
}

void FileExplorerWidget::open_permissions(const std::vector<std::filesystem::path>& paths)
{
    auto owned = owned_items(paths);
    if (owned.empty()) {
        set_failure(i18n::t("files-permissions-none-owned"));
        return;
    }
    std::string subject = owned.size() == 1 ? kavo_services::lossy_utf8(owned.front().filename())
                                            : i18n::t_args("files-permissions-items", {i18n::count_arg("count", owned.size())});
    open_sheet(permissions_sheet(owned, subject));
}

std::expected<Json, std::string> FileExplorerWidget::run_entry_action(const cmd::EntryAction& action)
{
    using K = CommandKind;
    switch (action.op) {
    case K::Copy:
    case K::Cut: copy_to_clipboard(action.indices, action.op == K::Cut); return Json(nullptr);
    case K::Trash:
    case K::Purge: delete_entries(pane().folder().paths_of(action.indices)); return Json(nullptr);
    case K::Restore: restore_entries(pane().folder().paths_of(action.indices)); return Json(nullptr);
    case K::Compress: m_archives.compress(action.indices); return Json(nullptr);
    case K::Extract: m_archives.extract(action.indices); return Json(nullptr);
    case K::Properties: return show_properties(action.indices);
    case K::Availability: return m_availability.show(action.indices);
    case K::History: return m_versions.show(action.indices);
    case K::KeepOffline:
    case K::AutomaticStorage:
    case K::FreeLocalSpace:
    case K::RetryTransfer: m_availability.start(action.op, action.indices); return Json(nullptr);
    case K::Sharing: return m_share.show_sheet(action.indices);
    case K::ShareLink:
        if (action.indices.size() != 1)
            return std::unexpected(k_not_applied);
        return m_share.share(action.indices.front(), sharing::k_one_time_link, sharing::ShareChange::OneTimeLink);
    case K::SendNearby:
        // The device picker: the devices are chosen from a menu of their own.
        if (action.indices.size() != 1) {
            set_failure(i18n::t("files-nearby-select-one"));
            return Json(nullptr);
        }
        open_menu(m_nearby.device_items(), menu_key_position(), std::nullopt);
        return Json(nullptr);
    case K::Open:
    case K::Rename:
    case K::Up:
    case K::Back:
    case K::Forward:
    case K::OpenTerminal:
    case K::ToggleHidden:
    case K::ViewList:
    case K::ViewGrid:
    case K::SortName:
    case K::SortSize:
    case K::SortType:
    case K::SortModified:
    case K::SortAscending:
    case K::SortDescending:
    case K::SortNumbers:
    case K::ZoomIn:
    case K::ZoomOut:
    case K::Shortcuts:
    case K::AddFavorite:
    case K::RemoveFavorite:
    case K::NewFolder:
    case K::Paste:
    case K::UndoTrash:
    case K::EmptyTrash:
    case K::ShowFailures:
    case K::RecoverLeftovers:
    case K::ExtractArchive:
    case K::OpenPlace: break;  // commands of their own, never an entry action
    }
    return std::unexpected(k_not_applied);
}

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}

std::expected<Json, std::string> FileExplorerWidget::execute(const Command& command)
{
    if (is_inside_archive() && changes_files(command)) {
        set_failure(i18n::t("files-archive-read-only"));
        return Json(nullptr);
    }
    if (browsing_remote())
        if (auto handled = m_remote.execute(command))
            return *handled;
    // The commands of local files do not reach a remote account's items; its own actions do.
    const auto* favorite = std::get_if<cmd::AddFavorite>(&command);
    if ((browsing_remote() && (changes_files(command) || acts_on_local_items(command)))
        || (favorite && RemoteAccounts::is_remote_location(favorite->folder))) {
        set_failure(i18n::t("files-remote-local-commands"));
        return Json(nullptr);
    }
    if (in_trash() && refused_in_trash(command)) {
        set_failure(i18n::t("files-trash-read-only"));
        return Json(nullptr);
    }
    using Result = std::expected<Json, std::string>;
    auto done = [](auto&&...) -> Result { return Json(nullptr); };
    // One handler per command: a command without one does not compile.
    Result result = std::visit(
        Overloaded{
            [&](const cmd::Refresh&) { return reload(), done(); },
            [&](const cmd::GoUp&) { return go_up(), done(); },
            [&](const cmd::GoBack&) { return go_back(), done(); },
            [&](const cmd::GoForward&) { return go_forward(), done(); },
            [&](const cmd::OpenTerminal&) -> Result {
                if (auto started = open_terminal(pane().folder().current_dir()); !started)
                    return std::unexpected(started.error());
                return Json(nullptr);
            },
            [&](const cmd::ToggleHidden&) { return set_show_hidden(!pane().folder().show_hidden()), done(); },
            [&](const cmd::SetViewMode& c) { return set_view_mode(c.mode), done(); },
            [&](const cmd::SetSort& c) { return set_sort(c.key), done(); },
            [&](const cmd::SetSortOrder& c) { return set_sort_order(c.order), done(); },
            [&](const cmd::ToggleNumberOrder&) {
                bool by_value = model::number_order() == model::NumberOrder::ByValue;
                return set_number_order(by_value ? model::NumberOrder::AsText : model::NumberOrder::ByValue), done();
            },
            [&](const cmd::Zoom& c) { return set_zoom(c.step_change == 0 ? 0 : zoom() + c.step_change), done(); },
            [&](const cmd::ShowShortcuts&) { return open_sheet(shortcuts_sheet()), done(); },
            [&](const cmd::AddFavorite& c) { return add_favourite(c.folder); },
            [&](const cmd::RemoveFavorite& c) { return remove_favourite(c.folder); },
            [&](const cmd::NewFolder& c) { return new_folder(c.name); },
            [&](const cmd::Paste&) { return paste(), done(); },
            [&](const cmd::UndoTrash&) { return undo_trash(), done(); },
            [&](const cmd::EmptyTrash&) { return apply(empty_trash_confirmation()), done(); },
            [&](const cmd::ShowFailures&) { return show_failures(), done(); },
            [&](const cmd::RecoverLeftovers&) { return recover_leftovers(), done(); },
            [&](const cmd::OpenEntry& c) -> Result {
                if (auto opened = open_entry(c.index); !opened)
                    return std::unexpected(opened.error());
                return Json(nullptr);
            },
            [&](const cmd::OpenPath& c) { return navigate(c.path), done(); },
            [&](const cmd::RenameEntry& c) { return rename_entry(c.index, c.new_name); },
            [&](const cmd::NewFromTemplate& c) { return new_from_template(c.template_path); },
            [&](const cmd::EntryAction& c) { return run_entry_action(c); },
        },
        command);
    if (result)
        mark_dirty();
    return result;
}

}
