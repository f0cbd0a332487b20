#include "collab/history_control.hpp"
#include "model/projection_parsers.hpp"
#include "collab_fixtures.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/xattr.h>

using namespace files::collab;
using namespace collab_fixtures;

namespace {

Uuid uuid(int n) { return *kavo_collab::parse_uuid(version_id(n)); }

// The control attribute's value, or the errno of reading it.
std::string control_value(const std::filesystem::path& path)
{
    char buffer[2048];
    ssize_t n = ::getxattr(path.c_str(), "user.kavo.history-control", buffer, sizeof buffer);
    return n < 0 ? "errno " + std::to_string(errno) : std::string(buffer, size_t(n));
}

}

TEST(HistoryControl, RequestsKeepTheirMemberOrder)
{
    struct Case {
        HistoryControlRequest request;
        std::string text;
    } const cases[] = {
        {ResolveConflict{uuid(9), ConflictStrategy::KeepCurrent, uuid(2)},
         R"({"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")" + version_id(9)
             + R"(","strategy":"KeepCurrent","version_id":")" + version_id(2) + R"("}})"},
        {ResolveConflict{uuid(9), ConflictStrategy::UseOther, uuid(3)}, R"({"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")"
                                                                              + version_id(9) + R"(","strategy":"UseOther","version_id":")"
                                                                              + version_id(3) + R"("}})"},
        {ResolveConflict{uuid(9), ConflictStrategy::Merge, uuid(3)}, R"({"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")"
                                                                           + version_id(9) + R"(","strategy":"Merge","version_id":")"
                                                                           + version_id(3) + R"("}})"},
        {RestoreVersion{uuid(1)}, R"({"schema_version":1,"operation":{"operation":"restore","version_id":")" + version_id(1) + R"("}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode_history_control(c.request), c.text);
}

TEST(HistoryControl, ARequestOverItsBoundIsNeverWritten)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto file = shm.file("a.txt", "x");
    ResolveConflict resolve{uuid(9), ConflictStrategy::KeepCurrent, uuid(2)};

    auto refused = write_history_control_text(file, std::string(1025, ' '), resolve);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Conflict request exceeds its wire bound");
    EXPECT_EQ(control_value(file), "errno " + std::to_string(ENODATA));
    auto restore_refused = write_history_control_text(file, std::string(1025, ' '), RestoreVersion{uuid(1)});
    EXPECT_EQ(restore_refused.error(), "History request exceeds its wire bound");

    ASSERT_TRUE(write_history_control_text(file, std::string(1024, ' '), resolve));
    EXPECT_EQ(control_value(file).size(), 1024u);
    ASSERT_TRUE(write_history_control(file, RestoreVersion{uuid(1)}));
    EXPECT_EQ(control_value(file), encode_history_control(RestoreVersion{uuid(1)}));
}

TEST(HistoryControl, AFailedWriteSaysWhyInTheTextOfItsRequest)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto missing = shm.path("gone.txt");
    auto resolve = write_history_control(missing, ResolveConflict{uuid(9), ConflictStrategy::UseOther, uuid(2)});
    EXPECT_EQ(resolve.error(), "Could not resolve that conflict: No such file or directory");
    auto restore = write_history_control(missing, RestoreVersion{uuid(1)});
    EXPECT_EQ(restore.error(), "Could not restore that version: No such file or directory");
}

TEST(HistoryControl, ThePreviousVersionIsTheNewestRestorableOne)
{
    auto with = [](json h, auto change) {
        change(h);
        return *parse_history(h.dump());
    };
    struct Case {
        const char* name;
        HistoryProjection history;
        std::optional<int> expected;
    } const cases[] = {
        {"a row of three", with(history(3), [](json&) { }), 2},
        {"one version only", with(history(1), [](json&) { }), std::nullopt},
        {"two heads", with(history(3), [](json& h) { h["heads"] = {version_id(2), version_id(3)}; }), 1},
        {"no content before the head", with(history(3), [](json& h) { h["versions"][1].erase("content_hash"); }), 1},
        {"nothing but heads and empty versions",
         with(history(2), [](json& h) { h["versions"][0]["content_hash"] = nullptr; }), std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = restorable_version(c.history);
        EXPECT_EQ(found, c.expected ? std::optional(uuid(*c.expected)) : std::nullopt) << c.name;
    }
}

TEST(HistoryControl, ActionTextsFollowTheProvenance)
{
    struct Case {
        ProvenanceKind kind;
        const char* text;
    } const cases[] = {
        {ProvenanceKind::Create, "Created"},   {ProvenanceKind::Edit, "Edited"},   {ProvenanceKind::Rename, "Renamed"},
        {ProvenanceKind::Move, "Moved"},       {ProvenanceKind::Delete, "Deleted"}, {ProvenanceKind::ConflictResolution, "Conflict resolved"},
        {ProvenanceKind::Restore, "Restored"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(history_action_text({c.kind, std::nullopt}), c.text);
    EXPECT_EQ(history_action_text({ProvenanceKind(42), std::nullopt}), "Changed");
}

TEST(HistoryControl, AVersionArgumentNamesOneVersion)
{
    EXPECT_EQ(history_version_argument("files-history-version:" + version_id(7)), uuid(7));
    for (std::string bad : std::vector<std::string>{"files-history-version:", "files-history-version:not-a-uuid", "files-history-version: " + version_id(7),
                            "files-history-version:{" + version_id(7) + "}", version_id(7)})
        EXPECT_EQ(history_version_argument(bad), std::nullopt) << bad;
}
