/*
 * Handles the clipboard, creation and rename operations of the file window. Copy and cut fill
 * m_clipboard from listing entries in ascending index order and publish it to the system
 * clipboard; take_foreign_clipboard replaces it with files another program offers. New folders and
 * files from templates are created in the current folder, recorded as an operation, applied so
 * they appear, then opened for renaming. A rename runs at once, or as a job of its own when a job
 * holds the item, its outcome applied on finishing; the inline rename field goes through m_rename,
 * whose outcomes also pass through apply.
 */
#include "files_app/file_explorer_widget.hpp"

#include "archives/archive_extract.hpp"
#include "fileops/names.hpp"
#include "fileops/templates.hpp"
#include "fileops/transfer_engine.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_services/utf8_edit.hpp"
#include "kavo_ui/desktop.hpp"
#include "kavo_ui/sysdirs.hpp"
#include "kavo_ui/text_edit_names.hpp"

#include <algorithm>
#include <limits>

namespace files::app {

using kavo_actions::Json;

void FileExplorerWidget::copy_to_clipboard(const std::vector<size_t>& indices, bool cut)
{
    // Nothing can be taken out of an archive; its members can only be copied.
    if (cut && pane().folder().archive()) {
        set_failure(i18n::t("files-archive-read-only"));
        return;
    }
    // Listing order: the selection reports ascending indices.
    std::vector<size_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    // Reset first so a previous cut flag or archive does not carry over to the new contents.
    m_clipboard = {};
    m_clipboard.cut = cut;
    if (pane().folder().archive())
        m_clipboard.archive = pane().folder().archive()->first;
    for (size_t i : sorted)
        if (i < pane().folder().entries().size())
            m_clipboard.items.push_back(pane().folder().entries()[i].path);
    // Must follow the filling of items, which it indexes.
    m_clipboard.index_cut_items();
    publish_clipboard();
    set_status(i18n::t_args(cut ? "files-cut" : "files-copied", {i18n::count_arg("count", m_clipboard.items.size())}));
}

// Other applications paste what the window copied, and the window pastes what they copied:
// the system clipboard carries the files. Members of a browsed archive are no files of their
// own and are never put there.
void FileExplorerWidget::publish_clipboard()
{
    // For archive members an empty file list is published.
    kavo_ui::clipboard_set_files(m_clipboard.cut, m_clipboard.archive ? std::vector<std::filesystem::path>{} : m_clipboard.items);
}

bool FileExplorerWidget::clipboard_has_entries() const
{
    return !m_clipboard.empty() || kavo_ui::clipboard_offers_foreign_files();
}

void FileExplorerWidget::take_foreign_clipboard()
{
    auto handed = kavo_ui::clipboard_foreign_files();
    // With no offer, or an empty one, the window's own clipboard is left as it was.
    if (!handed || handed->paths.empty())
        return;
    m_clipboard = {};
    m_clipboard.items = std::move(handed->paths);
    m_clipboard.cut = handed->cut;
    m_clipboard.index_cut_items();
}

std::vector<fileops::Template> FileExplorerWidget::templates() const
{
    return fileops::list_templates(fileops::templates_folder(kavo_ui::sysdirs::user_home()));
}

void FileExplorerWidget::show_created(const std::filesystem::path& created, const char* status_key)
{
    // The outcome is applied before index_of so the listing already holds the new item; the rename
    // field then opens on it.
    apply(Outcome{true, created, std::nullopt, std::nullopt});
    if (auto index = pane().folder().index_of(created))
        open_rename(*index);
    set_status(i18n::t(status_key));
}

std::expected<Json, std::string> FileExplorerWidget::new_folder(const std::string& name)
{
    // An empty name falls back to the catalog's default name, the same text recorded with the
    // operation.
    auto created = fileops::create_folder(pane().folder().current_dir(), name.empty() ? i18n::t("files-new-folder-default-name") : name);
    if (!created) {
        set_failure(i18n::t_args("files-new-folder-failed", {i18n::arg("error", created.error())}));
        // The failure is shown in the status; the invoke still returns a null result.
        return Json(nullptr);
    }
    record_operation(jobs::Operation{jobs::OperationKind::NewFolder, {}, jobs::created_items({*created}), {}, pane().folder().current_dir(),
                                     name.empty() ? i18n::t("files-new-folder-default-name") : name});
    show_created(*created, "files-created-folder");
    return Json(nullptr);
}

std::expected<Json, std::string> FileExplorerWidget::new_from_template(const std::filesystem::path& template_path)
{
    auto created = fileops::transfer_item(template_path, pane().folder().current_dir(), fileops::TransferMode::Copy);
    if (!created) {
        set_failure(i18n::t_args("files-new-file-failed", {i18n::arg("error", created.error())}));
        return Json(nullptr);
    }
    record_operation(jobs::Operation{jobs::OperationKind::NewFile, {}, jobs::created_items({*created}), {template_path},
                                     pane().folder().current_dir(), {}});
    show_created(*created, "files-created-file");
    return Json(nullptr);
}

std::expected<Json, std::string> FileExplorerWidget::rename_entry(size_t index, const std::optional<std::string>& name)
{
    if (index >= pane().folder().entries().size())
        return std::unexpected("file entry is no longer visible");
    // Without a name the user types it: the inline field opens on the entry.
    if (!name) {
        pane().folder().selection().select_only(index);
        open_rename(index);
        return Json(nullptr);
    }
    RenameController::Request request{pane().folder().entries()[index].path, *name};
    // A rename of an item a job holds waits for that job, and never races it.
    if (!m_jobs.free_for(jobs::JobClaims{{}, {request.path}, {}})) {
        start_rename_job(std::move(request));
        return Json(nullptr);
    }
    auto renamed = fileops::rename_item(request.path, request.name);
    if (!renamed) {
        set_failure(i18n::t_args("files-rename-failed", {i18n::arg("error", renamed.error())}));
        return std::unexpected(renamed.error());
    }
    // A rename that leaves the path unchanged records no operation.
    if (*renamed != request.path)
        record_operation(jobs::Operation{jobs::OperationKind::Rename, {{request.path, *renamed}}, {}, {}, {}, {}});
    reload();
    set_status(i18n::t("files-renamed"));
    return Json(nullptr);
}

void FileExplorerWidget::open_rename(size_t index)
{
    if (index >= pane().folder().entries().size())
        return;
    m_rename.open(pane().folder().entries()[index]);
    m_status.clear();
    mark_dirty();
}

std::optional<size_t> FileExplorerWidget::renaming_index() const { return m_rename.index(pane().folder()); }

void FileExplorerWidget::close_rename()
{
    m_rename.close();
    mark_dirty();
}

void FileExplorerWidget::commit_rename()
{
    apply(m_rename.commit(pane().folder()));
    mark_dirty();
}

void FileExplorerWidget::start_rename_job(RenameController::Request request)
{
    jobs::JobClaims claims{{}, {request.path}, {}};
    start_job(i18n::t("files-op-rename"), std::move(claims), [this, request = std::move(request)](jobs::JobProgress&) {
        // The outcome sits in a shared pointer so the copyable finish callback can move it into
        // apply later.
        auto outcome = std::make_shared<Outcome>(RenameController::perform(request));
        return jobs::Finish([this, outcome] { apply(std::move(*outcome)); });
    });
}

kavo_ui::EventResult FileExplorerWidget::handle_rename_event(const kavo_ui::Event& e)
{
    auto handled = m_rename.handle_event(e, pane().folder());
    // An outcome comes only when the event ended the edit, by commit or cancel.
    if (handled.outcome)
        apply(std::move(*handled.outcome));
    mark_dirty();
    return handled.result;
}

}
