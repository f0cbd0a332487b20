#include "model/directory_entry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using files::model::EntryPath;
using files::model::MimeType;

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
