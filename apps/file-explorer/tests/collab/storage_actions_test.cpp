#include "model/projection_parsers.hpp"
#include "collab/storage_actions.hpp"
#include "collab_fixtures.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace files;
using namespace files::collab;
using namespace collab_fixtures;

namespace {

json resident() { return {{"state", "resident"}, {"bytes", 5}}; }
json partial() { return {{"state", "partial"}, {"resident_bytes", 2}}; }
json online() { return {{"state", "not_resident"}}; }

model::DirectoryEntry entry(std::optional<json> availability_value, bool folder = false)
{
    model::DirectoryEntry e;
    e.name = "item";
    e.path = "/nowhere/item";
    e.is_folder = folder;
    if (availability_value)
        e.availability = parse_availability(availability_value->dump());
    return e;
}

json with_transfer(json a, const char* phase)
{
    a["transfer"] = transfer(phase);
    return a;
}

}

TEST(StorageActions, EachActionTakesOnlyTheEntriesItCanChange)
{
    using A = StorageAction;
    struct Case {
        const char* name;
        model::DirectoryEntry entry;
        bool keep, automatic, free, retry;
    } const cases[] = {
        {"no availability", entry(std::nullopt), false, false, false, false},
        {"automatic, resident", entry(availability(resident())), true, false, true, false},
        {"automatic, partly", entry(availability(partial())), true, false, true, true},
        {"automatic, online only", entry(availability(online())), true, false, false, true},
        {"automatic folder", entry(availability(resident()), true), true, false, false, false},
        {"pinned here", entry(availability(resident(), "pinned")), false, true, false, false},
        {"pinned by a parent", entry(availability(online(), "pinned", true)), false, false, false, true},
        {"downloading", entry(with_transfer(availability(partial()), "downloading")), true, false, false, false},
        {"idle transfer, online only", entry(with_transfer(availability(online()), "idle")), true, false, false, true},
        {"idle transfer, resident", entry(with_transfer(availability(resident()), "idle")), true, false, true, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.name == std::string("no availability") || c.entry.availability) << c.name;
        EXPECT_EQ(is_candidate(A::KeepOffline, c.entry), c.keep) << c.name;
        EXPECT_EQ(is_candidate(A::UseAutomaticStorage, c.entry), c.automatic) << c.name;
        EXPECT_EQ(is_candidate(A::FreeLocalSpace, c.entry), c.free) << c.name;
        EXPECT_EQ(is_candidate(A::RetryDownload, c.entry), c.retry) << c.name;
    }
}

TEST(StorageActions, WritesTheExactRequestAndListsEveryRefusalInOrder)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto kept = shm.file("b.txt");
    std::vector<std::filesystem::path> paths{shm.path("a.txt"), kept, shm.path("c.txt")};
    auto result = perform_storage_action(StorageAction::KeepOffline, paths);

    char value[16] = {};
    ASSERT_EQ(::getxattr(kept.c_str(), "user.kavo.pin", value, sizeof value), 6);
    EXPECT_STREQ(value, "pinned");
    EXPECT_EQ(result.candidates, 3u);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(storage_result_message(result), "Offline policy failed: " + shm.path("a.txt").string() + ": No such file or directory; "
                                                  + shm.path("c.txt").string() + ": No such file or directory");

    auto retried = perform_storage_action(StorageAction::RetryDownload, {kept});
    EXPECT_TRUE(retried.failures.empty());
    EXPECT_EQ(storage_result_message(retried), "Retrying 1 transfer");
}

TEST(StorageActions, NoCandidateSaysWhyForEachAction)
{
    EXPECT_EQ(no_candidate_message(StorageAction::KeepOffline), "No selected item needs an offline pin");
    EXPECT_EQ(no_candidate_message(StorageAction::UseAutomaticStorage), "No direct offline pin can be changed here");
    EXPECT_EQ(no_candidate_message(StorageAction::FreeLocalSpace), "No selected item can release local space");
    EXPECT_EQ(no_candidate_message(StorageAction::RetryDownload), "No selected transfer can be retried");
}
