/*
 * Tests a file's version history through extended attributes on a running platform daemon. The
 * fixture seeds one file whose current and other versions both descend from a first draft, with an
 * open conflict between them and a checked merge. Each test writes history requests as attributes
 * and checks the errno returned, the file's content and the history projections read back. The
 * checked-restore test also scripts restore errors through the daemon's control requests.
 */
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::expected<std::string, int> xattr(const fs::path& path, const std::string& name)
{
    // A value over 64 KiB makes getxattr fail with ERANGE, which comes back as the error.
    std::string value(65536, '\0');
    ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::unexpected(errno);
    value.resize(size_t(n));
    return value;
}

json projection(const fs::path& path, const std::string& name)
{
    auto value = xattr(path, name);
    // A missing attribute gives null; text that is not JSON gives a discarded value instead of
    // throwing, so a check on it fails rather than ending the test.
    return value ? json::parse(*value, nullptr, false) : json();
}

int set_xattr(const fs::path& path, const std::string& name, const std::string& value)
{
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Fixed version and conflict ids, so requests and expectations can name them.
const std::string k_first = "00000000-0000-4000-8000-000000000001";
const std::string k_mine = "00000000-0000-4000-8000-000000000002";
const std::string k_theirs = "00000000-0000-4000-8000-000000000003";
const std::string k_conflict = "00000000-0000-4000-8000-0000000000c1";

// A resolve_conflict request for the fixture's one conflict, choosing `version` by `strategy`.
std::string resolve(const std::string& strategy, const std::string& version)
{
    return json{{"schema_version", 1},
                {"operation", {{"operation", "resolve_conflict"}, {"conflict_id", k_conflict}, {"strategy", strategy}, {"version_id", version}}}}
        .dump();
}

std::string restore(const std::string& version)
{
    return json{{"schema_version", 1}, {"operation", {{"operation", "restore"}, {"version_id", version}}}}.dump();
}

class HistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both later versions have the first draft as parent, so the history has two heads.
        json versions = {
            {{"id", k_first}, {"provenance", "Create"}, {"content", "first draft\n"}},
            {{"id", k_theirs}, {"parents", {k_first}}, {"person", "Bo"}, {"device", "Phone"}, {"content", "their text\n"}},
            // The current version is the one listed last.
            {{"id", k_mine}, {"parents", {k_first}}, {"content", "current text\n"}},
        };
        // The merge a "Merge" resolution writes; the other fields are published in the preflight
        // projection.
        json preflight = {{"safe", true}, {"explanation", "The edits touch different lines"}, {"diff_summary", "+1 −1"},
                          {"merged_content", "merged text\n"}};
        auto started = kavo_testing::PlatformDaemon::start(
            {{"records",
              {{{"path", "doc.txt"},
                {"content", "current text\n"},
                {"versions", versions},
                {"conflicts", {{{"id", k_conflict}, {"versions", {k_mine, k_theirs}}, {"preflight", preflight}}}}}}}});
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
        doc = daemon->at("doc.txt");
    }

    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
    fs::path doc;
};

}

TEST_F(HistoryTest, AResolutionIsANewVersionThatEndsTheConflict)
{
    // Before any request, both forks are heads.
    EXPECT_EQ(projection(doc, "user.kavo.history")["heads"], json({k_theirs, k_mine}));
    auto preflight = projection(doc, "user.kavo.merge-preflight." + k_conflict);
    EXPECT_EQ(preflight["safe"], true);
    EXPECT_EQ(preflight["conflict_id"], k_conflict);

    // A version outside the conflict, and words that are no request, are refused.
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", resolve("KeepCurrent", k_first)), EINVAL);
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", "keep"), EINVAL);
    // Using the other version replaces the file's content with that version's recorded text.
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", resolve("UseOther", k_theirs)), 0);
    EXPECT_EQ(read_file(doc), "their text\n");
    // Once resolved, a second resolution of the same conflict is refused with EALREADY.
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", resolve("KeepCurrent", k_mine)), EALREADY);

    auto history = projection(doc, "user.kavo.history");
    // The resolution is appended as a fourth version whose parents are both former heads, and it
    // becomes the only head.
    ASSERT_EQ(history["versions"].size(), 4u);
    const json& resolution = history["versions"][3];
    EXPECT_EQ(resolution["provenance"]["kind"], "ConflictResolution");
    EXPECT_EQ(resolution["actor"]["person"], "You");
    EXPECT_EQ(resolution["parents"], json({k_theirs, k_mine}));
    EXPECT_EQ(history["heads"], json({resolution["id"]}));
    EXPECT_EQ(history["conflicts"][0]["status"], "Resolved");
    EXPECT_EQ(history["conflicts"][0]["resolution"]["strategy"], "UseOther");
}

