#pragma once

#include "jobs/job_progress.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace files::jobs {

using JobId = uint64_t;

// What a job reads and writes, so that jobs that would race wait for each other and the rest
// run side by side.
struct JobClaims {
    // The devices it reads or writes. Jobs that share a device run one after another, in the
    // order they were started: two long copies on one disk only slow each other down. Empty for
    // a job that does not stream data (a rename, a move within one file system).
    std::vector<dev_t> devices;
    // Items it holds with everything inside them (what it copies, moves, deletes, reads).
    std::vector<std::filesystem::path> trees;
    // Folders it writes new items into: held themselves (and so their ancestors), but not the
    // items already inside them.
    std::vector<std::filesystem::path> folders;
};

// Whether two jobs may not run at the same time.
bool claims_conflict(const JobClaims& a, const JobClaims& b);

// The device of a path (of its nearest existing ancestor), for claims.
std::optional<dev_t> device_of(const std::filesystem::path& path);

// What the window does once a job has ended, run on the UI thread.
using Finish = std::function<void()>;
// A job's work: runs on a worker with the job's progress record current, and gives what the
// window is to do with its outcome. The work must not throw and must not touch window state;
// it gets everything it needs by value.
using Work = std::function<Finish(JobProgress&)>;

struct JobInfo {
    enum class State { Queued, Running };
    JobId id = 0;
    std::string title;
    State state = State::Queued;
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t bytes_done = 0;
    uint64_t bytes_total = 0;
    std::string current;
    bool cancelling = false;
    std::chrono::steady_clock::time_point started;
};

// The window's long file operations. Each job runs on a thread of its own once no earlier
// unfinished job conflicts with it (claims_conflict), reports progress through its record, and
// hands a Finish back that pump() runs on the UI thread.
//
// Threads: everything but the workers' own work belongs to the UI thread. A worker touches only
// its job's progress record and its slot for the Finish, then calls `wake`.
//
// A job asked to cancel stops at its next item boundary (or chunk of a big file); one still
// queued is started at once, since its work looks at the request before touching anything.
// The destructor cancels every job and joins the workers; Finish functions not run by then are
// dropped.
class JobManager {
public:
    explicit JobManager(std::function<void()> wake);
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Queues the job and starts it when it may; gives its id, never 0.
    JobId submit(std::string title, JobClaims claims, Work work);
    // Whether a job with these claims would start at once.
    bool free_for(const JobClaims& claims) const;

    // Starts the jobs that may start now and runs the Finish of those that ended, in the order
    // they ended; `ended(id)` is called after each Finish ran. Returns how many ended.
    size_t pump(const std::function<void(JobId)>& ended = {});

    std::vector<JobInfo> list() const;
    // Whether a job with this id is queued or running.
    bool has(JobId id) const;
    bool idle() const { return m_jobs.empty(); }
    // Asks the job to stop; false when there is no such job or its work is already over.
    bool cancel(JobId id);
    void cancel_all();
    // Pumps until every job has ended, sleeping between rounds (tests, closing the window).
    void wait_idle(const std::function<void(JobId)>& ended = {});

private:
    struct Slot {
        std::mutex mutex;
        std::optional<Finish> finish;
        bool done = false;
    };
    struct Job {
        JobId id = 0;
        std::string title;
        JobClaims claims;
        Work work;
        std::shared_ptr<JobProgress> progress;
        std::shared_ptr<Slot> slot;
        std::optional<std::chrono::steady_clock::time_point> started;
        std::thread thread;
    };

    void start(Job& job);
    void start_ready();

    std::function<void()> m_wake;
    std::vector<Job> m_jobs;
    JobId m_next_id = 1;
    // Shared with the workers: pump() waits on it in wait_idle().
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t endings = 0;
    };
    std::shared_ptr<Signal> m_signal = std::make_shared<Signal>();
};

}
