#pragma once

#include "jobs/operation_gate.hpp"
#include "jobs/result_slot.hpp"

#include "kavo_services/error.hpp"
#include "kavo_ui/wake.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace files::jobs {

// How a job's thread is kept. A detached thread suits work that may block for good (an
// exchange with a service that never answers): nothing ever waits for it. An owned thread is
// joined when the runner goes, for work that must not outlive it.
enum class Threading { Detached, Owned };

// Runs one kind of background job for the UI thread. Each job gets its inputs by value, runs
// on its own thread and returns one outcome of type T through the runner's result slot, then
// wakes the window. A job started while another is still out supersedes it: every job is
// tagged with a generation number, and only the latest generation's outcome is ever taken.
//
// Threads: start(), take() and the destructor belong to the UI thread; workers touch nothing
// but their own inputs, a copy of the slot and a copy of the wake function.
//
// Races it survives:
// - A superseded job that finishes after the latest one: it never replaces a newer outcome in
//   the slot, and an older outcome still waiting is dropped when taken.
// - A superseded job that finishes first: its outcome waits in the slot, is dropped when taken,
//   and the latest job's outcome replaces it whenever that arrives.
// - The runner going away while a detached job still runs: the job fills its own copy of the
//   slot and calls its own copy of the wake function, and never touches the runner.
// - Work must not throw: failures are values, and an exception escaping a worker ends the process.
template<typename T>
class JobRunner {
public:
    using Generation = std::uint64_t;

    // `wake` is called on the worker's thread after each outcome is in the slot.
    explicit JobRunner(std::function<void()> wake = kavo_ui::wake) : m_wake(std::move(wake)) { }
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;
    // Joins the owned threads; detached ones run on.
    ~JobRunner() = default;

    // Starts `work(inputs...)` on a new thread, the inputs copied or moved into it. Gives the
    // job's generation, or why no thread could be started (nothing runs then).
    template<typename Work, typename... Inputs>
    std::expected<Generation, kavo_services::Error> start(Threading threading, Work work, Inputs... inputs)
    {
        return launch(std::nullopt, threading, std::move(work), std::move(inputs)...);
    }

    // The same for a job that holds the operation gate: the gate stays closed until this job's
    // outcome is taken, or, if a later job supersedes it, until its outcome is dropped. When no
    // thread can be started the hold is released at once.
    template<typename Work, typename... Inputs>
    std::expected<Generation, kavo_services::Error> start_holding(OperationGate::Hold hold, Threading threading, Work work,
                                                                 Inputs... inputs)
    {
        return launch(std::optional<OperationGate::Hold>(std::move(hold)), threading, std::move(work), std::move(inputs)...);
    }

    // The latest job's outcome once it has arrived, leaving the slot empty; nullopt before that,
    // after it was taken, and for the outcome of a superseded job, which is dropped.
    std::optional<T> take()
    {
        std::optional<Outcome> outcome = m_slot.take();
        if (!outcome || outcome->generation != m_latest)
            return std::nullopt;
        m_taken = m_latest;
        // The gate opens here, before the outcome is applied, so that applying it may start the
        // next operation.
        outcome->hold.reset();
        return std::move(outcome->value);
    }

    // Whether the latest job's outcome has not been taken yet.
    bool running() const { return m_taken != m_latest; }
    // Whether an outcome, of any generation, waits in the slot. Any thread may ask.
    bool outcome_waiting() const { return m_slot.filled(); }
    Generation latest() const { return m_latest; }

private:
    struct Outcome {
        Generation generation;
        T value;
        std::optional<OperationGate::Hold> hold;
    };

    struct OwnedThread {
        std::shared_ptr<std::atomic<bool>> finished;
        std::jthread thread;
    };

    template<typename Work, typename... Inputs>
    std::expected<Generation, kavo_services::Error> launch(std::optional<OperationGate::Hold> hold, Threading threading,
                                                           Work work, Inputs... inputs)
    {
        static_assert(std::is_invocable_r_v<T, Work&&, Inputs&&...>, "the work must take the inputs and give the outcome");
        Generation generation = m_latest + 1;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto job = [slot = m_slot, wake = m_wake, generation, finished, hold = std::move(hold), work = std::move(work),
                    ... inputs = std::move(inputs)]() mutable {
            Outcome outcome {generation, std::invoke(std::move(work), std::move(inputs)...), std::move(hold)};
            slot.fill_unless(std::move(outcome), [generation](const Outcome& held) { return held.generation > generation; });
            if (wake)
                wake();
            finished->store(true, std::memory_order_release);
        };
        try {
            if (threading == Threading::Detached) {
                std::thread(std::move(job)).detach();
            } else {
                join_finished();
                // Room first: once the thread runs, nothing may fail before it is owned.
                m_owned.reserve(m_owned.size() + 1);
                m_owned.push_back({finished, std::jthread(std::move(job))});
            }
        } catch (const std::system_error& e) {
            return std::unexpected(kavo_services::Error::from_errno(e.code().value(), "could not start a background job"));
        }
        m_latest = generation;
        return generation;
    }

    // Owned threads whose job is done have only their exit left; joining them keeps the list
    // from growing with every job.
    void join_finished()
    {
        std::erase_if(m_owned, [](const OwnedThread& owned) { return owned.finished->load(std::memory_order_acquire); });
    }

    ResultSlot<Outcome> m_slot;
    std::function<void()> m_wake;
    Generation m_latest = 0;
    Generation m_taken = 0;
    std::vector<OwnedThread> m_owned;
};

}
