#pragma once

#include "jobs/job_manager.hpp"

#include "kavo_ui/window_client.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace files::jobs {

// The automation invokes that wait for their work to end. An invoke whose command starts a job of
// the runner waits for that job; one whose work runs elsewhere (a platform exchange, a remote
// request, a history change, a nearby transfer) is parked under a key its feature names, and is
// answered when that feature says the work has ended. Parked invokes get ids above every id the
// runner hands out, so the endpoint waits for both the same way.
//
// The endpoint's side: `begin`/`end` around the dispatch of one invoke, then `take_invoke_job`
// (which job the reply waits for) and `take_job_end` (whether it has ended, with its status).
class InvokeTracker {
public:
    using Status = kavo_ui::InvokeStatus;

    // The dispatch of one invoke: work started meanwhile becomes that invoke's.
    void begin();
    void end();
    bool invoking() const { return m_invoking; }
    // The job runner started a job.
    void job_started(JobId id);
    // A job of the runner, or parked work, ended while the window shows `status`. True when it
    // was the job of the last invoke (whose status the endpoint reports as the invoke's).
    bool job_ended(JobId id, const std::optional<Status>& status);

    // Parks the invoke being dispatched under `key`; false when no invoke is being dispatched.
    // Several invokes may wait under one key (two retries of one transfer).
    bool park(std::string key);
    bool parked(std::string_view key) const { return m_parked.contains(key); }
    // The keys parked that start with `prefix`, in order, each once.
    std::vector<std::string> parked_with(std::string_view prefix) const;
    // Files the invokes parked under one key under another (a send that the platform names later).
    void rekey(std::string_view from, const std::string& to);
    // Ends the invokes parked under `key`: each is answered with `status`; `complete` may add to
    // that status (a result for the invoker) before it goes out. Nothing when none is parked.
    void answer(std::string_view key, const std::optional<Status>& status, const std::function<void(Status&)>& complete = {});

    // The endpoint: the job the last invoke waits for (nothing when its work is done already).
    std::optional<uint64_t> take_invoke_job(const std::function<bool(JobId)>& running);
    // The end of an awaited job: nothing while it runs, else the status it ended with.
    std::optional<std::optional<Status>> take_job_end(uint64_t job);

private:
    bool m_invoking = false;
    std::optional<JobId> m_started;
    // The job of the last invoke: its end is that invoke's status.
    std::optional<JobId> m_last;
    std::unordered_map<JobId, std::optional<Status>> m_awaited;
    std::unordered_set<JobId> m_ended;
    std::multimap<std::string, JobId, std::less<>> m_parked;
    uint64_t m_parked_count = 0;
};

}
