/*
 * Tests how the explorer window moves items to Trash and undoes that move, empties and deletes
 * inside Trash, refuses other changes there, reports bad Trash records, and shows Trash in menus,
 * the path bar and columns. WindowTrash points XDG_DATA_HOME at a temporary folder before creating
 * the window, so each test gets a Trash of its own, and opens the window on a tree holding a.txt,
 * b.txt and c.txt. Commands go through commands().execute, and window_jobs().wait() follows each
 * so the job has finished and the status holds its result.
 */
#include "window/explorer_window.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace files;
using kavo_testing::TempTree;

namespace {

// A window over a folder, with its own data folder (and so its own Trash).
class WindowTrash : public ::testing::Test {
protected:
    WindowTrash()
    {
        // Set before create so the window's Trash lives under data; the 1 overwrites any value
        // already in the environment.
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        tree.file("a.txt", "a");
        tree.file("b.txt", "b");
        tree.file("c.txt", "c");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    }
    // Unset in the destructor so later tests in this process don't use this fixture's folder.
    ~WindowTrash() override { unsetenv("XDG_DATA_HOME"); }
    // Maps names to their indices in the active pane's listing, in the order the names are given;
    // a name not listed adds nothing, so a command on it acts on fewer items.
    std::vector<size_t> indices(std::initializer_list<const char*> names)
    {
        std::vector<size_t> out;
        for (const char* n : names)
            for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
                if (explorer->pane().folder().entries()[i].name == n)
                    out.push_back(i);
        return out;
    }
    void trash(std::initializer_list<const char*> names)
    {
        // Trash by indices, then wait for the job so the status and listing reflect it.
        explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Trash, indices(names)});
        explorer->window_jobs().wait();
    }
    std::string status() { return explorer->status().message().value_or(""); }

    TempTree data;
    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

TEST_F(WindowTrash, UndoRestoresExactlyWhatWasTrashedOnce)
{
    trash({"a.txt", "b.txt"});
    EXPECT_EQ(status(), "Moved 2 items to Trash");
    EXPECT_FALSE(std::filesystem::exists(tree.path("a.txt")));
    explorer->commands().execute(app::cmd::UndoTrash{});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Restored 2 items");
    EXPECT_TRUE(std::filesystem::exists(tree.path("a.txt")));
    EXPECT_TRUE(std::filesystem::exists(tree.path("b.txt")));
    // A second undo has nothing left to restore and reports that Trash changed.
    explorer->commands().execute(app::cmd::UndoTrash{});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Undo is no longer available because Trash changed");
}

TEST_F(WindowTrash, UndoIsRefusedOnceTheTrashChanged)
{
    trash({"a.txt"});
    // The Empty Trash below is asked for from inside the Trash folder.
    explorer->navigator().navigate(*app::TrashController::folder());
    explorer->commands().execute(app::cmd::EmptyTrash{});
    explorer->window_jobs().wait();
    ASSERT_TRUE(explorer->menus().sheet()) << "emptying asks first";
    // confirm_sheet accepts the question, and the emptying runs as a job.
    explorer->menus().confirm_sheet();
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Emptied Trash (1)");
    explorer->commands().execute(app::cmd::UndoTrash{});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Undo is no longer available because Trash changed");
    // With Trash empty, EmptyTrash opens no sheet and only reports.
    explorer->commands().execute(app::cmd::EmptyTrash{});
    explorer->window_jobs().wait();
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_EQ(status(), "Trash is already empty");
}

