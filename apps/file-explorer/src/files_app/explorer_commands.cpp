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
        m_files.history().record(std::move(added));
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
    m_files.history().record(std::move(removed));
    set_status(i18n::t("files-removed-favourite"));
    return Json(nullptr);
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
        m_files.undo_history().undone();
    else
        m_files.undo_history().redone(operation);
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

}
