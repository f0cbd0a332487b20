#include "model/two_threads.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using files::model::for_each_run;
using files::model::k_parallel_items;
using files::model::OneThreadHere;
using files::model::run_on_two_threads;

// Every item is covered once; under OneThreadHere, also when nested, all of it on the calling
// thread, and a second thread is used again once the last guard is gone.
TEST(TwoThreads, OneThreadHereKeepsTheWorkOnTheCallingThreadUntilItsLastGuardEnds)
{
    const size_t count = k_parallel_items * 8 + 3;
    auto covered_on = [&](std::vector<std::thread::id>& threads) {
        std::vector<int> seen(count, 0);
        std::mutex mutex;
        for_each_run(count, 100, [&](size_t begin, size_t end) {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            for (size_t k = begin; k < end; ++k)
                ++seen[k];
        });
        for (size_t k = 0; k < count; ++k)
            ASSERT_EQ(seen[k], 1) << k;
    };
    {
        OneThreadHere outer;
        {
            OneThreadHere inner;
        }
        std::vector<std::thread::id> threads;
        covered_on(threads);
        for (auto id : threads)
            ASSERT_EQ(id, std::this_thread::get_id());
        std::thread::id second;
        run_on_two_threads([] {}, [&] { second = std::this_thread::get_id(); });
        EXPECT_EQ(second, std::this_thread::get_id());
    }
    std::vector<std::thread::id> threads;
    covered_on(threads);
    std::thread::id second;
    run_on_two_threads([] {}, [&] { second = std::this_thread::get_id(); });
    EXPECT_NE(second, std::this_thread::get_id());
}

}
