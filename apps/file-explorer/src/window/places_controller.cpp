/*
 * Keeps the favourites, the sidebar's remote rows, the path bar and the toolbar in step with the
 * user's changes and the active pane. Each favourite change goes through change_favourites, which
 * edits the list, saves it to the file given by keep_in and republishes the sidebar's places to
 * the desktop search. Add and remove also record an operation with the position used, so
 * step_favourites can undo or redo it at the same place.
 */
#include "window/places_controller.hpp"
#include "window/window_parts.hpp"

#include "command/app_id.hpp"
#include "command/resource_identity.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "window/trash_controller.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "i18n/plain_texts.hpp"
#include "pane/pane.hpp"

#include "kavo_services/utf8.hpp"
#include "kavo_ui/search_catalog.hpp"
#include "kavo_ui/sysdirs.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace files::app {

using kavo_actions::Json;

std::expected<Json, std::string> PlacesController::add_favourite(const std::filesystem::path& folder)
{
    std::error_code ec;
    // A failed check is refused in the same way as a path that is not a folder.
    if (!std::filesystem::is_directory(folder, ec))
        return std::unexpected("the current location cannot be a favourite");
    // A folder already there is neither added again nor recorded, though the status still reports
    // it added.
    if (!m_views.favorites->contains(folder)) {
        // Its index at the end of the list is recorded so that a redo puts it back there.
        size_t position = m_views.favorites->places().size();
        change_favourites(folder, position, true);
        jobs::Operation added{jobs::OperationKind::AddFavourite, {}, {}, {}, folder, {}};
        added.position = position;
        m_history.record(std::move(added));
    }
    m_host.set_status(i18n::t("files-added-favourite"));
    return Json(nullptr);
}

std::expected<Json, std::string> PlacesController::remove_favourite(const std::filesystem::path& folder)
{
    // Home always stays, and saying "Removed" of a folder that was never there would be a lie.
    auto position = m_views.favorites->position_of(folder);
    if (!position || !m_views.favorites->removable(folder))
        return std::unexpected("the folder is not a favourite that can be removed");
    change_favourites(folder, *position, false);
    jobs::Operation removed{jobs::OperationKind::RemoveFavourite, {}, {}, {}, folder, {}};
    removed.position = *position;
    m_history.record(std::move(removed));
    m_host.set_status(i18n::t("files-removed-favourite"));
    return Json(nullptr);
}

void PlacesController::change_favourites(const std::filesystem::path& folder, size_t position, bool add)
{
    if (add)
        m_views.favorites->insert(position, views::classify_place(folder, m_views.user_dirs));
    else
        m_views.favorites->remove(folder);
    m_file.save(*m_views.favorites);
    publish_places();
    m_host.mark_dirty();
}

// Nothing on disk moves, so undo and redo take effect at once. What the user changed since (the
// folder added or removed by hand) is left as it is.
void PlacesController::step_favourites(const jobs::Operation& operation, bool undo)
{
    // Undo flips the kind: undoing an AddFavourite removes the folder, undoing a RemoveFavourite
    // adds it back, and a redo keeps the kind.
    bool add = (operation.kind == jobs::OperationKind::AddFavourite) != undo;
    std::string name = i18n::t(jobs::operation_name_key(operation.kind));
    if (add != m_views.favorites->contains(operation.destination))
        change_favourites(operation.destination, operation.position, add);
    if (undo)
        m_history.undone();
    else
        m_history.redone(operation);
    m_host.set_status(i18n::t_args(undo ? "files-undone" : "files-redone", {i18n::arg("operation", name)}));
}

void PlacesController::reorder_favourites(size_t from, size_t to)
{
    // Only a move the list reports as made is saved and published; the window is marked dirty
    // either way.
    if (m_views.favorites->reorder(from, to)) {
        m_file.save(*m_views.favorites);
        publish_places();
    }
    m_host.mark_dirty();
}

void PlacesController::publish_places() const
{
    // Republished whole: a place that went away must not stay findable.
    auto& catalog = kavo_ui::search_catalog();
    const std::string provider = "files.places";
    // The provider is registered and emptied before every row is upserted, each keyed by the
    // place's path as lossy UTF-8.
    catalog.add_provider(provider, i18n::t("files-a11y-places"));
    catalog.remove_provider_entries(provider);
    for (size_t row = 0; row < m_views.sidebar.row_count(); ++row) {
        const auto& place = m_views.sidebar.row_place(row);
        std::string identity = place_identity(place.path);
        // The search entry opens the place through an action addressed by the place's identity.
        kavo_actions::ActionAddress address{std::string(k_app_id), "files.place", identity, "files.open", Json(identity)};
        catalog.upsert({provider, kavo_services::lossy_utf8(place.path), place.label, kavo_services::lossy_utf8(place.path),
                        i18n::t("files-a11y-places"), views::icon_for_place(place.kind), address.encode()});
    }
}

void PlacesController::update_places()
{
    Pane& pane = m_host.active_pane();
    const auto& folder = pane.folder();
    m_views.sidebar.set_current_folder(folder.current_dir());
    std::vector<views::PlacesSidebar::RemoteRow> remote_rows;
    // The remote rows are rebuilt from the accounts on every call, each with its short
    // availability text and its location.
    for (const auto& row : m_remote.accounts().accounts())
        remote_rows.push_back({row.account.label, i18n::shown_text(std::string(remote::availability_short_text(row.availability))),
                               RemoteAccounts::account_location(row.account.id)});
    m_views.sidebar.set_remote_rows(std::move(remote_rows));
    // A remote account's folder and the Trash show their own name as the path bar's root.
    std::optional<views::PathBar::Inputs::NamedRoot> root;
    // The remote root applies only while the folder presents a remote account's listing. Otherwise
    // a folder within the Trash gets the Trash's name and icon.
    if (const auto& shown = m_remote.accounts().browsing(); folder.presenting() && shown)
        root = views::PathBar::Inputs::NamedRoot{shown->account.label, RemoteAccounts::location_of(*shown, shown->root)};
    else if (auto trash = TrashController::folder(); trash && TrashController::contains(folder.current_dir()))
        root = views::PathBar::Inputs::NamedRoot{i18n::t("files-place-trash"), *trash, kavo_ui::Icon::Trash};
    pane.path_bar().update({folder.current_dir(), kavo_ui::sysdirs::user_home(), folder.workspace_roots(), std::move(root)});
    // Back and forward are enabled by a non-empty history, and up by a path with a relative part,
    // so at / it is off.
    m_views.toolbar.update({!folder.back_history().empty(), !folder.forward_history().empty(), folder.current_dir().has_relative_path(),
                            folder.view_mode(), folder.archive().has_value()});
}

}
