/*
 * Carries out the window's actions on files in the shown folder: copy, cut and paste, the inline
 * rename field, new folders and files from templates, and copies or moves started by paste and by
 * drops. Work that is long or touches items a job holds runs as a host job, and its result comes
 * back in a Finish callback that records undo history, reloads the folder, selects what landed and
 * sets the status. The window's clipboard is mirrored to the system clipboard, and files copied
 * elsewhere replace it when paste runs. Browsed archives take nothing, and the Trash refuses drops
 * into it or out of it, while a drop onto the Trash itself deletes the items.
 */
#include "window/file_operations.hpp"
#include "window/window_parts.hpp"

#include "controllers/archive/archive_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "fileops/names.hpp"
#include "window/drag_controller.hpp"
#include "window/explorer_views.hpp"
#include "window/overlays.hpp"
#include "window/status_line.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/paths.hpp"
#include "kavo_ui/desktop.hpp"
#include "kavo_ui/sysdirs.hpp"
#include "pane/pane.hpp"

#include <algorithm>
#include <memory>

namespace files::app {

using kavo_actions::Json;
using std::filesystem::path;

// m_trash and m_history are built by their in-class initializers from m_host and m_undo, so those
// members must stay declared above them in the class.
FileOperations::FileOperations(WindowHost& host, const ExplorerViews& views, Overlays& overlays, ArchiveController& archives,
                               RemoteController& remote)
    : m_host(host)
    , m_views(views)
    , m_overlays(overlays)
    , m_archives(archives)
    , m_remote(remote)
    , m_properties(host, overlays)
{
    // The rename controller hands each request to this callback: true tells it the request was
    // taken over here, and false is returned only for a local item whose path no job claims.
    m_rename.set_defer([this](const RenameController::Request& request) {
        // A remote item is renamed on its server, by a remote operation.
        if (m_host.shown_folder().presenting()) {
            if (auto started = m_remote.start_entry_operation(remote::Operation::Rename, request.path, request.name); !started)
                m_host.set_failure(started.error());
            return true;
        }
        // A rename of an item a job holds waits for that job, and never races it.
        if (m_host.window_jobs().manager().free_for(jobs::JobClaims{{}, {request.path}, {}}))
            return false;
        // Reached only when a job already claims the path; the rename is started as a job claiming
        // that same path.
        start_rename_job(request);
        return true;
    });
}

// ---- Clipboard -------------------------------------------------------------------------------

void FileOperations::copy_to_clipboard(const std::vector<size_t>& indices, bool cut)
{
    const auto& folder = m_host.shown_folder();
    // Nothing can be taken out of an archive; its members can only be copied.
    if (cut && folder.archive()) {
        m_host.set_failure(i18n::t("files-archive-read-only"));
        return;
    }
    // Listing order: the selection reports ascending indices.
    std::vector<size_t> sorted = indices;
    // For example indices {5, 2} become {2, 5}, so entry 2's path comes first on the clipboard.
    std::sort(sorted.begin(), sorted.end());
    // The clipboard is reset whole, so an archive source left from an earlier copy never carries
    // over to a copy of plain files.
    m_clipboard = {};
    m_clipboard.cut = cut;
    if (folder.archive())
        m_clipboard.archive = folder.archive()->first;
    // Indices past the end of the listing are skipped, so the count in the status can be smaller
    // than the number of indices passed in.
    for (size_t i : sorted)
        if (i < folder.entries().size())
            m_clipboard.items.push_back(folder.entries()[i].path);
    m_clipboard.index_cut_items();
    publish_clipboard();
    m_host.set_status(i18n::t_args(cut ? "files-cut" : "files-copied", {i18n::count_arg("count", m_clipboard.items.size())}));
}

// Other applications paste what the window copied, and the window pastes what they copied:
// the system clipboard carries the files. Members of a browsed archive are no files of their
// own and are never put there.
void FileOperations::publish_clipboard()
{
    kavo_ui::clipboard_set_files(m_clipboard.cut, m_clipboard.archive ? std::vector<path>{} : m_clipboard.items);
}

bool FileOperations::clipboard_has_entries() const
{
    // This only asks whether the system clipboard offers files; they are taken over only when
    // paste runs.
    return !m_clipboard.empty() || kavo_ui::clipboard_offers_foreign_files();
}

void FileOperations::take_foreign_clipboard()
{
    // No offer, or an offer without paths, leaves the window's own clipboard untouched.
    auto handed = kavo_ui::clipboard_foreign_files();
    if (!handed || handed->paths.empty())
        return;
    // The offer replaces the window's clipboard entirely, archive source included, so the items
    // are pasted as plain files.
    m_clipboard = {};
    m_clipboard.items = std::move(handed->paths);
    m_clipboard.cut = handed->cut;
    m_clipboard.index_cut_items();
}

void FileOperations::paste()
{
    // Files offered on the system clipboard are taken first, so whenever an offer with paths is
    // present it wins over the window's own clipboard.
    take_foreign_clipboard();
    if (m_clipboard.empty())
        return;
    const auto& folder = m_host.shown_folder();
    // Nothing can be pasted into a browsed archive, whatever the source.
    if (folder.archive()) {
        m_host.set_failure(i18n::t("files-archive-read-only"));
        return;
    }
    // Archive members go to the archive controller, and the clipboard stays as it is, since
    // members are only ever copied.
    if (m_clipboard.archive) {
        m_archives.paste_members(*m_clipboard.archive, m_clipboard.items, folder.current_dir());
        return;
    }
    // Items and mode are copied out before a cut clears the clipboard below.
    auto items = m_clipboard.items;
    bool cut = m_clipboard.cut;
    // Cut items are on their way: a second paste while the move runs must not move them again.
    if (cut) {
        m_clipboard = {};
        publish_clipboard();
    }
    start_transfer(std::move(items), folder.current_dir(), cut ? fileops::TransferMode::Move : fileops::TransferMode::Copy,
                   TransferController::Kind::Paste);
}

// ---- The name field --------------------------------------------------------------------------

void FileOperations::open_rename(size_t index)
{
    const auto& folder = m_host.shown_folder();
    // An index past the listing's end is ignored.
    if (index >= folder.entries().size())
        return;
    m_rename.open(folder.entries()[index]);
    m_host.status_line().clear();
    m_host.mark_dirty();
}

// Resolved against the shown folder on every call, so it turns empty once the entry is no longer
// listed.
std::optional<size_t> FileOperations::renaming_index() const { return m_rename.index(m_host.shown_folder()); }

void FileOperations::close_rename()
{
    m_rename.close();
    m_host.mark_dirty();
}

void FileOperations::commit_rename()
{
    m_host.apply(m_rename.commit(m_host.shown_folder()));
    m_host.mark_dirty();
}

void FileOperations::layout_rename(const kavo_ui::Theme& theme)
{
    if (auto renaming = renaming_index())
        m_rename.input().layout(m_host.active_pane().file_view().rename_field_rect(*renaming, theme), theme);
    else if (m_rename.is_open())
        close_rename();  // the entry went away
}

kavo_ui::EventResult FileOperations::handle_rename_event(const kavo_ui::Event& e)
{
    // Every event passed in marks the window dirty, whether or not it produced an outcome.
    auto handled = m_rename.handle_event(e, m_host.shown_folder());
    if (handled.outcome)
        m_host.apply(std::move(*handled.outcome));
    m_host.mark_dirty();
    return handled.result;
}

void FileOperations::start_rename_job(RenameController::Request request)
{
    jobs::JobClaims claims{{}, {request.path}, {}};
    // RenameController::perform runs in the job body; its result is kept in a shared pointer so
    // that the Finish callback can move it out and hand it to the host when the job ends.
    m_host.start_job(i18n::t("files-op-rename"), std::move(claims), [this, request = std::move(request)](jobs::JobProgress&) {
        auto outcome = std::make_shared<Outcome>(RenameController::perform(request));
        return jobs::Finish([this, outcome] { m_host.apply(std::move(*outcome)); });
    });
}

std::expected<Json, std::string> FileOperations::rename_entry(size_t index, const std::optional<std::string>& name)
{
    auto& folder = m_host.shown_folder();
    // The index can be stale by the time an action arrives, so it is checked against the current
    // listing.
    if (index >= folder.entries().size())
        return std::unexpected("file entry is no longer visible");
    // Without a name the user types it: the inline field opens on the entry.
    if (!name) {
        // The entry becomes the only selection, so the selection matches the field that opens on
        // it.
        folder.selection().select_only(index);
        open_rename(index);
        return Json(nullptr);
    }
    RenameController::Request request{folder.entries()[index].path, *name};
    // A rename of an item a job holds waits for that job, and never races it.
    if (!m_host.window_jobs().manager().free_for(jobs::JobClaims{{}, {request.path}, {}})) {
        start_rename_job(std::move(request));
        return Json(nullptr);
    }
    auto renamed = fileops::rename_item(request.path, request.name);
    if (!renamed) {
        m_host.set_failure(i18n::t_args("files-rename-failed", {i18n::arg("error", renamed.error())}));
        // The failure is both shown in the status and returned, so the action's caller also gets
        // the error text.
        return std::unexpected(renamed.error());
    }
    // A rename that leaves the path unchanged records nothing in the undo history.
    if (*renamed != request.path)
        m_history.record(jobs::Operation{jobs::OperationKind::Rename, {{request.path, *renamed}}, {}, {}, {}, {}});
    m_host.navigator().reload();
    m_host.set_status(i18n::t("files-renamed"));
    return Json(nullptr);
}

// ---- New items -------------------------------------------------------------------------------

std::vector<fileops::Template> FileOperations::templates() const
{
    // The templates folder is looked up under the home folder on every call.
    return fileops::list_templates(fileops::templates_folder(kavo_ui::sysdirs::user_home()));
}

std::optional<path> FileOperations::templates_folder() const { return fileops::templates_folder(kavo_ui::sysdirs::user_home()); }

void FileOperations::show_created(const path& created, const char* status_key)
{
    m_host.apply(Outcome{true, created, std::nullopt, std::nullopt});
    // Only an item the shown folder lists gets the name field; the status is set either way.
    if (auto index = m_host.shown_folder().index_of(created))
        open_rename(*index);
    m_host.set_status(i18n::t(status_key));
}

std::expected<Json, std::string> FileOperations::new_folder(const std::string& name)
{
    const path folder = m_host.shown_folder().current_dir();
    // An empty name falls back to the catalog's default folder name.
    std::string chosen = name.empty() ? i18n::t("files-new-folder-default-name") : name;
    auto created = fileops::create_folder(folder, chosen);
    if (!created) {
        // A failure is shown in the status line, and the action still returns a plain value rather
        // than an error.
        m_host.set_failure(i18n::t_args("files-new-folder-failed", {i18n::arg("error", created.error())}));
        return Json(nullptr);
    }
    // The undo record keeps the created path, the folder it went into and the name chosen.
    m_history.record(jobs::Operation{jobs::OperationKind::NewFolder, {}, jobs::created_items({*created}), {}, folder, chosen});
    show_created(*created, "files-created-folder");
    return Json(nullptr);
}

std::expected<Json, std::string> FileOperations::new_from_template(const path& template_path)
{
    const path folder = m_host.shown_folder().current_dir();
    // The template is copied into the shown folder like any file copy, so the new file's path is
    // whatever the copy returns.
    auto created = fileops::transfer_item(template_path, folder, fileops::TransferMode::Copy);
    if (!created) {
        m_host.set_failure(i18n::t_args("files-new-file-failed", {i18n::arg("error", created.error())}));
        return Json(nullptr);
    }
    // The template's path is recorded beside the created file.
    m_history.record(jobs::Operation{jobs::OperationKind::NewFile, {}, jobs::created_items({*created}), {template_path}, folder, {}});
    show_created(*created, "files-created-file");
    return Json(nullptr);
}

// ---- Copy and move ---------------------------------------------------------------------------

void FileOperations::start_transfer(std::vector<path> items, path destination, fileops::TransferMode mode, TransferController::Kind kind)
{
    // An empty list starts no job at all.
    if (items.empty())
        return;
    // The plan supplies the job's title and the paths it claims; the transfer runs in the job
    // body, and its report is shared with the Finish callback, which turns it into the finished
    // result for this kind of transfer.
    auto plan = TransferController::plan(items, destination, mode);
    m_host.start_job(std::move(plan.title), std::move(plan.claims),
                     [this, items = std::move(items), destination = std::move(destination), mode, kind,
                      streams = plan.streams](jobs::JobProgress& progress) {
                         auto report = std::make_shared<TransferController::Report>(
                             TransferController::run(items, destination, mode, streams, progress));
                         return jobs::Finish([this, report, kind] { finish_transfer(TransferController::finished(*report, kind)); });
                     },
                     !plan.streams);
}

void FileOperations::finish_transfer(TransferController::Finished done)
{
    // A transfer with nothing recorded for undo adds no history step.
    if (done.operation)
        m_history.record(std::move(*done.operation));
    // Items a cut move did not carry go back on the clipboard as cut, since paste emptied it at
    // the start; if something else was copied meanwhile, that is kept instead.
    if (!done.still_cut.empty() && m_clipboard.empty()) {
        m_clipboard.items = std::move(done.still_cut);
        m_clipboard.cut = true;
        m_clipboard.index_cut_items();
        publish_clipboard();
    }
    m_host.navigator().reload();
    select_placed(done.landed);
    m_host.status_line().set(std::move(done.status), std::move(done.failures));
}

// ---- Drops -----------------------------------------------------------------------------------

void FileOperations::drop_onto(path target)
{
    const auto& folder = m_host.shown_folder();
    if (folder.archive()) {
        m_host.set_failure(i18n::t("files-archive-read-only"));
        return;
    }
    const DragController& drag = m_host.input().drag();
    auto trash_folder = TrashController::folder();
    // Dropping on the Trash puts the items there, like the Delete key.
    if (trash_folder && target == *trash_folder) {
        m_trash.delete_entries(drag.paths());
        return;
    }
    // A drop out of the Trash or into a folder inside it would part the items from the records
    // the Trash keeps of them.
    if (TrashController::contains(folder.current_dir()) || (trash_folder && kavo_services::path_is_within(target, *trash_folder))) {
        m_host.set_failure(i18n::t("files-trash-read-only"));
        return;
    }
    // items_to_move filters the dragged paths against the target; when none remain, only a status
    // is shown.
    auto items = fileops::items_to_move(drag.paths(), target);
    if (items.empty()) {
        m_host.set_status(i18n::t("files-nothing-to-move"));
        return;
    }
    // The drag's effect at this target decides between copy and move.
    bool copy = drag.effect_onto(target) == DragController::Effect::Copy;
    start_transfer(std::move(items), std::move(target), copy ? fileops::TransferMode::Copy : fileops::TransferMode::Move,
                   TransferController::Kind::Drop);
}

std::optional<path> FileOperations::drop_folder_at(kavo_ui::Point at) const
{
    const Pane& pane = m_host.active_pane();
    // No drop goes into a browsed archive.
    if (pane.folder().archive())
        return std::nullopt;
    // Inside the file list a folder row under the point takes the drop, and any other spot there
    // means the shown folder.
    if (pane.scroll().viewport().contains(at)) {
        if (auto row = pane.file_view().folder_at(at))
            return pane.folder().entries()[*row].path;
        return pane.folder().current_dir();
    }
    // Over the sidebar only a row takes the drop; a spot between rows gives no folder.
    if (m_views.sidebar.sidebar_bounds_contain(at, m_views.shell)) {
        auto spot = m_views.sidebar.drop_spot(at);
        if (spot.row)
            return m_views.sidebar.row_place(*spot.row).path;
        return std::nullopt;
    }
    // Anywhere else in the window falls back to the shown folder.
    return pane.folder().current_dir();
}

bool FileOperations::takes_file_drop(kavo_ui::Point at) const
{
    auto target = drop_folder_at(at);
    auto trash = TrashController::folder();
    // Refused when no folder is found or the target lies inside the Trash.
    return target && !(trash && kavo_services::path_is_within(*target, *trash));
}

void FileOperations::drop_files(const kavo_services::HandedFiles& files, kavo_ui::Point at, bool move)
{
    // A handover without paths is reported as not local, and nothing is started.
    if (files.paths.empty()) {
        m_host.set_failure(i18n::t("files-drop-not-local"));
        return;
    }
    auto target = drop_folder_at(at);
    if (!target) {
        m_host.set_failure(i18n::t(m_host.shown_folder().archive() ? "files-archive-read-only" : "files-trash-read-only"));
        return;
    }
    auto trash = TrashController::folder();
    if (trash && kavo_services::path_is_within(*target, *trash)) {
        m_host.set_failure(i18n::t("files-trash-read-only"));
        return;
    }
    // What is already there (for a move), or an item that holds the target, stays where it is.
    auto items = move ? fileops::items_to_move(files.paths, *target) : files.paths;
    // For example, dropping /home/u/docs onto /home/u/docs/old removes docs from the list, since
    // the target lies within it.
    std::erase_if(items, [&](const path& item) { return kavo_services::path_is_within(*target, item); });
    if (items.empty()) {
        m_host.set_status(i18n::t("files-nothing-to-move"));
        return;
    }
    start_transfer(std::move(items), std::move(*target), move ? fileops::TransferMode::Move : fileops::TransferMode::Copy,
                   TransferController::Kind::Handed);
}

// ---- What operations placed ------------------------------------------------------------------

void FileOperations::select_placed(const std::vector<path>& placed)
{
    auto& folder = m_host.shown_folder();
    std::vector<size_t> indices;
    // Paths the shown folder does not list are passed over; if none is found the selection is left
    // as it was.
    for (const path& item : placed)
        if (auto index = folder.index_of(item))
            indices.push_back(*index);
    if (indices.empty())
        return;
    // Sorted so that the focus lands on the placed item with the lowest index.
    std::sort(indices.begin(), indices.end());
    folder.selection().set_selected(indices);
    folder.selection().set_focused(indices.front());
}

void FileOperations::offer_name_of_created(const path& folder, const path& created)
{
    auto& shown = m_host.shown_folder();
    // The field opens only if the shown folder is still the one the job worked in, no name field
    // is already open and no overlay is open.
    if (shown.current_dir() != folder || rename_open() || m_overlays.any_open())
        return;
    if (auto index = shown.index_of(created)) {
        shown.selection().select_only(*index);
        open_rename(*index);
    }
}

}
