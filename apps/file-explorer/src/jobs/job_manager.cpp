/*
 * Schedules the window's long file operations. Claims say what each job touches, and a job starts
 * on its own thread once no job ahead of it in the list conflicts with it. A worker publishes its
 * Finish into a slot shared with the UI side and counts its ending in a shared signal. pump then
 * collects the ended jobs, runs their Finish on the UI thread and starts whatever the freed claims
 * now allow.
 */
#include "jobs/job_manager.hpp"

#include "kavo_services/paths.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace files::jobs {

namespace {

// Whether `inner` is `outer` or lies inside it.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    return kavo_services::path_is_within(inner, outer);
}

// Trees conflict when one lies inside the other: copying /a and deleting /a/b may not run
// together.
bool trees_overlap(const std::vector<std::filesystem::path>& a, const std::vector<std::filesystem::path>& b)
{
    for (const auto& x : a)
        for (const auto& y : b)
            if (within(x, y) || within(y, x))
                return true;
    return false;
}

// A tree held by one job conflicts with a folder another writes into when the tree is that
// folder or holds it: moving or deleting it would pull the folder away under the writer.
bool tree_holds_folder(const std::vector<std::filesystem::path>& trees, const std::vector<std::filesystem::path>& folders)
{
    // Only the tree side is held whole. Two jobs writing into the same folder do not conflict
    // through folders, only through a shared device.
    for (const auto& tree : trees)
        for (const auto& folder : folders)
            if (within(folder, tree))
                return true;
    return false;
}

bool devices_shared(const std::vector<dev_t>& a, const std::vector<dev_t>& b)
{
    return std::any_of(a.begin(), a.end(), [&](dev_t d) { return std::find(b.begin(), b.end(), d) != b.end(); });
}

}

bool claims_conflict(const JobClaims& a, const JobClaims& b)
{
    // A job whose devices, trees and folders are all empty conflicts with nothing.
    return devices_shared(a.devices, b.devices) || trees_overlap(a.trees, b.trees) || tree_holds_folder(a.trees, b.folders)
        || tree_holds_folder(b.trees, a.folders);
}

std::optional<dev_t> device_of(const std::filesystem::path& path)
{
    std::filesystem::path at = path;
    for (;;) {
        struct stat status {};
        // lstat does not follow a final symbolic link, so a link gives its own device. A path that
        // does not exist yet, such as /mnt/usb/new/dir when only /mnt/usb exists, gives the device
        // of /mnt/usb.
        if (::lstat(at.c_str(), &status) == 0)
            return status.st_dev;
        if (!at.has_relative_path())
            return std::nullopt;
        at = at.parent_path();
    }
}

JobManager::JobManager(std::function<void()> wake) : m_wake(std::move(wake)) { }

JobManager::~JobManager()
{
    // Cancelling first makes running work stop at its next boundary before the joins below wait
    // for it.
    cancel_all();
    for (Job& job : m_jobs)
        if (job.thread.joinable())
            job.thread.join();
}

JobId JobManager::submit(std::string title, JobClaims claims, Work work)
{
    Job job;
    JobId id = m_next_id++;
    job.id = id;
    job.title = std::move(title);
    job.claims = std::move(claims);
    job.work = std::move(work);
    job.progress = std::make_shared<JobProgress>();
    job.slot = std::make_shared<Slot>();
    m_jobs.push_back(std::move(job));
    start_ready();
    return id;
}

bool JobManager::free_for(const JobClaims& claims) const
{
    return std::none_of(m_jobs.begin(), m_jobs.end(), [&](const Job& job) { return claims_conflict(job.claims, claims); });
}

void JobManager::start(Job& job)
{
    job.started = std::chrono::steady_clock::now();
    // The thread owns the work and shares progress, slot and signal, which keeps them alive after
    // pump erases the Job; job.work is empty from here on.
    job.thread = std::thread([work = std::move(job.work), progress = job.progress, slot = job.slot, signal = m_signal,
                              wake = m_wake]() mutable {
        Finish finish;
        {
            ProgressScope scope(progress.get());
            finish = work(*progress);
        }
        {
            // The Finish and the done flag are set together under the slot's lock, so pump never
            // sees done without the Finish.
            std::lock_guard lock(slot->mutex);
            slot->finish = std::move(finish);
            slot->done = true;
        }
        {
            std::lock_guard lock(signal->mutex);
            // Counting endings, rather than only notifying, lets wait_idle notice an ending that
            // came before it started to wait.
            ++signal->endings;
        }
        signal->changed.notify_all();
        if (wake)
            wake();
    });
}

