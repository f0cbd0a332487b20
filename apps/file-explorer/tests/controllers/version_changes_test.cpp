/*
 * Exercises VersionChanges, which runs one history change at a time in the background and hands
 * back its result through take_change. It also builds merge-review sheets whose verdict arrives
 * later through take_merge_review. A change is observed through the history-control extended
 * attribute it writes on the file. A merge preflight is fed in by setting a per-conflict extended
 * attribute before the review is opened. Test files are created under /dev/shm. The conflicted
 * helper builds an entry whose history has two heads and one conflict.
 */
#include "../collab/collab_fixtures.hpp"
#include "collab/history_control.hpp"
#include "model/projection_parsers.hpp"
#include "controllers/versions/version_changes.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/xattr.h>

using namespace files;
using namespace collab_fixtures;

namespace {

// Turns the fixture's textual version id for n into a Uuid.
collab::Uuid uuid(int n) { return *kavo_collab::parse_uuid(version_id(n)); }
const std::string k_conflict = "99999999-0000-4000-8000-000000000000";

// Waits for what `take` gives, a few seconds at most.
template<typename Take>
auto wait_for(Take take)
{
    // Polls up to 500 times, 10 ms apart, so about five seconds. It returns the first truthy
    // value, else a default-constructed value of the same type, which is empty for an optional.
    for (int i = 0; i < 500; ++i) {
        if (auto got = take())
            return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return decltype(take())();
}

std::string control_of(const std::filesystem::path& path)
{
    char buffer[1100];
    // A missing attribute or a read error gives an empty string, which the tests read as nothing
    // written.
    ssize_t n = ::getxattr(path.c_str(), "user.kavo.history-control", buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, size_t(n));
}

model::DirectoryEntry conflicted(const std::filesystem::path& path)
{
    model::DirectoryEntry e;
    e.name = path.filename().string();
    e.path = path;
    e.record_id = kavo_collab::parse_uuid(k_record);
    json h = history(3);
    // Versions 2 and 3 are both heads and conflict. The actor's device on the version at index 1
    // is what the merge review names as the incoming device.
    h["heads"] = {version_id(2), version_id(3)};
    h["versions"][1]["actor"]["device"] = "A1B2C3D4E5F60718 laptop";
    h["conflicts"].push_back(conflict(3, 2));
    e.history = collab::parse_history(h.dump());
    return e;
}

}

TEST(VersionChanges, OneChangeIsOutstandingAtATime)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto first = shm.file("a.txt", "a");
    auto second = shm.file("b.txt", "b");
    app::VersionChanges history([] { });
    collab::ResolveConflict keep{uuid(9), kavo_collab::ConflictStrategy::KeepCurrent, uuid(3)};

    // The first change is still running when the second is asked for, so the second is refused at
    // once with failed set, and it never touches the second file.
    auto started = history.start_change(first, keep);
    EXPECT_EQ(started.status, "Keeping the current version…");
    EXPECT_FALSE(started.failed);
    auto refused = history.start_change(second, collab::RestoreVersion{uuid(1)});
    EXPECT_EQ(refused.status, "A history change is already in progress");
    EXPECT_TRUE(refused.failed);

    auto done = wait_for([&] { return history.take_change(); });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, "Conflict resolved; the new version is signed");
    EXPECT_FALSE(done->failed);
    // The finished change wrote the encoded ResolveConflict as the first file's history-control
    // attribute.
    EXPECT_EQ(control_of(first), collab::encode_history_control(keep));
    EXPECT_EQ(control_of(second), "");
    EXPECT_FALSE(history.change_pending());

    // Free again: a restore runs, and a failed one says why and leaves nothing pending.
    EXPECT_EQ(history.start_change(second, collab::RestoreVersion{uuid(1)}).status, "Restoring version…");
    EXPECT_EQ(wait_for([&] { return history.take_change(); })->status, "Version restored");
    // Starting on a path that does not exist is not refused up front. The failure arrives through
    // take_change, carrying the errno text.
    history.start_change(shm.path("gone.txt"), keep);
    auto failed = wait_for([&] { return history.take_change(); });
    EXPECT_EQ(failed->status, "Could not resolve that conflict: No such file or directory");
    EXPECT_TRUE(failed->failed);
    EXPECT_FALSE(history.change_pending());
}

