#include "support/trash_fixture.hpp"

namespace {

using namespace kavo_trash;
using namespace kavo_trash::test_support;

class TrashRestore : public TrashFixture { };

// A taken original path fails only that item; the others come back, missing parent folders
// included, and the failed one stays in the trash as it was.
TEST_F(TrashRestore, NeverReplacesWhatAppearedAtTheOriginalPath)
{
    auto taken = tree.file("docs/taken.txt", "old");
    auto free = tree.file("docs/free.txt", "free");
    auto deep = tree.file("gone/sub/deep.txt", "deep");
    ASSERT_TRUE(trash_paths({taken, free, deep}).has_value());
    std::filesystem::remove_all(tree.path("gone"));
    tree.file("docs/taken.txt", "new");

    auto items = listed_here();
    ASSERT_EQ(items.size(), 3u);
    auto restored = restore(items);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().text, taken.native() + ": another item already has this name");

    EXPECT_EQ(read_file(taken), "new");
    EXPECT_EQ(read_file(free), "free");
    EXPECT_EQ(read_file(deep), "deep");
    auto left = listed_here();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].original_path, taken);
    EXPECT_EQ(read_file(left[0].files_path), "old");
}

// With names to fall back on, an item whose original path is taken goes back into the same
// folder under the first free one, beside what took its name; the item is no longer listed and
// nothing that was there changes. Names that are no single component fail the item, and running
// out of names is the same refusal as without them.
TEST_F(TrashRestore, ATakenNameFallsBackToTheNamesGiven)
{
    const RestoreName numbered = [](const TrashedItem& item, unsigned attempt) -> std::optional<std::string> {
        if (attempt > 3)
            return std::nullopt;
        std::string name = item.original_path.filename().native();
        return attempt == 1 ? name : name + " (" + std::to_string(attempt) + ")";
    };
    struct Row {
        const char* label;
        std::vector<std::string> taken;
        RestoreName name_for;
        std::string restored_as;  // empty: the item stays in the trash
        std::string error;
    } rows[] = {
        {"free", {}, numbered, "a.txt", ""},
        {"taken", {"a.txt"}, numbered, "a.txt (2)", ""},
        {"taken twice", {"a.txt", "a.txt (2)"}, numbered, "a.txt (3)", ""},
        {"every name taken", {"a.txt", "a.txt (2)", "a.txt (3)"}, numbered, "", "another item already has this name"},
        {"a name with a slash", {"a.txt"}, [](const TrashedItem&, unsigned) { return std::optional<std::string>("../a.txt"); }, "",
         "“../a.txt” is no name for an item"},
        {"a dot", {"a.txt"}, [](const TrashedItem&, unsigned attempt) { return std::optional<std::string>(attempt == 1 ? "a.txt" : ".."); },
         "", "“..” is no name for an item"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto original = tree.file("docs/a.txt", "trashed");
        ASSERT_TRUE(trash_paths({original}).has_value());
        for (const std::string& name : row.taken)
            tree.file("docs/" + name, "there: " + name);
        auto item = listed_from(original);
        ASSERT_TRUE(item.has_value());

        std::vector<std::string> failures;
        auto restored = restore({*item}, row.name_for, &failures);
        if (row.restored_as.empty()) {
            ASSERT_FALSE(restored.has_value());
            EXPECT_EQ(failures, std::vector<std::string> {original.native() + ": " + row.error});
            EXPECT_EQ(read_file(item->files_path), "trashed");
            EXPECT_TRUE(listed_from(original).has_value());
        } else {
            ASSERT_EQ(restored.value_or(0), 1u) << restored.error().text;
            EXPECT_EQ(read_file(tree.path("docs") / row.restored_as), "trashed");
            EXPECT_FALSE(listed_from(original).has_value());
            EXPECT_EQ(names_in(trash_files()), std::vector<std::string> {});
            EXPECT_EQ(names_in(trash() / "info"), std::vector<std::string> {});
        }
        for (const std::string& name : row.taken)
            EXPECT_EQ(read_file(tree.path("docs") / name), "there: " + name);
        std::filesystem::remove_all(tree.path("docs"));
        std::filesystem::remove_all(trash());
    }
}

// Restore and purge act only on what is still the listed item of a trash: a stale or made-up
// item is refused with its path, and nothing outside a trash is ever moved or deleted.
TEST_F(TrashRestore, RestoreAndPurgeActOnlyOnListedItems)
{
    auto original = tree.file("docs/a.txt", "a");
    ASSERT_TRUE(trash_paths({original}).has_value());
    auto item = listed_from(original);
    ASSERT_TRUE(item.has_value());
    auto victim = tree.file("victim/keep.txt", "keep");

    auto outside = *item;
    outside.files_path = victim;
    auto not_a_trash = *item;
    not_a_trash.trash_root = tree.path("victim");
    not_a_trash.files_path = tree.path("victim/files/keep.txt");
    auto other_origin = *item;
    other_origin.original_path = tree.path("docs/b.txt");
    struct Case {
        const char* label;
        TrashedItem item;
        const char* reason;
    };
    const Case cases[] = {
        {"files path outside the trash", outside, "not an item of a Trash"},
        {"root that is no trash", not_a_trash, "not an item of a Trash"},
        {"info records another origin", other_origin, "no longer in the Trash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto outcome : {restore({c.item}), purge({c.item})}) {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_NE(outcome.error().text.find(c.reason), std::string::npos) << outcome.error();
        }
        EXPECT_EQ(read_file(victim), "keep");
        EXPECT_EQ(read_file(item->files_path), "a");
    }

    ASSERT_EQ(restore({*item}).value_or(0), 1u);
    auto again = purge({*item});
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text, item->files_path.native() + ": it is no longer in the Trash");
    EXPECT_EQ(read_file(original), "a");
}

}
