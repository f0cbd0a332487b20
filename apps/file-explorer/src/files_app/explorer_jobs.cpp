#include "files_app/file_explorer_widget.hpp"

#include "fileops/file_clipboard.hpp"
#include "fileops/transfer_engine.hpp"
#include "files_app/operation_undo.hpp"
#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"
#include "kavo_services/paths.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/wake.hpp"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace files::app {

using kavo_actions::Json;
using std::filesystem::path;

namespace {

// A progress card appears only for a job that has run this long: most operations end sooner,
// and a card that flashes up and away would be noise.
constexpr auto k_panel_delay = std::chrono::milliseconds(300);

}

// ---- Running jobs ----------------------------------------------------------------------------

jobs::JobId FileExplorerWidget::start_job(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick)
{
    // Quick work (one rename, a move within a file system) that nothing running touches is done
    // at once, as the user expects of it; it waits only behind a job that holds its items.
    if (quick && m_jobs.free_for(claims)) {
        jobs::JobProgress progress;
        jobs::Finish finish;
        {
            jobs::ProgressScope scope(&progress);
            finish = work(progress);
        }
        if (finish)
            finish();
        return 0;
    }
    jobs::JobId id = m_jobs.submit(std::move(title), std::move(claims), std::move(work));
    m_automation.invokes().job_started(id);
    refresh_progress();
    mark_dirty();
    return id;
}

void FileExplorerWidget::pump_jobs()
{
    m_jobs.pump([this](jobs::JobId id) { job_ended(id); });
    refresh_progress();
}

void FileExplorerWidget::job_ended(jobs::JobId id) { m_automation.job_ended(id); }

void FileExplorerWidget::wait_for_jobs()
{
    m_jobs.wait_idle([this](jobs::JobId id) { job_ended(id); });
    refresh_progress();
}

std::vector<jobs::JobInfo> FileExplorerWidget::running_jobs() const { return m_jobs.list(); }

void FileExplorerWidget::refresh_progress()
{
    std::vector<kavo_ui::ProgressPanel::Row> rows;
    for (const jobs::JobInfo& job : m_jobs.list()) {
        if (job.state == jobs::JobInfo::State::Running && m_now - job.started < k_panel_delay && !m_progress_steady)
            continue;
        kavo_ui::ProgressPanel::Row row;
        row.id = job.id;
        row.title = job.title;
        row.cancelling = job.cancelling;
        if (job.bytes_total > 0)
            row.fraction = float(double(std::min(job.bytes_done, job.bytes_total)) / double(job.bytes_total));
        else if (job.total > 0)
            row.fraction = float(double(std::min(job.done, job.total)) / double(job.total));
        std::vector<std::string> parts;
        if (job.state == jobs::JobInfo::State::Queued)
            parts.push_back(i18n::t("files-job-waiting"));
        else if (job.cancelling)
            parts.push_back(i18n::t("files-job-cancelling"));
        if (job.total > 0)
            parts.push_back(jobs::count_text(job.done, job.total));
        if (job.bytes_total > 0) {
            parts.push_back(i18n::t_args("files-job-count", {i18n::arg("done", i18n::format_bytes(job.bytes_done)),
                                                             i18n::arg("total", i18n::format_bytes(job.bytes_total))}));
            double seconds = std::chrono::duration<double>(m_now - job.started).count();
            if (seconds > 0.5 && job.bytes_done > 0) {
                double rate = double(job.bytes_done) / seconds;
                parts.push_back(i18n::t_args("files-job-rate", {i18n::arg("rate", i18n::format_bytes(uint64_t(rate)))}));
                double left = double(job.bytes_total - std::min(job.bytes_done, job.bytes_total)) / rate;
                if (left < 90)
                    parts.push_back(i18n::t_args("files-job-seconds-left", {i18n::count_arg("seconds", uint64_t(std::ceil(left)))}));
                else
                    parts.push_back(i18n::t_args("files-job-minutes-left", {i18n::count_arg("minutes", uint64_t(std::lround(left / 60)))}));
            }
        }
        std::string detail;
        for (const auto& part : parts)
            detail += (detail.empty() ? "" : " · ") + part;
        row.detail = std::move(detail);
        row.current = job.current;
        rows.push_back(std::move(row));
    }
    bool shown = !m_progress.empty();
    m_progress.set_rows(std::move(rows));
    // The focus leaves a card that went away for the files.
    m_input.keep_progress_focus();
    if (shown != !m_progress.empty())
        mark_dirty();
}