size_t JobManager::pump(const std::function<void(JobId)>& ended)
{
    size_t count = 0;
    for (;;) {
        // Take the jobs that ended, in list order, and run their Finish.
        auto done = std::find_if(m_jobs.begin(), m_jobs.end(), [](Job& job) {
            if (!job.started)
                return false;
            std::lock_guard lock(job.slot->mutex);
            return job.slot->done;
        });
        if (done == m_jobs.end())
            break;
        // The worker may still be notifying and waking; the join waits for it, so erase never
        // destroys a joinable std::thread.
        done->thread.join();
        std::optional<Finish> finish;
        {
            std::lock_guard lock(done->slot->mutex);
            finish = std::move(done->slot->finish);
        }
        JobId id = done->id;
        // The Job is erased before its Finish runs, so its claims no longer block anything, and
        // jobs the Finish submits go after the rest.
        m_jobs.erase(done);
        // The Finish may start new jobs, so the list is searched afresh afterwards.
        if (finish && *finish)
            (*finish)();
        ++count;
        if (ended)
            ended(id);
    }
    start_ready();
    return count;
}

void JobManager::start_ready()
{
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        Job& job = m_jobs[i];
        if (job.started)
            continue;
        bool blocked = false;
        // A job asked to cancel starts regardless of conflicts. Every earlier job, including
        // queued ones, blocks a later conflicting job, so apart from cancelled jobs, conflicting
        // jobs start in the order they were submitted.
        if (!job.progress->cancel_requested())
            for (size_t j = 0; j < i && !blocked; ++j)
                blocked = claims_conflict(m_jobs[j].claims, job.claims);
        if (!blocked)
            start(job);
    }
}

std::vector<JobInfo> JobManager::list() const
{
    std::vector<JobInfo> jobs;
    jobs.reserve(m_jobs.size());
    for (const Job& job : m_jobs) {
        JobInfo info;
        info.id = job.id;
        info.title = job.title;
        info.state = job.started ? JobInfo::State::Running : JobInfo::State::Queued;
        info.done = job.progress->items_done();
        info.total = job.progress->items_total();
        info.bytes_done = job.progress->bytes_done();
        info.bytes_total = job.progress->bytes_total();
        info.current = job.progress->current();
        info.cancelling = job.progress->cancel_requested();
        info.started = job.started.value_or(std::chrono::steady_clock::time_point {});
        jobs.push_back(std::move(info));
    }
    return jobs;
}

bool JobManager::has(JobId id) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [id](const Job& job) { return job.id == id; });
}

bool JobManager::cancel(JobId id)
{
    auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [id](const Job& job) { return job.id == id; });
    if (it == m_jobs.end())
        return false;
    // A job whose work is over has nothing left to stop; its outcome is only waiting to be shown.
    if (it->started) {
        std::lock_guard lock(it->slot->mutex);
        // The work is done but not yet pumped, so a cancel would change nothing.
        if (it->slot->done)
            return false;
    }
    it->progress->request_cancel();
    // A queued job that was just cancelled may start now, see the request and end.
    start_ready();
    return true;
}

void JobManager::cancel_all()
{
    for (Job& job : m_jobs)
        job.progress->request_cancel();
}

void JobManager::wait_idle(const std::function<void(JobId)>& ended)
{
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(m_signal->mutex);
            // seen is read before pump, so an ending during pump makes the wait below return at
            // once instead of being missed.
            seen = m_signal->endings;
        }
        pump(ended);
        if (m_jobs.empty())
            return;
        std::unique_lock lock(m_signal->mutex);
        m_signal->changed.wait(lock, [&] { return m_signal->endings != seen; });
    }
}

}