TEST_F(HistoryTest, AMergeWritesTheCheckedMerge)
{
    // A merge writes the preflight's merged_content, not either version's text.
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", resolve("Merge", k_theirs)), 0);
    EXPECT_EQ(read_file(doc), "merged text\n");
}

TEST_F(HistoryTest, ARestoreBringsBackTheRecordedContent)
{
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", restore(k_first)), 0);
    EXPECT_EQ(read_file(doc), "first draft\n");
    auto last = projection(doc, "user.kavo.history")["versions"].back();
    EXPECT_EQ(last["provenance"], json({{"kind", "Restore"}, {"version_id", k_first}}));
    // A restore continues the current version; the conflict stays open.
    EXPECT_EQ(last["parents"], json({k_mine}));
    EXPECT_EQ(projection(doc, "user.kavo.history")["conflicts"][0]["status"], "Open");
    // A version id the history does not hold is refused with ENOENT.
    EXPECT_EQ(set_xattr(doc, "user.kavo.history-control", restore("00000000-0000-4000-8000-000000000099")), ENOENT);

    // Each version's text is readable by its id; the page lists the newest version first and
    // counts the restore as the fourth.
    EXPECT_EQ(xattr(doc, "user.jux.history-content." + k_theirs), "their text\n");
    auto page = projection(doc, "user.jux.history-page");
    EXPECT_EQ(page["result"]["Ok"]["versions"][0]["id"], last["id"]);
    EXPECT_EQ(page["result"]["Ok"]["total_versions"], 4);
}

TEST_F(HistoryTest, TheCheckedRestoreHoldsEachIntentOnce)
{
    // The review read here is sent back with each checked request, tying the request to the
    // history state it was read from.
    auto review = projection(doc, "user.jux.history-review")["review"];
    ASSERT_TRUE(review.is_object());
    std::string intent = "00000000-0000-4000-8000-0000000000a1";
    std::string request = json{{"schema_version", 1}, {"intent_id", intent}, {"review", review},
                               {"operation", {{"operation", "restore"}, {"version_id", k_first}}}}
                              .dump();
    int fd = ::open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fsetxattr(fd, "user.jux.history-restore", request.data(), request.size(), 0), 0);
    // The same intent sent twice is carried out only once; the repeat fails with EALREADY.
    EXPECT_NE(::fsetxattr(fd, "user.jux.history-restore", request.data(), request.size(), 0), 0);
    EXPECT_EQ(errno, EALREADY);
    ::close(fd);
    auto result = projection(doc, "user.jux.history-result." + intent);
    EXPECT_EQ(result["outcome"]["outcome"], "applied");
    EXPECT_EQ(result["outcome"]["receipt"]["selected_version"], k_first);
    EXPECT_EQ(read_file(doc), "first draft\n");

    // The history moved on since the review was read: it must be reviewed again.
    std::string stale = json{{"schema_version", 1}, {"intent_id", "00000000-0000-4000-8000-0000000000a2"}, {"review", review},
                             {"operation", {{"operation", "restore"}, {"version_id", k_mine}}}}
                            .dump();
    // The first restore added a version, so this review is out of date and the request is refused
    // with EBUSY.
    EXPECT_EQ(set_xattr(doc, "user.jux.history-restore", stale), EBUSY);

    // Scripted answers come first, one per request.
    daemon->ctl_result({{"op", "script_history"}, {"path", "doc.txt"}, {"errors", {EOPNOTSUPP, EROFS, EAGAIN}}});
    EXPECT_EQ(set_xattr(doc, "user.jux.history-restore", stale), EOPNOTSUPP);
    EXPECT_EQ(set_xattr(doc, "user.jux.history-restore", stale), EROFS);
    // Pending writes arrive as the intent's outcome.
    EXPECT_EQ(set_xattr(doc, "user.jux.history-restore", stale), 0);
    EXPECT_EQ(projection(doc, "user.jux.history-result.00000000-0000-4000-8000-0000000000a2")["outcome"]["outcome"], "pending_writes");
    // Intent a2 now has an outcome, so sending it again gives EALREADY.
    EXPECT_EQ(set_xattr(doc, "user.jux.history-restore", stale), EALREADY);
}