TEST(VersionChanges, ProgressTextsFollowTheStrategy)
{
    using S = kavo_collab::ConflictStrategy;
    struct Case {
        S strategy;
        const char* text;
    } const cases[] = {
        {S::KeepCurrent, "Keeping the current version…"},
        {S::UseOther, "Applying the other version…"},
        {S::KeepBoth, "Keep both versions"},
        {S::Merge, "Merging versions…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::history_progress_text(collab::ResolveConflict{uuid(9), c.strategy, uuid(2)}), c.text);
}

TEST(VersionChanges, ConflictSidesAreTheCurrentAndTheOtherVersion)
{
    auto e = conflicted("/w/doc.txt");
    const auto& conflict = e.history->conflicts.front();
    // Without availability, the newest listed version of the conflict is the current one.
    auto sides = app::conflict_sides(e, conflict);
    ASSERT_TRUE(sides);
    EXPECT_EQ(sides->current, uuid(3));
    EXPECT_EQ(sides->other, uuid(2));
    // The file's current version wins when the conflict names it.
    e.availability = collab::parse_availability([] {
        json a = availability();
        a["current_version"] = version_id(2);
        return a.dump();
    }());
    ASSERT_TRUE(e.availability);
    sides = app::conflict_sides(e, conflict);
    EXPECT_EQ(sides->current, uuid(2));
    EXPECT_EQ(sides->other, uuid(3));
}

TEST(VersionChanges, TheMergeReviewShowsThePreflightOfItsOwnConflict)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto path = shm.file("doc.txt", "x");
    auto entry = conflicted(path);
    app::VersionChanges history([] { });

    // The review opens at once with a checking summary; the verdict comes later through
    // take_merge_review.
    auto checking = history.open_merge_review(entry, entry.history->conflicts.front());
    EXPECT_EQ(checking.title, "Review Merge: doc.txt");
    EXPECT_EQ(checking.summary, "Checking whether both changes merge safely…");
    // The device is shown as the first 12 characters of the actor's device text, lowercased:
    // A1B2C3D4E5F60718 becomes a1b2c3d4e5f6.
    EXPECT_EQ(checking.details.front(), "Incoming change from device a1b2c3d4e5f6");
    auto verdict = wait_for([&] { return history.take_merge_review(); });
    ASSERT_TRUE(verdict);
    // No preflight attribute is on the file yet, so the verdict asks for a manual review and
    // offers no confirm.
    EXPECT_EQ(verdict->summary, "This merge needs a manual review");
    EXPECT_EQ(verdict->details, (std::vector<std::string>{"No merge check is available for this conflict", "This merge will not be applied automatically."}));
    EXPECT_FALSE(verdict->confirm);

    json preflight = {{"schema_version", 1}, {"conflict_id", k_conflict}, {"safe", true}, {"explanation", "Both edits touch different lines"},
                      {"diff_summary", "+2 −1"}};
    // The attribute name ends with the conflict id, so one file can hold a separate preflight for
    // each conflict.
    std::string name = "user.kavo.merge-preflight." + k_conflict;
    ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), preflight.dump().data(), preflight.dump().size(), 0), 0);
    history.open_merge_review(entry, entry.history->conflicts.front());
    verdict = wait_for([&] { return history.take_merge_review(); });
    EXPECT_EQ(verdict->summary, "Both changes merge safely");
    ASSERT_TRUE(verdict->confirm);
    EXPECT_EQ(verdict->confirm->label, "Apply safe merge");
    // The confirm carries the conflict's id, written here as uuid(0x99999999), paired with the
    // other side, version 2.
    EXPECT_EQ(verdict->confirm->ids, std::pair(uuid(0x99999999), uuid(2)));

    // An unsafe preflight shows its explanation as the first detail and still offers no confirm.
    preflight["safe"] = false;
    ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), preflight.dump().data(), preflight.dump().size(), 0), 0);
    history.open_merge_review(entry, entry.history->conflicts.front());
    verdict = wait_for([&] { return history.take_merge_review(); });
    EXPECT_EQ(verdict->details, (std::vector<std::string>{"Both edits touch different lines", "This merge will not be applied automatically."}));
    EXPECT_FALSE(verdict->confirm);
}

TEST(VersionChanges, AVerdictForAnotherReviewIsDropped)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto first = conflicted(shm.file("first.txt", "x"));
    auto second = conflicted(shm.file("second.txt", "y"));
    app::VersionChanges history([] { });
    history.open_merge_review(first, first.history->conflicts.front());
    // The user moved on to the review of another file before the first verdict came.
    history.open_merge_review(second, second.history->conflicts.front());
    auto verdict = wait_for([&] { return history.take_merge_review(); });
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->title, "Review Merge: second.txt");
    // The 50 ms wait gives the first review's verdict time to arrive, showing it was dropped
    // rather than queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(history.take_merge_review());

    // Closed before its verdict: the verdict is dropped.
    history.open_merge_review(first, first.history->conflicts.front());
    // Forgetting the open review drops its verdict even though the check was already under way.
    history.forget_merge_review();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(history.take_merge_review());
}