bool FileExplorerWidget::can_close()
{
    if (m_jobs.idle() || m_close_confirmed)
        return true;
    Sheet sheet;
    sheet.title = i18n::t("files-close-running-title");
    sheet.summary = i18n::t("files-close-running-summary");
    sheet.confirm = ConfirmAction{ConfirmKind::CloseWindow, i18n::t("files-close-running-confirm"), {}, {}, {}};
    open_sheet(std::move(sheet));
    return false;
}

// The question whether to cancel running operations and close has no subject once the last of
// them has ended: it goes, and the window stays for the user to close.
void FileExplorerWidget::drop_close_question()
{
    const auto& sheet = m_overlays.sheet();
    if (m_jobs.idle() && sheet && sheet->confirm && sheet->confirm->kind == ConfirmKind::CloseWindow)
        close_sheet();
}

void FileExplorerWidget::close_confirmed()
{
    // Every job stops at its next item boundary; the window closes once they have, so nothing
    // is left half-written under a final name.
    m_jobs.cancel_all();
    wait_for_jobs();
    m_close_confirmed = true;
}

// ---- Copy and move ---------------------------------------------------------------------------

void FileExplorerWidget::start_transfer(std::vector<path> items, path destination, fileops::TransferMode mode, TransferController::Kind kind)
{
    if (items.empty())
        return;
    auto plan = TransferController::plan(items, destination, mode);
    start_job(std::move(plan.title), std::move(plan.claims),
              [this, items = std::move(items), destination = std::move(destination), mode, kind, streams = plan.streams](jobs::JobProgress& progress) {
                  auto report = std::make_shared<TransferController::Report>(TransferController::run(items, destination, mode, streams, progress));
                  return jobs::Finish([this, report, kind] { finish_transfer(TransferController::finished(*report, kind)); });
              },
              !plan.streams);
}

void FileExplorerWidget::finish_transfer(TransferController::Finished done)
{
    if (done.operation)
        record_operation(std::move(*done.operation));
    if (!done.still_cut.empty() && m_clipboard.empty()) {
        m_clipboard.items = std::move(done.still_cut);
        m_clipboard.cut = true;
        m_clipboard.index_cut_items();
        publish_clipboard();
    }
    reload();
    select_placed(done.landed);
    set_status(std::move(done.status), std::move(done.failures));
}

void FileExplorerWidget::paste()
{
    take_foreign_clipboard();
    if (m_clipboard.empty())
        return;
    if (pane().folder().archive()) {
        set_failure(i18n::t("files-archive-read-only"));
        return;
    }
    if (m_clipboard.archive) {
        m_archives.paste_members(*m_clipboard.archive, m_clipboard.items, pane().folder().current_dir());
        return;
    }
    auto items = m_clipboard.items;
    bool cut = m_clipboard.cut;
    // Cut items are on their way: a second paste while the move runs must not move them again.
    if (cut) {
        m_clipboard = {};
        publish_clipboard();
    }
    start_transfer(std::move(items), pane().folder().current_dir(), cut ? fileops::TransferMode::Move : fileops::TransferMode::Copy,
                   TransferController::Kind::Paste);
}

