/*
 * Drives InvokeTracker, which ties an invoke bracketed by begin() and end() to the job or parked
 * work started inside that bracket, and hands out the status that work ended with through
 * take_job_end, once. A runner job counts only if take_invoke_job's predicate says it still runs.
 * Parked work is keyed by a string, answered by answer(), and can be moved to a new key with
 * rekey; its ids are at or above 2^62.
 */
#include "jobs/invoke_tracker.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using files::jobs::InvokeTracker;
using files::jobs::JobId;
using Status = InvokeTracker::Status;

// The job runner as the tracker sees it: which jobs still run.
struct Runner {
    std::set<JobId> running;
    auto predicate() const
    {
        // The lambda captures this, so it reads the live set, and clearing running later changes
        // its answer.
        return [this](JobId id) { return running.contains(id); };
    }
};

TEST(InvokeTracker, AnInvokeWaitsForTheJobItStartedAndGetsTheStatusItEndedWith)
{
    InvokeTracker tracker;
    Runner runner{{7}};
    tracker.begin();
    tracker.job_started(7);
    tracker.end();
    // Job 7 was started inside the last begin/end pair and the predicate reports it running, so it
    // is the job to wait for.
    ASSERT_EQ(tracker.take_invoke_job(runner.predicate()), 7u);
    EXPECT_FALSE(tracker.take_job_end(7)) << "the job still runs";

    runner.running.clear();
    // job_ended returns true because 7 was the job of the last invoke, and the status is then held
    // for take_job_end.
    EXPECT_TRUE(tracker.job_ended(7, Status{"Copied 3 items", false})) << "it is the last invoke's job";
    auto end = tracker.take_job_end(7);
    ASSERT_TRUE(end && *end);
    EXPECT_EQ((*end)->text, "Copied 3 items");
    EXPECT_FALSE(tracker.take_job_end(7)) << "an ending is handed out once";
}

TEST(InvokeTracker, AJobStartedOutsideAnInvokeOrAlreadyGoneIsNotWaitedFor)
{
    InvokeTracker tracker;
    Runner runner{{3}};
    tracker.job_started(3);
    EXPECT_FALSE(tracker.take_invoke_job(runner.predicate())) << "a button started it, no invoke";

    tracker.begin();
    tracker.job_started(4);
    tracker.end();
    // Job 4 started inside the invoke, but the predicate finds it absent from the running set, so
    // nothing is returned.
    EXPECT_FALSE(tracker.take_invoke_job(runner.predicate())) << "quick work that ended without a trace";
}

// Work elsewhere can end within the frame of its invoke, before the endpoint asks which job to
// wait for: the ending is kept, and the endpoint is answered at once.
TEST(InvokeTracker, ParkedWorkThatEndsBeforeTheEndpointAsksIsAnsweredAtOnce)
{
    InvokeTracker tracker;
    Runner runner;
    tracker.begin();
    ASSERT_TRUE(tracker.park("remote"));
    tracker.answer("remote", Status{"Renamed", false});
    tracker.end();
    auto job = tracker.take_invoke_job(runner.predicate());
    ASSERT_TRUE(job);
    // JobId(1) << 62, that is 2^62, is the lowest id the test accepts for parked work.
    EXPECT_GE(*job, JobId(1) << 62) << "parked ids stay clear of the runner's";
    auto end = tracker.take_job_end(*job);
    ASSERT_TRUE(end && *end);
    EXPECT_EQ((*end)->text, "Renamed");
}

TEST(InvokeTracker, EveryInvokeParkedUnderAKeyIsAnsweredWhenItsWorkEnds)
{
    InvokeTracker tracker;
    Runner runner;
    std::vector<uint64_t> jobs;
    for (int i = 0; i < 2; ++i) {
        tracker.begin();
        ASSERT_TRUE(tracker.park("nearby-send:5"));
        tracker.end();
        jobs.push_back(*tracker.take_invoke_job(runner.predicate()));
    }
    EXPECT_NE(jobs[0], jobs[1]);
    // The platform names the transfer: the waiters move to it.
    tracker.rekey("nearby-send:5", "nearby-transfer:ab");
    EXPECT_FALSE(tracker.parked("nearby-send:5"));
    EXPECT_EQ(tracker.parked_with("nearby-transfer:"), std::vector<std::string>{"nearby-transfer:ab"});

    // The second Status field is the failed flag. The callback may rewrite the status before it is
    // stored, so both waiters see failed set and result changed to failed.
    tracker.answer("nearby-transfer:ab", Status{"Sent", true}, [](Status& s) { s.result = "failed"; });
    for (uint64_t job : jobs) {
        auto end = tracker.take_job_end(job);
        ASSERT_TRUE(end && *end) << job;
        EXPECT_TRUE((*end)->failed);
        EXPECT_EQ((*end)->result, "failed");
    }
    EXPECT_TRUE(tracker.parked_with("nearby").empty());
}

TEST(InvokeTracker, NothingIsParkedOutsideAnInvokeAndAnUnknownKeyIsNoAnswer)
{
    InvokeTracker tracker;
    // park outside a begin/end pair returns false and keeps nothing, so answering that key later
    // never runs the callback.
    EXPECT_FALSE(tracker.park("share"));
    EXPECT_FALSE(tracker.parked("share"));
    bool completed = false;
    tracker.answer("share", Status{"x", false}, [&](Status&) { completed = true; });
    EXPECT_FALSE(completed);
}

}
