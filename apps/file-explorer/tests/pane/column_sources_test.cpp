#include "pane/column_sources.hpp"
#include "pane/folder_counts.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"
#include "support/zone_scope.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

using namespace files;
using kavo_testing::TempTree;

TEST(DeletionDate, OnlyTheFixedLocalFormIsADate)
{
    test_support::ZoneScope zone("Europe/Berlin");
    struct Case {
        const char* text;
        std::optional<int64_t> unix_seconds;
        int32_t offset = 0;
    } cases[] = {
        {"2024-03-05T14:07:00", 1709644020, 3600},
        {"2024-07-01T00:00:00", 1719784800, 7200},  // summer time
        {"2024-02-29T12:00:00", 1709204400, 3600},
        {"2023-02-29T12:00:00", std::nullopt},      // no such day
        {"2024-13-01T00:00:00", std::nullopt},
        {"2024-03-05 14:07:00", std::nullopt},
        {"2024-03-05T14:07:00Z", std::nullopt},
        {"2024-03-05T14:07", std::nullopt},
        {"+024-03-05T14:07:00", std::nullopt},
        {"2024-03-05T24:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = app::parse_deletion_date(c.text);
        ASSERT_EQ(parsed.has_value(), c.unix_seconds.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->unix_seconds, *c.unix_seconds);
            EXPECT_EQ(parsed->utc_offset_seconds, c.offset);
        }
    }
}

TEST(FolderCounts, CountsOffTheCallersThreadAndAgainOnceOutdated)
{
    TempTree tree;
    tree.file("docs/a.txt");
    tree.file("docs/b.txt");
    tree.file("docs/.hidden");
    tree.folder("docs/inner");
    tree.folder("empty");
    std::atomic<int> counted{0};
    app::FolderCounts counts([&] { ++counted; });

    EXPECT_EQ(counts.count(tree.path("docs")), std::nullopt) << "never waits for the count";
    counts.count(tree.path("empty"));
    counts.count(tree.path("missing"));
    counts.wait_idle();
    EXPECT_GE(counted.load(), 3);
    EXPECT_EQ(counts.count(tree.path("docs")), 3u);
    EXPECT_EQ(counts.count(tree.path("empty")), 0u);
    EXPECT_EQ(counts.count(tree.path("missing")), std::nullopt);

    // A count once made is shown until the new one is in.
    tree.file("docs/c.txt");
    EXPECT_EQ(counts.count(tree.path("docs")), 3u) << "not outdated yet";
    counts.outdate();
    EXPECT_EQ(counts.count(tree.path("docs")), 3u);
    counts.wait_idle();
    EXPECT_EQ(counts.count(tree.path("docs")), 4u);

    counts.reset(true);
    EXPECT_EQ(counts.count(tree.path("docs")), std::nullopt);
    counts.wait_idle();
    EXPECT_EQ(counts.count(tree.path("docs")), 5u) << "with the hidden item";
}

TEST(FolderCounts, AnUnreadableFolderHasNoCount)
{
    TempTree tree;
    tree.open_to_everyone();
    tree.file("open/a.txt");
    tree.file("closed/a.txt");
    ::chmod(tree.path("open").c_str(), 0755);
    ::chmod(tree.path("closed").c_str(), 0);
    auto describe = [](std::optional<uint64_t> n) { return n ? std::to_string(*n) : std::string("none"); };
    auto outcome = kavo_testing::run_unprivileged_text([&] {
        return describe(app::count_folder_items(tree.path("open"), false)) + " "
            + describe(app::count_folder_items(tree.path("closed"), false));
    });
    ::chmod(tree.path("closed").c_str(), 0755);
    ASSERT_TRUE(outcome.has_value()) << "the unprivileged child did not run";
    // The readable sibling shows that the child reaches the tree, so the failure is the folder's.
    EXPECT_EQ(*outcome, "1 none");
}
