/*
 * Reloading, polling and following the shown folder each read the folder's listing generation
 * before acting, and react only when it has moved. loaded() uses that number to refresh status,
 * search, remote accounts and the view's folder choice once per real listing change. poll_folder
 * and take_folder_changes also watch the leftover names, so a changed set starts a new leftover
 * search.
 */
#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "model/natural_order.hpp"
#include "settings/view_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace files::app {

using namespace std::chrono_literals;

std::optional<std::string> FileExplorerWidget::load_error() const { return pane().load_error(); }

void FileExplorerWidget::reload()
{
    uint64_t before = pane().folder().listing_generation();
    pane().folder().reload();
    loaded(before);
}

void FileExplorerWidget::loaded(uint64_t generation_before)
{
    // An unchanged generation means the folder kept its listing, so nothing downstream is
    // refreshed or redrawn.
    if (pane().folder().listing_generation() == generation_before)
        return;
    m_status.loaded();
    m_search.step(kavo_ui::Clock::now());
    m_remote.refresh_accounts();
    m_view.take_folder_choice();
    mark_dirty();
}

void FileExplorerWidget::poll_folder()
{
    // The names are copied before the silent refresh, so a difference afterwards can start a new
    // leftover search.
    auto leftovers_before = pane().folder().leftover_names();
    m_share.reload_identities();
    if (!pane().folder().refresh_silently())
        return;
    if (pane().folder().leftover_names() != leftovers_before)
        m_status.find_leftovers();
    mark_dirty();
}

void FileExplorerWidget::take_folder_changes()
{
    uint64_t before = pane().folder().listing_generation();
    auto followed = pane().follow_changes();
    if (followed.relocated)
        loaded(before);
    if (followed.deleted) {
        auto name_of = [](const std::filesystem::path& p) {
            return kavo_services::lossy_utf8(p.has_filename() ? p.filename() : p);
        };
        set_status(i18n::t_args("files-folder-deleted-outside",
                                {i18n::arg("name", name_of(*followed.deleted)), i18n::arg("shown", name_of(pane().folder().current_dir()))}));
    }
    // A relocated folder has already been passed to loaded(); its leftover and change flags are
    // not acted on.
    if (followed.relocated)
        return;
    if (followed.leftovers_changed)
        m_status.find_leftovers();
    if (followed.changed || followed.leftovers_changed)
        mark_dirty();
}

}
