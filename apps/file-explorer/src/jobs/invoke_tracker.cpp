/*
 * Ties an automation invoke to the work it set off. begin and end bracket the dispatch,
 * job_started and park record the work, and job_ended or answer report its end. take_invoke_job
 * then names the job the reply waits for, and take_job_end hands over its status once it has
 * ended.
 */
#include "jobs/invoke_tracker.hpp"

#include "kavo_ui/wake.hpp"

#include <algorithm>

namespace files::jobs {

namespace {

// Above every id the job runner hands out.
constexpr JobId k_parked_base = JobId(1) << 62;

}

void InvokeTracker::begin()
{
    m_invoking = true;
    m_started.reset();
}

void InvokeTracker::end()
{
    m_invoking = false;
    // m_last keeps the dispatched invoke's job after take_invoke_job clears m_started, so
    // job_ended can still recognise it.
    m_last = m_started;
}

void InvokeTracker::job_started(JobId id)
{
    // When one dispatch starts several jobs, the last one started is the one the invoke waits for.
    if (m_invoking)
        m_started = id;
}

bool InvokeTracker::job_ended(JobId id, const std::optional<Status>& status)
{
    auto awaited = m_awaited.find(id);
    if (awaited != m_awaited.end()) {
        if (status)
            awaited->second = status;
        m_ended.insert(id);
        // The automation endpoint answers the invoke that waits for this job on its next round.
        kavo_ui::wake();
    }
    return m_last == id;
}

bool InvokeTracker::park(std::string key)
{
    if (!m_invoking)
        return false;
    // The first parked id is 2^62 + 1, and each park takes the next one, so parked ids do not
    // repeat within one tracker.
    JobId id = k_parked_base + ++m_parked_count;
    m_parked.emplace(std::move(key), id);
    m_started = id;
    return true;
}

std::vector<std::string> InvokeTracker::parked_with(std::string_view prefix) const
{
    std::vector<std::string> keys;
    // Equal keys sit side by side in the multimap, so comparing with the last key taken lists each
    // key once: "a", "a", "b" gives "a", "b".
    for (auto it = m_parked.lower_bound(prefix); it != m_parked.end() && it->first.starts_with(prefix); ++it)
        if (keys.empty() || keys.back() != it->first)
            keys.push_back(it->first);
    return keys;
}

void InvokeTracker::rekey(std::string_view from, const std::string& to)
{
    auto [first, last] = m_parked.equal_range(from);
    std::vector<JobId> ids;
    for (auto it = first; it != last; ++it)
        ids.push_back(it->second);
    m_parked.erase(first, last);
    for (JobId id : ids)
        m_parked.emplace(to, id);
}

void InvokeTracker::answer(std::string_view key, const std::optional<Status>& status, const std::function<void(Status&)>& complete)
{
    auto [first, last] = m_parked.equal_range(key);
    std::vector<JobId> ids;
    for (auto it = first; it != last; ++it)
        ids.push_back(it->second);
    // The invokes leave the parked map before their ends are reported, so take_invoke_job no
    // longer counts them as parked.
    m_parked.erase(first, last);
    for (JobId id : ids) {
        // The work can end within the frame of its invoke, before the endpoint has asked which
        // job to wait for: the ending is kept for it then.
        if (m_started == id)
            m_awaited.emplace(id, std::nullopt);
        job_ended(id, status);
        auto awaited = m_awaited.find(id);
        // complete edits the stored status in place, so take_job_end returns it with whatever
        // complete added. Nothing is completed for an id nobody awaits or one that ended without a
        // status.
        if (awaited != m_awaited.end() && awaited->second && complete)
            complete(*awaited->second);
    }
}

std::optional<uint64_t> InvokeTracker::take_invoke_job(const std::function<bool(JobId)>& running)
{
    auto started = std::exchange(m_started, std::nullopt);
    if (!started)
        return std::nullopt;
    bool parked = std::ranges::any_of(m_parked, [&](const auto& p) { return p.second == *started; });
    // Parked ids never belong to the runner, so running alone would drop them. An id in m_ended
    // ended during the dispatch and still needs its reply.
    if (!running(*started) && !parked && !m_ended.contains(*started))
        return std::nullopt;
    m_awaited.emplace(*started, std::nullopt);
    return *started;
}

std::optional<std::optional<InvokeTracker::Status>> InvokeTracker::take_job_end(uint64_t job)
{
    if (!m_ended.contains(job))
        return std::nullopt;
    auto status = m_awaited[job];
    m_ended.erase(job);
    m_awaited.erase(job);
    return status;
}

}
