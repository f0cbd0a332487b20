/*
 * Tests the job layer: locale-aware item counts, when two jobs' claims conflict, how JobManager
 * queues jobs that claim one device while running jobs on different devices together, and how a
 * cancel stops a file copy or an archive extraction part way. Claims list devices, trees a job
 * reads or moves, and folders it writes into. submit takes a name, claims and a work function
 * returning a Finish, and job endings reach the caller through the callback given to pump or
 * wait_idle. Cancels go through a JobProgress made current by ProgressScope.
 */
#include "jobs/job_manager.hpp"
#include "jobs/job_progress.hpp"
#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "fileops/transfer_engine.hpp"
#include "i18n/catalog.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <latch>
#include <thread>
#include <unistd.h>

using namespace files;
using jobs::JobClaims;
using jobs::JobInfo;

namespace {

// Builds JobClaims in the order devices, trees, folders, so rows can leave the last two empty.
JobClaims claims(std::vector<dev_t> devices, std::vector<std::filesystem::path> trees = {}, std::vector<std::filesystem::path> folders = {})
{
    return JobClaims{std::move(devices), std::move(trees), std::move(folders)};
}


}

// The progress card counts items as the locale writes numbers.
TEST(JobProgressText, ItemCountsAreNumbersOfTheLocale)
{
    const std::pair<const char*, const char*> cases[] = {{"en-US", "1,234 of 5,000"}, {"de-DE", "1.234 von 5.000"}, {"en-US", "0 of 7"}};
    for (auto [locale, expected] : cases) {
        i18n::use_locale(locale);
        // The expected text picks the inputs: a case starting with 0 counts 0 of 7, the others
        // 1234 of 5000, which en-US groups as 1,234 and de-DE as 1.234.
        uint64_t done = std::string_view(expected).starts_with("0") ? 0 : 1234;
        EXPECT_EQ(jobs::count_text(done, done ? 5000 : 7), expected) << locale;
    }
    // Restores the locale the UI reports, so later tests do not run in the last case's locale.
    i18n::use_locale(kavo_ui::current_locale());
}

TEST(JobClaims, ConflictOnlyWhereJobsWouldRace)
{
    struct Row {
        const char* name;
        JobClaims a;
        JobClaims b;
        bool conflict;
    } rows[] = {
        {"one disk", claims({1}), claims({1, 2}), true},
        {"two disks", claims({1}), claims({2}), false},
        {"a rename beside a copy", claims({1}, {"/w/a"}, {"/w/dest"}), claims({}, {"/w/b"}), false},
        {"a rename of what a copy reads", claims({1}, {"/w/a"}, {"/w/dest"}), claims({}, {"/w/a"}), true},
        {"a rename inside what a copy reads", claims({1}, {"/w/a"}, {"/w/dest"}), claims({}, {"/w/a/x"}), true},
        {"a new item in the folder a copy writes into", claims({1}, {"/w/a"}, {"/w/dest"}), claims({}, {"/w/dest/new"}), false},
        {"a move of the folder a copy writes into", claims({1}, {"/w/a"}, {"/w/dest"}), claims({}, {"/w"}), true},
        {"two writers of one folder", claims({}, {}, {"/w/dest"}), claims({}, {}, {"/w/dest"}), false},
        {"a name that only starts alike", claims({}, {"/w/a"}), claims({}, {"/w/ab"}), false},
    };
    // Each row is checked both ways round, so claims_conflict must be symmetric. A shared device
    // conflicts, and so does a tree equal to, inside or containing another's tree or written
    // folder. Two writers of one folder, or a new item inside a written folder, do not conflict.
    // /w/a and /w/ab stay apart, so paths compare by whole components, not by text prefix.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(jobs::claims_conflict(row.a, row.b), row.conflict);
        EXPECT_EQ(jobs::claims_conflict(row.b, row.a), row.conflict);
    }
}

TEST(JobManager, JobsOfOneDiskRunInTurnAndACancelledOneStopsBeforeItsTurn)
{
    // All three jobs claim device 7, so only the first may run. It blocks on release, which keeps
    // the other two queued while the list is read.
    jobs::JobManager manager({});
    std::latch release(1);
    std::atomic<int> order{0};
    int first_at = 0, second_at = 0, third_at = 0;
    bool third_saw_cancel = false;
    std::vector<std::string> finished;
    auto first = manager.submit("first", claims({7}), [&](jobs::JobProgress&) {
        release.wait();
        first_at = ++order;
        return jobs::Finish([&] { finished.push_back("first"); });
    });
    auto second = manager.submit("second", claims({7}), [&](jobs::JobProgress&) {
        second_at = ++order;
        return jobs::Finish([&] { finished.push_back("second"); });
    });
    auto third = manager.submit("third", claims({7}), [&](jobs::JobProgress& progress) {
        third_saw_cancel = progress.cancel_requested();
        third_at = ++order;
        return jobs::Finish([&] { finished.push_back("third"); });
    });
    auto states = manager.list();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].state, JobInfo::State::Running);
    EXPECT_EQ(states[1].state, JobInfo::State::Queued);
    EXPECT_EQ(states[2].state, JobInfo::State::Queued);

    // A cancelled job need not wait its turn: it stops before it touches anything.
    ASSERT_TRUE(manager.cancel(third));
    // An id the manager never handed out cannot be cancelled.
    EXPECT_FALSE(manager.cancel(12345));
    std::vector<jobs::JobId> ended;
    // pump hands out endings of finished jobs. Looping until third is gone shows the cancelled job
    // is run while first still blocks: its work sees cancel_requested and takes order 1.
    while (manager.has(third))
        manager.pump([&](jobs::JobId id) { ended.push_back(id); });
    EXPECT_TRUE(third_saw_cancel);
    EXPECT_TRUE(manager.has(first) && manager.has(second));
    release.count_down();
    // Opening the latch lets first end and second start, and wait_idle drains the remaining
    // endings into the same list.
    manager.wait_idle([&](jobs::JobId id) { ended.push_back(id); });
    EXPECT_EQ(third_at, 1);
    EXPECT_LT(first_at, second_at) << "the second job on the disk started only after the first ended";
    // Third ended first though queued last, while first and second kept their submission order,
    // both in the Finish callbacks and in the endings.
    EXPECT_EQ(finished, (std::vector<std::string>{"third", "first", "second"}));
    EXPECT_EQ(ended, (std::vector<jobs::JobId>{third, first, second}));
    EXPECT_TRUE(manager.idle());
}

