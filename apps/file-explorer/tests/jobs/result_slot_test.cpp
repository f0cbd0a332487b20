#include "jobs/result_slot.hpp"

#include "job_fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

using files::jobs::ResultSlot;
using files::test_support::closed_go;
using files::test_support::Go;

// Counts its own destruction, to show where an outcome ends.
struct Tracked {
    std::shared_ptr<std::atomic<int>> destroyed;
    int value = 0;

    Tracked(std::shared_ptr<std::atomic<int>> counter, int v) : destroyed(std::move(counter)), value(v) { }
    Tracked(Tracked&& other) noexcept : destroyed(std::move(other.destroyed)), value(other.value) { }
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked()
    {
        if (destroyed)
            ++*destroyed;
    }
};

TEST(ResultSlot, AnOutcomeFilledOnAWorkerIsTakenOnce)
{
    ResultSlot<int> slot;
    std::thread worker([copy = slot]() mutable { copy.fill(5); });
    worker.join();
    EXPECT_TRUE(slot.filled());
    EXPECT_EQ(slot.take(), 5);
    EXPECT_EQ(slot.take(), std::nullopt);
    EXPECT_FALSE(slot.filled());
}

// The side that started the work may be gone when the worker fills: the outcome then lives in
// the worker's copy of the slot and is freed exactly once with it.
TEST(ResultSlot, AWorkerMayFillAfterTheUiSideLetGo)
{
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    Go go = closed_go();
    std::thread worker;
    {
        ResultSlot<Tracked> slot;
        worker = std::thread([copy = slot, go, destroyed]() mutable {
            go->wait();
            copy.fill(Tracked(destroyed, 1));
        });
    }
    go->count_down();
    worker.join();
    EXPECT_EQ(destroyed->load(), 1);
}

}
