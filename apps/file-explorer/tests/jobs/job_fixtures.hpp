#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>

namespace files::test_support {

// Counts the wake calls of workers and lets the test wait for them. Workers get copies of the
// function, which share the count, so a worker still inside a call never touches a counter the
// test has already destroyed.
class WakeLog {
public:
    std::function<void()> function() const
    {
        return [state = m_state] {
            {
                std::lock_guard lock(state->mutex);
                ++state->calls;
            }
            state->changed.notify_all();
        };
    }

    // Whether `calls` wakes have come; the bound only keeps a broken job from hanging the run.
    bool wait_for(int calls) const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_state->calls >= calls; });
    }

    int calls() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A point a job waits at until the test opens it; shared, so it outlives a detached job.
using Go = std::shared_ptr<std::latch>;

inline Go closed_go() { return std::make_shared<std::latch>(1); }

}