TEST_F(WindowTrash, UndoIsUnavailableWhenTheHomeTrashDidNotGetEveryItem)
{
    // Items on another file system go to that mount's own Trash; the home Trash gains nothing,
    // the counts differ, and undo refuses rather than guess.
    std::filesystem::path mount_trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    // Remembered so cleanup removes the whole mount Trash only if this test made it.
    bool mount_trash_existed = std::filesystem::exists(mount_trash);
    std::string pattern = "/dev/shm/files-trash-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's path.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    std::filesystem::path shm(pattern);
    // Names of this run only, so the mount's shared Trash can be cleaned of exactly them.
    std::string tag = shm.filename().string();
    std::ofstream(shm / (tag + "-x.txt")) << "x";
    std::ofstream(shm / (tag + "-y.txt")) << "y";
    // The mount's own Trash, ready as the Trash library would make it, so the items surely go
    // there and not into the home Trash.
    for (const char* part : {"files", "info"})
        std::filesystem::create_directories(mount_trash / part);
    // Owner-only access, replacing any other permission bits.
    std::filesystem::permissions(mount_trash, std::filesystem::perms::owner_all);
    explorer->navigator().navigate(shm);
    // Indices 0 and 1 are the two files, the only entries of the shm folder.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Trash, {0, 1}});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Moved 2 items to Trash");
    // Undo is already unavailable right after the move, before any undo is tried.
    EXPECT_FALSE(explorer->files().trash().undo_available());
    explorer->commands().execute(app::cmd::UndoTrash{});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Undo is no longer available because Trash changed");
    // Cleanup ignores errors through ec; when the mount Trash existed before, only this run's
    // tagged files and their .trashinfo records are removed from it.
    std::error_code ec;
    std::filesystem::remove_all(shm, ec);
    if (!mount_trash_existed)
        std::filesystem::remove_all(mount_trash, ec);
    for (const char* suffix : {"-x.txt", "-y.txt"}) {
        std::filesystem::remove(mount_trash / "files" / (tag + suffix), ec);
        std::filesystem::remove(mount_trash / "info" / (tag + suffix + ".trashinfo"), ec);
    }
}

TEST_F(WindowTrash, DeletingInsideTheTrashAsksForPermanentDeletion)
{
    trash({"c.txt"});
    explorer->navigator().navigate(*app::TrashController::folder());
    ASSERT_EQ(explorer->pane().folder().entries().size(), 1u);
    // Trash on an entry inside the Trash does not move it again; it opens a confirmation instead.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Trash, {0}});
    explorer->window_jobs().wait();
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_TRUE(explorer->menus().sheet()->confirm);
    EXPECT_EQ(explorer->pane().folder().entries().size(), 1u) << "nothing goes before the confirmation";
    explorer->menus().confirm_sheet();
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Permanently deleted 1 item");
    EXPECT_TRUE(explorer->pane().folder().entries().empty());
}

TEST_F(WindowTrash, InsideTheTrashOnlyItsOwnOperationsChangeFiles)
{
    trash({"a.txt", "b.txt"});
    // Copy of c.txt fills the clipboard, so the Paste below would have something to paste.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Copy, indices({"c.txt"})});
    explorer->navigator().navigate(*app::TrashController::folder());
    ASSERT_EQ(explorer->pane().folder().entries().size(), 2u);
    // Sorted names in both files and info, so any added, removed or renamed item or record changes
    // the result.
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& root : {app::TrashController::folder()->parent_path() / "files", app::TrashController::folder()->parent_path() / "info"})
            for (const auto& e : std::filesystem::directory_iterator(root))
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto before = listing();
    // Each must set the refusal status and leave files and info unchanged; the rename with an
    // empty name stands for inline rename, whose field must not open.
    const std::pair<const char*, app::Command> refused[] = {
        {"rename", app::cmd::RenameEntry{0, "renamed.txt"}},
        {"inline rename", app::cmd::RenameEntry{0, {}}},
        {"new folder", app::cmd::NewFolder{"x"}},
        {"paste", app::cmd::Paste{}},
        {"cut", app::cmd::EntryAction{app::cmd::EntryOp::Cut, {0}}},
        {"compress", app::cmd::EntryAction{app::cmd::EntryOp::Compress, {0}}},
        {"extract", app::cmd::EntryAction{app::cmd::EntryOp::Extract, {0}}},
    };
    for (const auto& [what, command] : refused) {
        explorer->commands().execute(command);
        EXPECT_EQ(status(), "Items in the Trash can only be restored or deleted permanently") << what;
        EXPECT_EQ(listing(), before) << what;
        EXPECT_FALSE(explorer->files().rename_open()) << what;
    }
    // The first Trash entry dragged and dropped onto the tree folder, which must not move it.
    explorer->input().show_drag({explorer->pane().folder().entries()[0].path}, {0, 0});
    explorer->files().drop_onto(tree.path());
    explorer->window_jobs().wait();
    EXPECT_EQ(listing(), before) << "a drop out of the Trash would leave its record behind";

    // Restore is allowed to change Trash, and a.txt returns to the tree.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Restore, indices({"a.txt"})});
    explorer->window_jobs().wait();
    EXPECT_TRUE(std::filesystem::exists(tree.path("a.txt")));
}

