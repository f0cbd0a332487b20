/*
 * Records how far a job has got: a thread-local pointer, set by ProgressScope, lets file code deep
 * inside a job find its JobProgress record, whose current-item name is guarded by a mutex.
 */
#include "jobs/job_progress.hpp"

#include "i18n/catalog.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <limits>

namespace files::jobs {

namespace {
thread_local JobProgress* t_progress = nullptr;
}

void JobProgress::set_current(const std::filesystem::path& item)
{
    // The conversion happens before the lock is taken, so readers calling current() wait only for
    // the move.
    std::string name = kavo_services::lossy_utf8(item.filename());
    std::lock_guard lock(m_current_mutex);
    m_current = std::move(name);
}

std::string JobProgress::current() const
{
    std::lock_guard lock(m_current_mutex);
    return m_current;
}

JobProgress* current_progress() { return t_progress; }

std::string count_text(uint64_t done, uint64_t total)
{
    const auto& catalog = i18n::catalog();
    // Counts above the int64_t maximum are clamped to that maximum before formatting, so they
    // never wrap to a negative number.
    auto number = [&](uint64_t n) { return catalog.format_number(int64_t(std::min<uint64_t>(n, std::numeric_limits<int64_t>::max()))); };
    return i18n::t_args("files-job-count", {i18n::arg("done", number(done)), i18n::arg("total", number(total))});
}

// The previous pointer is saved so nested scopes restore the outer job's record when they end.
ProgressScope::ProgressScope(JobProgress* progress) : m_previous(t_progress) { t_progress = progress; }

ProgressScope::~ProgressScope() { t_progress = m_previous; }

}
