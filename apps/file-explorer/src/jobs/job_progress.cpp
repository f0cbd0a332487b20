#include "jobs/job_progress.hpp"

#include "kavo_services/utf8.hpp"

namespace files::jobs {

namespace {
thread_local JobProgress* t_progress = nullptr;
}

void JobProgress::set_current(const std::filesystem::path& item)
{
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

ProgressScope::ProgressScope(JobProgress* progress) : m_previous(t_progress) { t_progress = progress; }

ProgressScope::~ProgressScope() { t_progress = m_previous; }

}