// An entry of the Trash whose record is missing or malformed cannot be restored; the status says
// so with the entry and the reason, and the sheet of failures lists it.
TEST_F(WindowTrash, RestoringAnEntryWithABadRecordSaysWhy)
{
    auto trash_dir = data.path("Trash");
    struct Row {
        const char* label;
        std::string info;  // empty: no info file at all
        const char* reason;
    };
    const Row rows[] = {
        {"bad percent-encoding", "[Trash Info]\nPath=/tmp/x%zz\n", "has a Path that is not validly percent-encoded"},
        {"no Path", "[Trash Info]\nDeletionDate=2026-01-01T00:00:00\n", "has no Path"},
        {"relative Path", "[Trash Info]\nPath=x.txt\n", "has a relative Path"},
        {"two Path keys", "[Trash Info]\nPath=/tmp/x\nPath=/tmp/y\n", "has two Path keys"},
        {"10 MiB", "[Trash Info]\nPath=/tmp/x\n#" + std::string(10 << 20, 'x') + "\n", "is too large"},
        {"no info file", "", "is missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Rebuilt each round because the round ends by removing all of trash_dir.
        std::filesystem::create_directories(trash_dir / "files");
        std::filesystem::create_directories(trash_dir / "info");
        std::ofstream(trash_dir / "files" / "x.txt") << "x";
        if (!row.info.empty())
            std::ofstream(trash_dir / "info" / "x.txt.trashinfo") << row.info;
        // Navigating again lists this round's freshly written x.txt.
        explorer->navigator().navigate(trash_dir / "files");
        explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Restore, indices({"x.txt"})});
        explorer->window_jobs().wait();
        EXPECT_EQ(status(), "Restore failed: " + (trash_dir / "files" / "x.txt").string() + ": its record in the Trash " + row.reason);
        explorer->commands().execute(app::cmd::ShowFailures{});
        ASSERT_TRUE(explorer->menus().sheet());
        // The sheet lists only this round's single failure.
        EXPECT_EQ(explorer->menus().sheet()->details.size(), 1u);
        std::filesystem::remove_all(trash_dir);
    }
}

TEST_F(WindowTrash, EmptyTrashCountsTheTrashWhereverItIsAskedFor)
{
    // A fresh Trash is empty even though the shown folder holds three items, so no sheet opens.
    explorer->commands().execute(app::cmd::EmptyTrash{});
    EXPECT_FALSE(explorer->menus().sheet()) << "three items shown here, none in the Trash";
    EXPECT_EQ(status(), "Trash is already empty");

    trash({"a.txt", "b.txt"});
    explorer->commands().execute(app::cmd::EmptyTrash{});
    ASSERT_TRUE(explorer->menus().sheet()) << "the shown folder holds one item, the Trash two";
    // The summary counts the two trashed items, not the one item left in the shown folder.
    EXPECT_EQ(explorer->menus().sheet()->summary, "All 2 items will be removed from Trash.");
}

TEST_F(WindowTrash, AfterDeleteTheFocusIsOnTheNextItem)
{
    // Name of the focused entry, or "(none)" when nothing has focus.
    auto focused_name = [&] {
        auto focused = explorer->pane().folder().selection().focused();
        return focused ? explorer->pane().folder().entries()[*focused].name : std::string("(none)");
    };
    trash({"b.txt"});
    EXPECT_EQ(focused_name(), "c.txt") << "the item after the deleted one";
    trash({"c.txt"});
    EXPECT_EQ(focused_name(), "a.txt") << "none after it: the one before";
    // After both deletes a.txt, at index 0, is focused and the only selected entry.
    EXPECT_EQ(explorer->pane().folder().selection().selected(), std::vector<size_t>{0});
}

TEST_F(WindowTrash, ThePathBarNamesTheTrashNotItsFolder)
{
    trash({"a.txt"});
    explorer->navigator().navigate(*app::TrashController::folder());
    explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    const auto& trail = explorer->pane().path_bar().trail();
    ASSERT_EQ(trail.crumbs.size(), 1u);
    EXPECT_EQ(trail.crumbs[0].label, "Trash");
    EXPECT_EQ(trail.icon, kavo_ui::Icon::Trash);
}

