#include "model/directory_entry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using files::model::EntryPath;
using files::model::LocalDateTime;
using files::model::MimeType;

TEST(LocalDateTime, CivilDateIsProlepticGregorianAlsoBeforeTheEpoch)
{
    struct Row {
        const char* name;
        int64_t seconds;
        int32_t offset;
        int64_t year;
        unsigned month, day, seconds_of_day;
    };
    const Row rows[] = {
        {"epoch", 0, 0, 1970, 1, 1, 0},
        {"one second before the epoch", -1, 0, 1969, 12, 31, 86399},
        {"an offset carries into the next day", 86399, 1, 1970, 1, 2, 0},
        {"a negative offset goes back a day", 0, -3600, 1969, 12, 31, 82800},
        {"leap day of a 400-year century", 951782400, 0, 2000, 2, 29, 0},
        {"1900 has no leap day", -2203891200, 0, 1900, 3, 1, 0},
        {"first day of year 1", -62135596800, 0, 1, 1, 1, 0},
        {"year 0 is a leap year", -62162121600, 0, 0, 2, 29, 0},
        {"year -1", -62198755200, 43200, -1, 1, 1, 43200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto civil = LocalDateTime {row.seconds, 0, row.offset}.local();
        EXPECT_EQ(civil.year, row.year);
        EXPECT_EQ(civil.month, row.month);
        EXPECT_EQ(civil.day, row.day);
        EXPECT_EQ(civil.seconds_of_day, row.seconds_of_day);
    }
}

TEST(LocalDateTime, ExtremeInstantsAndOffsetsStayInRange)
{
    // Any overflow on the way would stop the run under UBSan.
    for (int64_t seconds : {std::numeric_limits<int64_t>::min(), int64_t(-1), std::numeric_limits<int64_t>::max()}) {
        for (int32_t offset : {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()}) {
            auto civil = LocalDateTime {seconds, 0, offset}.local();
            EXPECT_GE(civil.month, 1u);
            EXPECT_LE(civil.month, 12u);
            EXPECT_GE(civil.day, 1u);
            EXPECT_LE(civil.day, 31u);
            EXPECT_LT(civil.seconds_of_day, 86400u);
        }
    }
}

// Paths written one after another into shared blocks: each must read back whole and
// NUL-terminated, across block boundaries and for a path larger than a block, also once the
// writer is gone, whatever order the paths and their copies are destroyed in.
TEST(EntryPath, WrittenPathsReadBackWholeAndOutliveTheirWriter)
{
    struct Case {
        std::string folder;
        bool separator;
        std::string name;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 6000; ++i)
        cases.push_back({"/tmp/some folder", true, "name " + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x')});
    cases.push_back({"/", false, std::string(100'000, 'n')});  // larger than a block
    size_t empty = cases.size();
    cases.push_back({"", false, ""});
    cases.push_back({"/", false, "after the large one"});

    std::vector<EntryPath> paths;
    std::optional<EntryPath> destroyed_early;
    {
        EntryPath::Writer writer;
        for (const Case& c : cases)
            paths.push_back(writer.join(c.folder, c.separator, c.name));
        // Dropped while its writer still writes into the same block.
        destroyed_early = writer.join("/x", true, "gone");
        destroyed_early.reset();
        paths.push_back(writer.join("/x", true, "last"));
    }
    cases.push_back({"/x", true, "last"});

    std::vector<EntryPath> copies(paths.begin(), paths.end());
    for (size_t i = 0; i < paths.size(); i += 2)
        paths[i] = EntryPath();
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string expected = cases[i].folder + (cases[i].separator ? "/" : "") + cases[i].name;
        ASSERT_EQ(copies[i].native(), expected) << i;
        ASSERT_EQ(copies[i].c_str()[expected.size()], '\0') << i;
        ASSERT_EQ(copies[i], EntryPath(expected)) << i;
        if (i % 2 == 1) {
            ASSERT_EQ(paths[i], copies[i]) << i;
        }
    }
    EXPECT_TRUE(copies[empty].empty());
    EXPECT_STREQ(EntryPath().c_str(), "");
    EXPECT_LT(EntryPath("/a/b"), EntryPath("/a/c"));
    EXPECT_EQ(EntryPath("/a/b.txt").filename(), "b.txt");
}

// Equal types share one text, so that entries copy a pointer; past the table's limit each type
// keeps a copy of its own, which must behave the same.
TEST(MimeType, EqualTypesShareTheirTextAndTypesBeyondTheTableBehaveTheSame)
{
    MimeType plain("text/plain");
    MimeType again(std::string("text/plain"));
    EXPECT_EQ(&plain.str(), &again.str());
    EXPECT_EQ(plain, again);
    EXPECT_EQ(plain, "text/plain");
    EXPECT_NE(plain, MimeType("text/html"));
    EXPECT_TRUE(MimeType().empty());
    EXPECT_EQ(MimeType(""), MimeType());
    EXPECT_EQ(MimeType().str(), "");

    std::vector<MimeType> many;
    for (int i = 0; i < 20'000; ++i)
        many.emplace_back("application/x-type-" + std::to_string(i));
    for (int i = 0; i < 20'000; ++i) {
        std::string expected = "application/x-type-" + std::to_string(i);
        MimeType copy = many[static_cast<size_t>(i)];
        MimeType assigned;
        assigned = copy;
        MimeType moved = std::move(copy);
        ASSERT_EQ(moved, expected);
        ASSERT_EQ(assigned, many[static_cast<size_t>(i)]);
        ASSERT_EQ(assigned.compare(expected), 0);
    }
    many.clear();
    EXPECT_EQ(MimeType("text/plain"), plain) << "types kept before the table filled are still shared";
    EXPECT_EQ(&MimeType("text/plain").str(), &plain.str());
}

}
