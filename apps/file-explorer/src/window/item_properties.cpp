/*
 * Builds the Properties sheet for chosen entries of the shown folder and keeps its size line
 * current while their folders are counted in the background. `show` turns list indices into
 * entries, opens a one-item or several-item sheet through the host, then hands the folders to
 * `start_tally`. `show_tally` copies each new figure into the sheet until the count is done or the
 * sheet is replaced; the sheet is matched by the title kept in `m_tally_sheet`. The sheet's
 * permissions button comes back through `open_permissions`, which keeps only items this user owns.
 */
#include "window/item_properties.hpp"
#include "window/window_parts.hpp"

#include "window/overlays.hpp"
#include "window/permissions.hpp"
#include "window/properties_sheet.hpp"
#include "window/trash_controller.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/wake.hpp"

namespace files::app {

using kavo_actions::Json;

namespace {
constexpr const char* k_not_applied = "file operation could not be applied";
}

void ItemProperties::show_tally()
{
    // No figure means no count is running, or nothing new has arrived.
    auto figure = m_tally.figure();
    if (!figure)
        return;
    // The sheet it was counted for is gone: so is the count.
    if (!m_host.sheet() || m_host.sheet()->title != m_tally_sheet) {
        m_tally.stop();
        return;
    }
    m_overlays.set_sheet_detail(k_properties_size_line,
                                m_tally.describe(*figure).value_or(folder_contents_text(figure->items, figure->bytes, !figure->done)));
    if (figure->done)
        m_tally.stop();
    m_host.mark_dirty();
}

std::expected<Json, std::string> ItemProperties::show(const std::vector<size_t>& indices)
{
    if (indices.empty())
        return std::unexpected(k_not_applied);
    const auto& folder = m_host.shown_folder();
    std::vector<const model::DirectoryEntry*> chosen;
    for (size_t index : indices) {
        // A single stale index fails the whole request, so no sheet opens for only part of the
        // selection.
        if (index >= folder.entries().size())
            return std::unexpected(k_not_applied);
        chosen.push_back(&folder.entries()[index]);
    }
    // Counting and permission changes apply only to real local folders, never inside an archive or
    // a presented view.
    bool local = !folder.archive() && !folder.presenting();
    Sheet sheet = chosen.size() == 1 ? properties_sheet(*chosen.front()) : several_properties_sheet(chosen);
    std::vector<std::filesystem::path> paths;
    for (const auto* entry : chosen)
        paths.push_back(entry->path.fs());
    // Offered only outside the trash and only when at least one chosen path is owned.
    if (local && !TrashController::contains(folder.current_dir()) && !owned_items(paths).empty())
        sheet.confirm = ConfirmAction{ConfirmKind::ChangePermissions, i18n::t("files-permissions-button"), paths, {}, {}};
    m_host.open_sheet(std::move(sheet));
    start_tally(chosen, local);
    return Json(nullptr);
}

// Folders' contents are counted on a thread of their own; the sheet shows the figure grow.
void ItemProperties::start_tally(const std::vector<const model::DirectoryEntry*>& chosen, bool local)
{
    std::vector<std::filesystem::path> folders;
    // The item count starts as the number of chosen entries, and plain files add their sizes here.
    // For example, files of 100 and 50 bytes plus one folder give {3, 150, false}, and the
    // folder's contents are counted on top.
    FolderTally::Figure base{chosen.size(), 0, false};
    for (const auto* entry : chosen) {
        if (entry->is_folder)
            folders.push_back(entry->path.fs());
        else
            base.bytes += entry->size;
    }
    // Stopping here also ends a count left over from an earlier sheet, so `show_tally` finds no
    // figure to show.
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
        m_tally_sheet = m_host.sheet()->title;
}

void ItemProperties::open_permissions(const std::vector<std::filesystem::path>& paths)
{
    auto owned = owned_items(paths);
    if (owned.empty()) {
        m_host.set_failure(i18n::t("files-permissions-none-owned"));
        return;
    }
    // The subject is the single item's file name, or a counted phrase for several items.
    std::string subject = owned.size() == 1 ? kavo_services::lossy_utf8(owned.front().filename())
                                            : i18n::t_args("files-permissions-items", {i18n::count_arg("count", owned.size())});
    m_host.open_sheet(permissions_sheet(owned, subject));
}

}
