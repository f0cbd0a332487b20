/*
 * Routes navigation either to the remote part or to the shown folder, and notices from the
 * folder's listing generation whether a new listing arrived. Each step reads the generation before
 * it calls the folder and passes it to loaded. loaded refreshes status, search, remote accounts
 * and the view choice only when the generation moved. poll_folder and take_folder_changes handle
 * changes made outside the window: a silent refresh of the shown folder, and relocation or
 * deletion of the active pane's folder.
 */
#include "files_app/navigator.hpp"

#include "controllers/remote/remote_controller.hpp"
#include "controllers/search/search_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "files_app/status_line.hpp"
#include "files_app/view_choices.hpp"
#include "files_app/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "pane/pane.hpp"

namespace files::app {

void Navigator::navigate(const std::filesystem::path& path)
{
    // A true result means the remote part took the path and the local folder stays as it is.
    if (m_parts.remote.navigate(path))
        return;
    // Read before the call so that loaded can tell whether the call produced a new listing. If it
    // did not, nothing dependent is refreshed.
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().navigate(path);
    loaded(before);
}

void Navigator::go_back()
{
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().go_back();
    loaded(before);
}

void Navigator::go_forward()
{
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().go_forward();
    loaded(before);
}

void Navigator::go_up()
{
    if (m_parts.remote.go_up())
        return;
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().go_up();
    loaded(before);
}

void Navigator::reload()
{
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().reload();
    loaded(before);
}

// The order keeps the status, search, accounts and the folder's view choice in step with the new
// listing before the redraw is asked for.
void Navigator::loaded(uint64_t generation_before)
{
    if (m_host.shown_folder().listing_generation() == generation_before)
        return;
    m_parts.status.loaded();
    m_parts.search.step(kavo_ui::Clock::now());
    m_parts.remote.refresh_accounts();
    m_parts.view.take_folder_choice();
    m_host.mark_dirty();
}

void Navigator::poll_folder()
{
    model::FolderModel& folder = m_host.shown_folder();
    // Copied before the refresh so that a change in the leftover names triggers a new search for
    // them.
    auto leftovers_before = folder.leftover_names();
    // Runs on every poll, even when the refresh below finds nothing.
    m_parts.share.reload_identities();
    // A false result ends the poll with no redraw.
    if (!folder.refresh_silently())
        return;
    if (folder.leftover_names() != leftovers_before)
        m_parts.status.find_leftovers();
    m_host.mark_dirty();
}

void Navigator::take_folder_changes()
{
    Pane& pane = m_host.active_pane();
    uint64_t before = pane.folder().listing_generation();
    auto followed = pane.follow_changes();
    if (followed.relocated)
        loaded(before);
    if (followed.deleted) {
        // Uses the whole path when there is no file name, as with a root such as "/".
        auto name_of = [](const std::filesystem::path& p) {
            return kavo_services::lossy_utf8(p.has_filename() ? p.filename() : p);
        };
        m_host.set_status(i18n::t_args("files-folder-deleted-outside",
                                       {i18n::arg("name", name_of(*followed.deleted)), i18n::arg("shown", name_of(pane.folder().current_dir()))}));
    }
    // After a relocation, loaded has already refreshed and marked the window dirty.
    if (followed.relocated)
        return;
    if (followed.leftovers_changed)
        m_parts.status.find_leftovers();
    if (followed.changed || followed.leftovers_changed)
        m_host.mark_dirty();
}

}
