#include "window/window_jobs.hpp"
#include "window/window_parts.hpp"

#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"
#include "kavo_ui/wake.hpp"

#include <algorithm>
#include <cmath>

namespace files::app {

namespace {

// A progress card appears only for a job that has run this long: most operations end sooner,
// and a card that flashes up and away would be noise.
constexpr auto k_panel_delay = std::chrono::milliseconds(300);

// What a card says under its title: waiting or cancelling, items and bytes done, the rate and
// the time left.
std::string card_detail(const jobs::JobInfo& job, kavo_ui::Clock::time_point now)
{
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
        double seconds = std::chrono::duration<double>(now - job.started).count();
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
    return detail;
}

}

WindowJobs::WindowJobs(WindowHost& host, const kavo_ui::Clock::time_point& now, Hooks hooks)
    : m_host(host)
    , m_now(now)
    , m_hooks(std::move(hooks))
    , m_progress(i18n::t("files-job-cancel"), [this](uint64_t job) { (void)cancel(job); })
    , m_manager(kavo_ui::wake)
{
}

jobs::JobId WindowJobs::start(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick)
{
    // Quick work (one rename, a move within a file system) that nothing running touches is done
    // at once, as the user expects of it; it waits only behind a job that holds its items.
    if (quick && m_manager.free_for(claims)) {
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
    jobs::JobId id = m_manager.submit(std::move(title), std::move(claims), std::move(work));
    m_host.invokes().job_started(id);
    refresh_progress();
    m_host.mark_dirty();
    return id;
}

void WindowJobs::pump()
{
    m_manager.pump(m_hooks.job_ended);
    refresh_progress();
}

void WindowJobs::wait()
{
    m_manager.wait_idle(m_hooks.job_ended);
    refresh_progress();
}

std::expected<void, std::string> WindowJobs::cancel(jobs::JobId job)
{
    if (!m_manager.cancel(job))
        return std::unexpected("no job " + std::to_string(job));
    refresh_progress();
    return {};
}

void WindowJobs::refresh_progress()
{
    std::vector<kavo_ui::ProgressPanel::Row> rows;
    for (const jobs::JobInfo& job : m_manager.list()) {
        if (job.state == jobs::JobInfo::State::Running && m_now - job.started < k_panel_delay && !m_steady)
            continue;
        kavo_ui::ProgressPanel::Row row;
        row.id = job.id;
        row.title = job.title;
        row.cancelling = job.cancelling;
        if (job.bytes_total > 0)
            row.fraction = float(double(std::min(job.bytes_done, job.bytes_total)) / double(job.bytes_total));
        else if (job.total > 0)
            row.fraction = float(double(std::min(job.done, job.total)) / double(job.total));
        row.detail = card_detail(job, m_now);
        row.current = job.current;
        rows.push_back(std::move(row));
    }
    bool shown = !m_progress.empty();
    m_progress.set_rows(std::move(rows));
    if (m_hooks.cards_changed)
        m_hooks.cards_changed();
    if (shown != !m_progress.empty())
        m_host.mark_dirty();
}

bool WindowJobs::can_close()
{
    if (m_manager.idle() || m_close_confirmed)
        return true;
    Sheet sheet;
    sheet.title = i18n::t("files-close-running-title");
    sheet.summary = i18n::t("files-close-running-summary");
    sheet.confirm = ConfirmAction{ConfirmKind::CloseWindow, i18n::t("files-close-running-confirm"), {}, {}, {}};
    m_host.open_sheet(std::move(sheet));
    return false;
}

void WindowJobs::close_confirmed()
{
    // Every job stops at its next item boundary; the window closes once they have, so nothing
    // is left half-written under a final name.
    m_manager.cancel_all();
    wait();
    m_close_confirmed = true;
}

void WindowJobs::drop_close_question()
{
    const auto& sheet = m_host.sheet();
    if (m_manager.idle() && sheet && sheet->confirm && sheet->confirm->kind == ConfirmKind::CloseWindow)
        m_host.close_sheet();
}

}
