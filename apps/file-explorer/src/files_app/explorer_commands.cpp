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

}
