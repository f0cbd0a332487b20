#include "jobs/job_runner.hpp"

#include "job_fixtures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using files::jobs::JobRunner;
using files::jobs::Threading;
using files::test_support::closed_go;
using files::test_support::Go;
using files::test_support::WakeLog;

std::string wait_then_echo(Go go, std::string text)
{
    go->wait();
    return text;
}

TEST(JobRunner, TheJobWorksOnCopiesOfItsInputs)
{
    WakeLog wakes;
    JobRunner<std::string> runner(wakes.function());
    Go go = closed_go();
    std::string name = "before";
    auto owned = std::make_unique<std::string>(" and moved");
    ASSERT_TRUE(runner.start(
        Threading::Owned,
        [](Go wait, std::string text, std::unique_ptr<std::string> tail) {
            wait->wait();
            return text + *tail;
        },
        go, name, std::move(owned)));
    // Changed while the job still waits: the job must not see it.
    name = "after";
    go->count_down();
    ASSERT_TRUE(wakes.wait_for(1));
    EXPECT_EQ(runner.take(), "before and moved");
}

// The window is woken only once the outcome can be taken, whether the thread is owned or not.
TEST(JobRunner, WakesTheWindowAfterTheOutcomeIsInTheSlot)
{
    for (Threading threading : {Threading::Owned, Threading::Detached}) {
        SCOPED_TRACE(threading == Threading::Owned ? "owned" : "detached");
        auto seen_at_wake = std::make_shared<std::vector<bool>>();
        JobRunner<int>* self = nullptr;
        WakeLog wakes;
        JobRunner<int> runner([&, seen_at_wake, log = wakes.function()] {
            seen_at_wake->push_back(self->outcome_waiting());
            log();
        });
        self = &runner;
        ASSERT_TRUE(runner.start(threading, [](int n) { return n * 2; }, 21));
        ASSERT_TRUE(wakes.wait_for(1));
        EXPECT_EQ(*seen_at_wake, std::vector<bool> {true});
        EXPECT_EQ(runner.take(), 42);
        EXPECT_FALSE(runner.running());
    }
}

// Two jobs of one kind overlap; whichever finishes first, only the later one's outcome is taken.
TEST(JobRunner, TheOutcomeOfASupersededJobIsDropped)
{
    for (bool older_finishes_first : {true, false}) {
        SCOPED_TRACE(older_finishes_first ? "older job finishes first" : "newer job finishes first");
        WakeLog wakes;
        JobRunner<std::string> runner(wakes.function());
        Go older = closed_go();
        Go newer = closed_go();
        ASSERT_EQ(runner.start(Threading::Owned, wait_then_echo, older, std::string("older")), 1u);
        ASSERT_EQ(runner.start(Threading::Owned, wait_then_echo, newer, std::string("newer")), 2u);
        EXPECT_TRUE(runner.running());

        std::vector<std::optional<std::string>> taken;
        for (const Go& go : older_finishes_first ? std::vector {older, newer} : std::vector {newer, older}) {
            // Counted before the job may run: read after it, a wake already done would be missed.
            size_t before = wakes.calls();
            go->count_down();
            ASSERT_TRUE(wakes.wait_for(before + 1));
            taken.push_back(runner.take());
        }
        if (older_finishes_first)
            EXPECT_EQ(taken, (std::vector<std::optional<std::string>> {std::nullopt, "newer"}));
        else
            EXPECT_EQ(taken, (std::vector<std::optional<std::string>> {"newer", std::nullopt}));
        EXPECT_FALSE(runner.running());
        EXPECT_FALSE(runner.outcome_waiting());
    }
}

// A detached job that ends after its runner is gone fills its own slot and wakes through its own
// copy of the wake function; the sanitizers see any touch of the freed runner.
TEST(JobRunner, ADetachedJobMayOutliveItsRunner)
{
    WakeLog wakes;
    Go go = closed_go();
    {
        JobRunner<std::string> runner(wakes.function());
        ASSERT_TRUE(runner.start(Threading::Detached, wait_then_echo, go, std::string("late")));
    }
    go->count_down();
    EXPECT_TRUE(wakes.wait_for(1));
}

}