TEST_F(WindowTrash, TheTrashPlaceOffersEmptyTrash)
{
    trash({"a.txt"});
    // The Trash place's menu holds exactly Open and Empty Trash; the ordinary folder's menu must
    // not hold Empty Trash.
    explorer->menus().open_place_menu(*app::TrashController::folder(), {10, 10});
    std::vector<std::string> labels;
    for (const auto& item : explorer->menus().menu().items())
        if (!item.separator)
            labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open", "Empty Trash"}));
    explorer->menus().open_place_menu(tree.path(), {10, 10});
    for (const auto& item : explorer->menus().menu().items())
        EXPECT_NE(item.label, "Empty Trash");
}

TEST_F(WindowTrash, ShiftDeleteDeletesForGoodAfterAskingAndKeepsTheTrashUndo)
{
    trash({"a.txt"});
    tree.folder("folder/inner");
    tree.file("folder/inner/deep.txt", "d");
    // Reload so the new folder shows in the listing before it is selected.
    explorer->navigator().reload();
    explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    // Selects b.txt and the folder; a.txt is already in Trash.
    explorer->pane().folder().selection().set_selected(indices({"b.txt", "folder"}));
    // Delete with the middle modifier flag set, which this test's name calls Shift+Delete.
    explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Delete, 0, {false, true, false}, false, {}});
    ASSERT_TRUE(explorer->menus().sheet()) << "nothing goes before the user confirms";
    EXPECT_EQ(explorer->menus().sheet()->title, "Permanently delete 2 items?");
    EXPECT_TRUE(std::filesystem::exists(tree.path("b.txt")));
    explorer->menus().confirm_sheet();
    explorer->window_jobs().wait();
    EXPECT_FALSE(std::filesystem::exists(tree.path("b.txt")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("folder")));
    // b.txt is gone from disk without a copy in Trash.
    EXPECT_FALSE(std::filesystem::exists(*app::TrashController::folder() / "b.txt")) << "not through the Trash";
    EXPECT_EQ(status(), "Permanently deleted 2 items");
    // Undo still restores a.txt, so a permanent delete leaves the earlier Trash undo in place.
    explorer->commands().execute(app::cmd::UndoTrash{});
    explorer->window_jobs().wait();
    EXPECT_TRUE(std::filesystem::exists(tree.path("a.txt"))) << "the earlier move to Trash can still be undone";
}

TEST_F(WindowTrash, ColumnsTellFolderCountsAndWhereTrashedItemsCameFrom)
{
    tree.file("sub/one.txt");
    tree.file("sub/two.txt");
    tree.file("sub/.hidden");
    explorer->navigator().navigate(tree.path());
    // Lays out wide, reads once, waits for column values, then clears and reads again; only the
    // second read is returned.
    auto list = [&] {
        explorer->layout(kavo_ui::Rect{0, 0, 1400, 700}, kavo_ui::dark_theme());
        std::vector<kavo_ui::AccessNode> nodes;
        explorer->pane().file_view().accessibility(nodes);
        explorer->wait_for_columns();
        nodes.clear();
        explorer->pane().file_view().accessibility(nodes);
        return nodes.at(0);
    };
    // Cells of the named row; a miss records a failure and returns no cells, so a following at(0)
    // throws and the test fails.
    auto row = [](const kavo_ui::AccessNode& shown, std::string_view name) {
        for (const auto& item : shown.children)
            if (item.name == name)
                return item.cells;
        ADD_FAILURE() << "no row " << name;
        return std::vector<std::string>{};
    };
    auto folder = list();
    EXPECT_EQ(folder.columns, (std::vector<std::string>{"Name", "Size", "Type", "Modified"}));
    // Cell 0 is the Size column, which for a folder holds its item count.
    EXPECT_EQ(row(folder, "sub").at(0), "2 items") << "hidden items are not counted while hidden";
    // Shows hidden items, and list() lays out again before reading.
    explorer->view_choices().set_show_hidden(true);
    EXPECT_EQ(row(list(), "sub").at(0), "3 items");

    trash({"a.txt"});
    explorer->navigator().navigate(*app::TrashController::folder());
    auto trashed = list();
    EXPECT_EQ(trashed.columns, (std::vector<std::string>{"Name", "Original Location", "Deleted", "Size"}));
    auto cells = row(trashed, "a.txt");
    // Three cells after Name: original location, deletion time and size.
    ASSERT_EQ(cells.size(), 3u);
    // The original location is the folder a.txt came from, the tree root.
    EXPECT_EQ(cells[0], tree.path().string());
    EXPECT_NE(cells[1], "—") << "the deletion time of the info file";
    // One byte, with a no-break space between number and unit.
    EXPECT_EQ(cells[2], "1\u00a0B");
}