void FileExplorerWidget::drop_onto(path target)
{
    if (is_inside_archive()) {
        set_failure(i18n::t("files-archive-read-only"));
        return;
    }
    auto trash_folder = TrashController::folder();
    // Dropping on the Trash puts the items there, like the Delete key.
    if (trash_folder && target == *trash_folder) {
        delete_entries(m_input.drag().paths());
        return;
    }
    // A drop out of the Trash or into a folder inside it would part the items from the records
    // the Trash keeps of them.
    if (in_trash() || (trash_folder && kavo_services::path_is_within(target, *trash_folder))) {
        set_failure(i18n::t("files-trash-read-only"));
        return;
    }
    auto items = fileops::items_to_move(m_input.drag().paths(), target);
    if (items.empty()) {
        set_status(i18n::t("files-nothing-to-move"));
        return;
    }
    bool copy = m_input.drag().effect_onto(target) == DragController::Effect::Copy;
    start_transfer(std::move(items), std::move(target), copy ? fileops::TransferMode::Copy : fileops::TransferMode::Move, TransferController::Kind::Drop);
}

std::optional<path> FileExplorerWidget::drop_folder_at(kavo_ui::Point at) const
{
    if (is_inside_archive())
        return std::nullopt;
    if (pane().scroll().viewport().contains(at)) {
        if (auto row = pane().file_view().folder_at(at))
            return pane().folder().entries()[*row].path;
        return pane().folder().current_dir();
    }
    if (m_views.sidebar.sidebar_bounds_contain(at, m_views.shell)) {
        auto spot = m_views.sidebar.drop_spot(at);
        if (spot.row)
            return m_views.sidebar.row_place(*spot.row).path;
        return std::nullopt;
    }
    return pane().folder().current_dir();
}

bool FileExplorerWidget::takes_file_drop(kavo_ui::Point at) const
{
    auto target = drop_folder_at(at);
    auto trash = TrashController::folder();
    return target && !(trash && kavo_services::path_is_within(*target, *trash));
}

void FileExplorerWidget::drop_files(const kavo_services::HandedFiles& files, kavo_ui::Point at, bool move)
{
    if (files.paths.empty()) {
        set_failure(i18n::t("files-drop-not-local"));
        return;
    }
    auto target = drop_folder_at(at);
    if (!target) {
        set_failure(i18n::t(is_inside_archive() ? "files-archive-read-only" : "files-trash-read-only"));
        return;
    }
    auto trash = TrashController::folder();
    if (trash && kavo_services::path_is_within(*target, *trash)) {
        set_failure(i18n::t("files-trash-read-only"));
        return;
    }
    // What is already there (for a move), or an item that holds the target, stays where it is.
    auto items = move ? fileops::items_to_move(files.paths, *target) : files.paths;
    std::erase_if(items, [&](const path& item) { return kavo_services::path_is_within(*target, item); });
    if (items.empty()) {
        set_status(i18n::t("files-nothing-to-move"));
        return;
    }
    start_transfer(std::move(items), std::move(*target), move ? fileops::TransferMode::Move : fileops::TransferMode::Copy,
                   TransferController::Kind::Handed);
}

// ---- What operations placed ------------------------------------------------------------------

// Selects what an operation placed in the shown folder, so that the next step acts on it.
void FileExplorerWidget::select_placed(const std::vector<path>& placed)
{
    std::vector<size_t> indices;
    for (const path& item : placed)
        if (auto index = pane().folder().index_of(item))
            indices.push_back(*index);
    if (indices.empty())
        return;
    std::sort(indices.begin(), indices.end());
    pane().folder().selection().set_selected(indices);
    pane().folder().selection().set_focused(indices.front());
}

// Selects what a job made and opens its name for editing, unless the user has gone elsewhere or
// is busy with something else in the meantime.
void FileExplorerWidget::offer_name_of_created(const path& folder, const path& created)
{
    if (pane().folder().current_dir() != folder || rename_open() || m_overlays.any_open())
        return;
    if (auto index = pane().folder().index_of(created)) {
        pane().folder().selection().select_only(*index);
        open_rename(*index);
    }
}

}