TEST(JobManager, JobsOfTwoDisksRunSideBySide)
{
    jobs::JobManager manager({});
    std::latch both(2);
    auto work = [&](jobs::JobProgress&) {
        // Each waits for the other: only jobs that run at the same time get past this.
        both.arrive_and_wait();
        return jobs::Finish();
    };
    manager.submit("one", claims({1}), work);
    manager.submit("two", claims({2}), work);
    manager.wait_idle();
    EXPECT_TRUE(manager.idle());
}

// A cancel reaches a copy inside a big file: nothing half-written is left under the final name
// and the staging area is gone.
TEST(JobCancel, StopsABigCopyWithinAChunkAndLeavesNothingBehind)
{
    kavo_testing::TempTree tree;
    tree.folder("dest");
    const auto big = tree.path("big.bin");
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // 256 blocks of 1 MiB make a 256 MiB source, so bytes are reported long before the copy
        // could end.
        std::string block(1 << 20, 'x');
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(::write(fd, block.data(), block.size()), ssize_t(block.size()));
        ::close(fd);
    }
    jobs::JobProgress progress;
    std::atomic<bool> done{false};
    std::atomic<bool> watching{false};
    std::thread watcher([&] {
        watching = true;
        // Waits for the first reported byte, then cancels; done lets the loop end if the copy
        // finishes without reporting any.
        while (!done.load() && progress.bytes_done() == 0)
            std::this_thread::yield();
        progress.request_cancel();
    });
    // The copy starts only once the watcher runs, so a late-scheduled thread cannot miss the whole
    // copy.
    while (!watching.load())
        std::this_thread::yield();
    std::expected<std::filesystem::path, std::string> copied;
    {
        // For the length of this block the transfer reports to progress and sees its cancel
        // request.
        jobs::ProgressScope scope(&progress);
        copied = fileops::transfer_item(big, tree.path("dest"), fileops::TransferMode::Copy);
    }
    done = true;
    watcher.join();
    ASSERT_FALSE(copied) << "the copy ran to its end before the cancel was seen";
    EXPECT_EQ(copied.error(), jobs::k_cancelled);
    // Fewer than 256 << 20 bytes were counted, so the copy stopped part way.
    EXPECT_LT(progress.bytes_done(), uint64_t(256) << 20);
    EXPECT_TRUE(std::filesystem::is_empty(tree.path("dest"))) << "no partial file, no staging folder";
    EXPECT_TRUE(std::filesystem::exists(big));
}

// The same for an extraction: the members written so far go with the work folder, and nothing
// appears under the archive's name.
TEST(JobCancel, StopsAnExtractionBetweenMembersAndLeavesNothingBehind)
{
    kavo_testing::TempTree tree;
    tree.folder("many");
    for (int i = 0; i < 4000; ++i)
        tree.file("many/f" + std::to_string(i) + ".txt", std::string(512, 'x'));
    // 4000 members of 512 bytes give the extraction many steps at which a cancel can land.
    ASSERT_TRUE(fileops::create_zip(tree.path("many.zip"), {tree.path("many")}));
    tree.folder("out");
    // Moving the zip into out makes it the only entry there, which the final listing relies on.
    std::filesystem::rename(tree.path("many.zip"), tree.path("out/many.zip"));
    jobs::JobProgress progress;
    std::atomic<bool> done{false};
    std::atomic<bool> watching{false};
    std::thread watcher([&] {
        watching = true;
        // Cancels once ten members are counted done.
        while (!done.load() && progress.items_done() < 10)
            std::this_thread::yield();
        progress.request_cancel();
    });
    // On a loaded machine a new thread may first run after a whole extraction of small members;
    // the extraction starts only once the watcher is looking.
    while (!watching.load())
        std::this_thread::yield();
    std::expected<std::vector<std::filesystem::path>, kavo_services::Error> extracted;
    {
        jobs::ProgressScope scope(&progress);
        extracted = fileops::extract_archive(tree.path("out/many.zip"), tree.path("out/many"));
    }
    done = true;
    watcher.join();
    ASSERT_FALSE(extracted) << "the extraction ran to its end before the cancel was seen";
    EXPECT_EQ(extracted.error().text, jobs::k_cancelled);
    EXPECT_GE(progress.items_total(), 4000u) << "the members were counted before the first was written";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("out")))
        left.push_back(entry.path().filename());
    // Only the archive may remain: neither the many folder nor any work folder.
    EXPECT_EQ(left, std::vector<std::string>{"many.zip"}) << "no partial folder and no work folder";
}
