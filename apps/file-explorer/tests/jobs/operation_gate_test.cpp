#include "jobs/job_runner.hpp"
#include "jobs/operation_gate.hpp"

#include "job_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using files::jobs::JobRunner;
using files::jobs::OperationGate;
using files::jobs::Threading;
using files::test_support::closed_go;
using files::test_support::Go;
using files::test_support::WakeLog;

int wait_then_return(Go go, int value)
{
    go->wait();
    return value;
}

// The gate stays closed after the worker has finished, until the UI has taken its outcome: a
// second operation never starts on state the first one has not applied yet.
TEST(OperationGate, RefusesASecondOperationUntilTheFirstOutcomeIsTaken)
{
    OperationGate gate;
    WakeLog wakes;
    JobRunner<int> runner(wakes.function());
    Go go = closed_go();

    auto hold = gate.try_begin();
    ASSERT_TRUE(hold.has_value());
    ASSERT_TRUE(runner.start_holding(std::move(*hold), Threading::Owned, wait_then_return, go, 7));

    auto refused = gate.try_begin();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "another file operation is still running");

    go->count_down();
    ASSERT_TRUE(wakes.wait_for(1));
    EXPECT_TRUE(gate.busy()) << "the outcome is there but not taken yet";
    EXPECT_FALSE(gate.try_begin().has_value());

    EXPECT_EQ(runner.take(), 7);
    EXPECT_FALSE(gate.busy());
    EXPECT_TRUE(gate.try_begin().has_value());
    EXPECT_FALSE(gate.busy()) << "a hold that is dropped opens the gate again";
}

// A gated job superseded by a later one keeps the gate closed while it runs, and its dropped
// outcome opens it.
TEST(OperationGate, ASupersededJobOpensTheGateWhenItsOutcomeIsDropped)
{
    OperationGate gate;
    WakeLog wakes;
    JobRunner<int> runner(wakes.function());
    Go slow = closed_go();

    auto hold = gate.try_begin();
    ASSERT_TRUE(hold.has_value());
    ASSERT_TRUE(runner.start_holding(std::move(*hold), Threading::Owned, wait_then_return, slow, 1));
    ASSERT_TRUE(runner.start(Threading::Owned, [] { return 2; }));
    ASSERT_TRUE(wakes.wait_for(1));
    EXPECT_EQ(runner.take(), 2);
    EXPECT_TRUE(gate.busy()) << "the superseded job still runs";

    slow->count_down();
    ASSERT_TRUE(wakes.wait_for(2));
    EXPECT_EQ(runner.take(), std::nullopt);
    EXPECT_FALSE(gate.busy());
}

}
