#include "window/trash_controller.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using files::app::TrashController;
using kavo_testing::TempTree;

std::string content_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return in ? content.str() : "(missing)";
}

// Items in a folder of their own, and a data folder (and so a Trash) of this test's own.
class TrashControllerTest : public ::testing::Test {
protected:
    std::filesystem::path trashed(const std::string& name) const { return *TrashController::folder() / name; }

    TempTree data;
    TempTree tree;
    kavo_testing::EnvScope data_home {"XDG_DATA_HOME", data.path().native()};
};

// Restoring an item whose name was taken since puts it back beside what took it, under the
// first free numbered name; nothing there is replaced.
TEST_F(TrashControllerTest, RestoreOntoATakenNameGoesBesideItNumbered)
{
    struct Row {
        const char* label;
        std::string name;
        bool folder;
        std::vector<std::string> taken;
        std::string restored_as;
    } rows[] = {
        {"a free name", "notes.txt", false, {}, "notes.txt"},
        {"a taken name", "notes.txt", false, {"notes.txt"}, "notes 2.txt"},
        {"the numbered name taken too", "notes.txt", false, {"notes.txt", "notes 2.txt"}, "notes 3.txt"},
        {"a name without extension", ".profile", false, {".profile"}, ".profile 2"},
        {"a folder", "photos", true, {"photos"}, "photos 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto item = row.folder ? tree.file(row.name + "/inside.txt", "trashed").parent_path() : tree.file(row.name, "trashed");
        auto moved = TrashController::move_to_trash({item});
        ASSERT_EQ(moved.moved, 1u);
        for (const std::string& name : row.taken)
            tree.file(name, "there");

        auto outcome = TrashController::restore({trashed(row.name)});
        EXPECT_FALSE(outcome.failed) << outcome.status.value_or("");
        EXPECT_EQ(outcome.status.value_or(""), "Restored 1 item");
        auto restored = tree.path(row.restored_as);
        EXPECT_EQ(content_of(row.folder ? restored / "inside.txt" : restored), "trashed");
        for (const std::string& name : row.taken)
            EXPECT_EQ(content_of(tree.path(name)), "there");
        EXPECT_TRUE(std::filesystem::is_empty(*TrashController::folder()));
        std::filesystem::remove_all(tree.path());
        std::filesystem::create_directory(tree.path());
    }
}

// Undo of a move to Trash puts each item exactly where it was or not at all: a taken name fails
// and keeps the undo, which works once the name is free again.
TEST_F(TrashControllerTest, UndoPutsItemsBackOnlyUnderTheirOwnNames)
{
    auto a = tree.file("a.txt", "a");
    auto b = tree.file("b.txt", "b");
    TrashController controller;
    controller.moved(TrashController::move_to_trash({a, b}));
    ASSERT_TRUE(controller.undo_available());
    tree.file("a.txt", "new a");

    auto refused = controller.undo();
    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_EQ(refused.failures.front(), a.native() + ": another item already has this name");
    EXPECT_NE(refused.status.value_or("").find("another item already has this name"), std::string::npos) << refused.status.value_or("");
    EXPECT_EQ(content_of(a), "new a");
    EXPECT_FALSE(std::filesystem::exists(tree.path("a 2.txt")));
    EXPECT_EQ(content_of(b), "b") << "the item whose name was free came back";

    ASSERT_TRUE(std::filesystem::remove(a));
    EXPECT_FALSE(controller.undo().failed);
    EXPECT_EQ(content_of(a), "a");
    EXPECT_FALSE(controller.undo_available());
    EXPECT_TRUE(std::filesystem::is_empty(*TrashController::folder()));
}

}
