#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"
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

}
