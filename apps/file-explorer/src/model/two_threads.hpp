#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

namespace files::model {

// From this many items on, the work on a folder's items is shared with a second thread; below,
// starting the thread costs more than it saves.
inline constexpr size_t k_parallel_items = 2048;

// While it exists, the functions below do all their work on the thread that made it. Made where
// other threads already keep every processor busy (the status helpers of a big listing): a
// second thread would only take its time from them, and the work it took on would wait for the
// processor behind them, while the caller waits for it.
class OneThreadHere {
public:
    OneThreadHere() : m_outer(t_active) { t_active = true; }
    OneThreadHere(const OneThreadHere&) = delete;
    OneThreadHere& operator=(const OneThreadHere&) = delete;
    ~OneThreadHere() { t_active = m_outer; }

    static bool active() { return t_active; }

private:
    static inline thread_local bool t_active = false;
    bool m_outer;
};

// Runs first() on this thread and second() on another, and returns when both have returned.
// When no thread can be had, or under OneThreadHere, both run here, one after the other.
template<typename First, typename Second>
void run_on_two_threads(First&& first, Second&& second)
{
    if (OneThreadHere::active()) {
        first();
        second();
        return;
    }
    std::jthread helper;
    try {
        helper = std::jthread([&second] { second(); });
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    first();
}

// Calls work(begin, end) for consecutive runs of at most `run_items` items that together cover
// [0, count). From k_parallel_items items on (and not under OneThreadHere), two threads take the
// runs one at a time, so when the machine holds one of them up the other does the rest instead
// of waiting for it.
template<typename Work>
void for_each_run(size_t count, size_t run_items, Work&& work)
{
    if (count < k_parallel_items || OneThreadHere::active()) {
        if (count > 0)
            work(size_t(0), count);
        return;
    }
    std::atomic<size_t> next {0};
    auto take_runs = [&] {
        for (;;) {
            size_t begin = next.fetch_add(run_items, std::memory_order_relaxed);
            if (begin >= count)
                return;
            work(begin, std::min(begin + run_items, count));
        }
    };
    run_on_two_threads(take_runs, take_runs);
}

}
