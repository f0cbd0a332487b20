/*
 * Tests the window's background file jobs: pastes that queue behind one another, renames held by a
 * running copy, closing or destroying the window mid-job, progress cards, undo and redo, drops
 * from other applications and moves of a cut. The fixture first points XDG_DATA_HOME at a
 * temporary folder and empties the system clipboard, then creates dest, a.txt and b.txt and opens
 * the window on them. Tests start a copy of a large file so the job is still running when they
 * act, then call window_jobs().wait() to let every job end before checking the disk and the status
 * line. Most actions go through navigator() and commands(), the same path the menus use.
 */
#include "window/explorer_window.hpp"
#include "archives/archive_create.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_ui/desktop.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace files;
using kavo_testing::TempTree;

namespace {

// Long enough that a copy of it is still running when the test acts on it: the widget takes a
// job's end only when it is pumped, so "running" here never depends on timing.
void write_big(const std::filesystem::path& path, int mebibytes)
{
    // Raw POSIX writes; an ASSERT inside this void helper only returns from it, so the test goes
    // on after a failure.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // One mebibyte of 'x' (1 << 20 = 1048576 bytes), written mebibytes times; 64 gives 67108864
    // bytes.
    std::string block(1 << 20, 'x');
    for (int i = 0; i < mebibytes; ++i)
        ASSERT_EQ(::write(fd, block.data(), block.size()), ssize_t(block.size()));
    ::close(fd);
}

// The environment and files are set up before the window is created, so the window starts with
// them.
class WindowJobs : public ::testing::Test {
protected:
    WindowJobs()
    {
        // Keeps whatever the window stores under the data home inside this test's own temporary
        // tree.
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        // Empties the system clipboard so files left by an earlier test are never pasted.
        kavo_ui::clipboard_set_files(false, {});
        tree.folder("dest");
        tree.file("a.txt", "a");
        tree.file("b.txt", "b");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    }
    ~WindowJobs() override { unsetenv("XDG_DATA_HOME"); }

    // On a missing name it records a failure and returns 0, so the caller acts on the first row
    // instead of stopping.
    size_t index(const std::string& name)
    {
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                return i;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    // Navigates to the root first so the indices refer to its listing, copies or cuts there, then
    // pastes into dest; the paste starts a job and returns before the job ends.
    void copy_into_dest(std::initializer_list<const char*> names, bool cut = false)
    {
        explorer->navigator().navigate(tree.path());
        std::vector<size_t> indices;
        for (const char* name : names)
            indices.push_back(index(name));
        explorer->commands().execute(app::cmd::EntryAction{cut ? app::cmd::EntryOp::Cut : app::cmd::EntryOp::Copy, indices});
        explorer->navigator().navigate(tree.path("dest"));
        explorer->commands().execute(app::cmd::Paste{});
    }
    std::string status() { return explorer->status().message().value_or(""); }
    bool exists(const std::string& rel) { return std::filesystem::exists(tree.path(rel)); }
    // Nothing half-written under a final name and no work area left in dest.
    void expect_dest_clean(uint64_t full_size)
    {
        for (const auto& entry : std::filesystem::directory_iterator(tree.path("dest"))) {
            EXPECT_FALSE(entry.path().filename().native().starts_with(".")) << entry.path();
            if (entry.path().filename() == "big.bin") {
                EXPECT_EQ(entry.file_size(), full_size) << "a copy under its final name is whole";
            }
        }
    }

    TempTree data;
    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

TEST_F(WindowJobs, PastesIntoOneFolderQueueAndACancelledOneTouchesNothing)
{
    write_big(tree.path("big.bin"), 64);
    explorer->navigator().reload();
    // The 64 MiB copy keeps the first job running while the second paste is made.
    copy_into_dest({"big.bin"});
    explorer->navigator().navigate(tree.path());
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Copy, {index("a.txt")}});
    explorer->navigator().navigate(tree.path("dest"));
    // The second paste goes through invoke, so its outcome is later reported as the last invoke
    // status.
    auto pasted = explorer->invoke(kavo_ui::ActionInvocation{"files.paste", std::nullopt, nullptr, nlohmann::ordered_json::object()});
    ASSERT_TRUE(pasted);
    auto jobs = explorer->window_jobs().manager().list();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].state, jobs::JobInfo::State::Running);
    EXPECT_EQ(jobs[1].state, jobs::JobInfo::State::Queued) << "a second copy onto the same disk waits for the first";
    EXPECT_EQ(jobs[1].title, "Copying 1 item to dest");
    EXPECT_TRUE(explorer->cancel_job(jobs[1].id));
    // An id no job has returns false.
    EXPECT_FALSE(explorer->cancel_job(999));
    explorer->window_jobs().wait();
    EXPECT_TRUE(explorer->window_jobs().manager().list().empty());
    EXPECT_TRUE(exists("dest/big.bin"));
    EXPECT_FALSE(exists("dest/a.txt")) << "the cancelled paste copied nothing";
    ASSERT_TRUE(explorer->last_invoke_status());
    // The invoker hears the cancelled paste's end: none of its one item copied.
    EXPECT_EQ(explorer->last_invoke_status()->text, "Copied 0 of 1 item; cancelled");
    // 64 << 20 is the full 67108864 bytes the source was written with.
    expect_dest_clean(uint64_t(64) << 20);
}

TEST_F(WindowJobs, ARenameWaitsForTheJobHoldingItsItemAndOnlyThen)
{
    write_big(tree.path("big.bin"), 64);
    explorer->navigator().reload();
    copy_into_dest({"big.bin"});
    explorer->navigator().navigate(tree.path());
    // Another item is not held: its rename is done at once.
    ASSERT_TRUE(explorer->commands().execute(app::cmd::RenameEntry{index("b.txt"), std::string("c.txt")}));
    EXPECT_TRUE(exists("c.txt"));
    ASSERT_TRUE(explorer->commands().execute(app::cmd::RenameEntry{index("big.bin"), std::string("huge.bin")}));
    EXPECT_TRUE(exists("big.bin")) << "the item being copied keeps its name until the copy ends";
    // The deferred rename waits as a second job behind the copy.
    EXPECT_EQ(explorer->window_jobs().manager().list().size(), 2u);
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("huge.bin"));
    EXPECT_FALSE(exists("big.bin"));
    // The copy finished whole from the old name before the rename ran.
    EXPECT_EQ(std::filesystem::file_size(tree.path("dest/big.bin")), uint64_t(64) << 20);
}

TEST_F(WindowJobs, ClosingDuringAJobAsksThenCancelsWithoutLeavingPartialItems)
{
    // 256 MiB keeps the copy running through the close question.
    write_big(tree.path("big.bin"), 256);
    explorer->navigator().reload();
    EXPECT_TRUE(explorer->can_close()) << "nothing runs, nothing to ask";
    copy_into_dest({"big.bin"});
    // Refusing to close opens the sheet that asks the user.
    EXPECT_FALSE(explorer->can_close());
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Operations are still running");
    EXPECT_FALSE(explorer->wants_to_close());
    // Confirming cancels the jobs and marks the window to close; the list is already empty when
    // this returns.
    explorer->menus().confirm_sheet();
    EXPECT_TRUE(explorer->wants_to_close());
    EXPECT_TRUE(explorer->window_jobs().manager().list().empty());
    expect_dest_clean(uint64_t(256) << 20);
}

TEST_F(WindowJobs, TheCloseQuestionGoesWhenTheLastOperationEnds)
{
    write_big(tree.path("big.bin"), 64);
    explorer->navigator().reload();
    copy_into_dest({"big.bin"});
    ASSERT_FALSE(explorer->can_close());
    ASSERT_TRUE(explorer->menus().sheet());
    explorer->window_jobs().wait();
    // The sheet is dropped on the next sync after the jobs end, not by wait() itself.
    explorer->sync(kavo_ui::FrameContext{kavo_ui::Clock::now(), kavo_ui::dark_theme()});
    EXPECT_FALSE(explorer->menus().sheet()) << "nothing runs any more: nothing to ask";
    EXPECT_FALSE(explorer->wants_to_close()) << "the window stays for the user to close";
    EXPECT_TRUE(exists("dest/big.bin"));
}

TEST_F(WindowJobs, AWindowDestroyedDuringAJobCancelsItCleanly)
{
    write_big(tree.path("big.bin"), 256);
    explorer->navigator().reload();
    copy_into_dest({"big.bin"});
    // Destroying the window cancels its running copy; the check below finds no partial item, and
    // the source stays.
    explorer.reset();
    expect_dest_clean(uint64_t(256) << 20);
    EXPECT_TRUE(exists("big.bin"));
}

TEST_F(WindowJobs, TheProgressCardIsAStatusWithItsPercentage)
{
    write_big(tree.path("big.bin"), 64);
    explorer->navigator().reload();
    copy_into_dest({"big.bin"});
    // A second paste into the same folder queues behind the first, giving two cards.
    copy_into_dest({"a.txt"});
    // The running copy counts its items first; until then its bar has no value.
    for (int i = 0; i < 10000 && explorer->window_jobs().manager().list()[0].total == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    explorer->window_jobs().show_steady();
    std::vector<kavo_ui::AccessNode> nodes;
    explorer->accessibility(nodes);
    std::vector<const kavo_ui::AccessNode*> statuses;
    // Recursive walk that collects every busy Status node in tree order.
    std::function<void(const kavo_ui::AccessNode&)> walk = [&](const kavo_ui::AccessNode& n) {
        if (n.role == kavo_ui::AccessRole::Status && (n.states & kavo_ui::k_state_busy))
            statuses.push_back(&n);
        for (const auto& child : n.children)
            walk(child);
    };
    for (const auto& n : nodes)
        walk(n);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0]->name, "Copying 1 item to dest");
    EXPECT_TRUE(statuses[0]->value.ends_with("%"));
    // The queued card exposes only its Cancel button as a child.
    ASSERT_EQ(statuses[1]->children.size(), 1u);
    EXPECT_EQ(statuses[1]->children[0].name, "Cancel Copying 1 item to dest");
    // The keyboard reaches the Cancel buttons too: Shift+Tab from the files is the last card.
    explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Tab, 0, {.shift = true}, false, {}});
    explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Enter, 0, {}, false, {}});
    // Enter pressed the last card's Cancel, so the queued job is marked cancelling.
    EXPECT_TRUE(explorer->window_jobs().manager().list().at(1).cancelling);
    explorer->window_jobs().wait();
    EXPECT_FALSE(exists("dest/a.txt"));
}

// Each kind of operation is taken back exactly and done again.
TEST_F(WindowJobs, UndoAndRedoOfEachOperation)
{
    {
        // An archive of a.txt for the extract row.
        auto zip = fileops::create_zip(tree.path("arch.zip"), {tree.path("a.txt")});
        ASSERT_TRUE(zip);
    }
    // One operation, what exists and what is gone after it, and the undo label it must leave.
    struct Row {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> present_after;
        std::vector<std::string> absent_after;
        std::string undo_label;
    };
    // Captures op and name by value, so the returned action stays valid after this call; each run
    // navigates to the root first so index() finds the name.
    auto entry = [&](app::cmd::EntryOp op, const char* name) {
        return [this, op, name] {
            explorer->navigator().navigate(tree.path());
            explorer->commands().execute(app::cmd::EntryAction{op, {index(name)}});
        };
    };
    const Row rows[] = {
        {"rename", [&] { explorer->navigator().navigate(tree.path()); explorer->commands().execute(app::cmd::RenameEntry{index("a.txt"), std::string("z.txt")}); },
         {"z.txt"}, {"a.txt"}, "Undo Rename"},
        {"move", [&] { copy_into_dest({"a.txt"}, true); }, {"dest/a.txt"}, {"a.txt"}, "Undo Move"},
        {"copy", [&] { copy_into_dest({"a.txt"}); }, {"dest/a.txt", "a.txt"}, {}, "Undo Copy"},
        {"new folder", [&] { explorer->navigator().navigate(tree.path()); explorer->commands().execute(app::cmd::NewFolder{"Projects"}); }, {"Projects"}, {}, "Undo New Folder"},
        {"compress", entry(app::cmd::EntryOp::Compress, "b.txt"), {"b.zip", "b.txt"}, {}, "Undo Compress"},
        {"extract", entry(app::cmd::EntryOp::Extract, "arch.zip"), {"arch/a.txt"}, {}, "Undo Extract"},
        {"trash", entry(app::cmd::EntryOp::Trash, "a.txt"), {}, {"a.txt"}, "Undo Move to Trash"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.run();
        explorer->window_jobs().wait();
        // a.txt and b.txt are sources that always exist, so in present_after they are expected
        // whether the operation is done or undone; e.g. for "copy", dest/a.txt exists only when
        // done.
        auto check = [&](bool done) {
            for (const auto& rel : row.present_after)
                EXPECT_EQ(exists(rel), done || rel == "a.txt" || rel == "b.txt") << rel;
            for (const auto& rel : row.absent_after)
                EXPECT_EQ(exists(rel), !done) << rel;
        };
        check(true);
        EXPECT_EQ(explorer->files().history().undo_label().value_or(""), row.undo_label);
        explorer->files().history().undo_last();
        explorer->window_jobs().wait();
        check(false);
        EXPECT_FALSE(status().starts_with("Could not")) << status();
        ASSERT_TRUE(explorer->files().history().redo_label());
        explorer->files().history().redo_last();
        explorer->window_jobs().wait();
        check(true);
        EXPECT_FALSE(status().starts_with("Could not")) << status();
        // Back to the start for the next row.
        explorer->files().history().undo_last();
        explorer->window_jobs().wait();
        check(false);
    }
}

TEST_F(WindowJobs, UndoChangesNothingOnceACreatedItemWasChanged)
{
    copy_into_dest({"a.txt"});
    explorer->window_jobs().wait();
    {
        // Appending to the copy makes it differ from what the copy created, so undo keeps it.
        int fd = ::open(tree.path("dest/a.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
    }
    explorer->files().history().undo_last();
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("dest/a.txt")) << "the user's edit is never deleted";
    EXPECT_EQ(status(), "Cannot undo Copy: “a.txt” was changed since");
    // Nor is a copy whose original is gone: it may be the only copy left.
    copy_into_dest({"b.txt"});
    explorer->window_jobs().wait();
    // With the original removed, the copy may be the only one, and undo refuses to delete it.
    std::filesystem::remove(tree.path("b.txt"));
    explorer->files().history().undo_last();
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("dest/b.txt"));
    EXPECT_TRUE(status().starts_with("Could not undo Copy: ")) << status();
}

TEST_F(WindowJobs, PrimaryZInTheNameFieldEditsTheTextAndNeverTheFiles)
{
    // A rename first, so history has something Primary+Z could undo.
    explorer->commands().execute(app::cmd::RenameEntry{index("a.txt"), std::string("z.txt")});
    ASSERT_TRUE(exists("z.txt"));
    explorer->files().open_rename(index("b.txt"));
    ASSERT_TRUE(explorer->files().rename_open());
    // With the name field open, Primary+Z goes to the field's text, leaving the file history and
    // the field as they are.
    explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Character, U'z', {.primary = true}, false, {}});
    EXPECT_TRUE(exists("z.txt")) << "the rename of a.txt stays";
    EXPECT_TRUE(explorer->files().rename_open());
    explorer->files().close_rename();
    // With the field closed the same key reaches the file view and undoes the rename.
    explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Character, U'z', {.primary = true}, false, {}});
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("a.txt")) << "in the file view Primary+Z undoes the rename";
    explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Character, U'z', {.primary = true, .shift = true}, false, {}});
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("z.txt")) << "Primary+Shift+Z redoes it";
}

// Files another application drops: copied by default, moved when the user holds Shift, and
// only local files are taken.
TEST_F(WindowJobs, FilesDroppedFromAnotherApplicationAreCopiedOrMoved)
{
    TempTree elsewhere;
    elsewhere.file("report.txt", "r");
    elsewhere.file("draft.txt", "d");
    explorer->navigator().navigate(tree.path("dest"));
    // Lays out at 1000x700 so the point below falls inside the file view.
    explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    kavo_ui::Point in_view{600, 300};
    ASSERT_TRUE(explorer->takes_file_drop(in_view));

    explorer->drop_files(kavo_services::HandedFiles{{elsewhere.path("report.txt")}, false, 0}, in_view, false);
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("dest/report.txt"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path("report.txt"))) << "a drop copies";
    EXPECT_EQ(status(), "Pasted 1 item");

    // The last argument true stands for Shift held, which turns the drop into a move.
    explorer->drop_files(kavo_services::HandedFiles{{elsewhere.path("draft.txt")}, false, 0}, in_view, true);
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("dest/draft.txt"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path("draft.txt"))) << "Shift moves";
    EXPECT_EQ(explorer->files().history().undo_label().value_or(""), "Undo Move");

    // A drop that hands no paths is refused with a status message and starts no job.
    explorer->drop_files(kavo_services::HandedFiles{{}, false, 2}, in_view, false);
    EXPECT_EQ(status(), "Only files on this computer can be dropped here");
    // A folder dropped into itself is left alone.
    explorer->drop_files(kavo_services::HandedFiles{{tree.path("dest")}, false, 0}, in_view, false);
    explorer->window_jobs().wait();
    EXPECT_FALSE(exists("dest/dest"));
}

// A cut leaves the clipboard when its move starts: pasting again while a move to another disk
// runs moves nothing twice, and what did not move comes back on the clipboard.
TEST_F(WindowJobs, ACutBeingMovedIsNotPastedTwice)
{
    // A tree on another filesystem, so the move copies data and takes time instead of renaming.
    files::test_support::OtherFileSystemTree other;
    write_big(tree.path("big.bin"), 64);
    explorer->navigator().reload();
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Cut, {index("big.bin"), index("b.txt")}});
    std::filesystem::remove(tree.path("b.txt"));  // b can no longer be moved
    explorer->navigator().navigate(other.tree().path());
    explorer->commands().execute(app::cmd::Paste{});
    // The cut left the clipboard as soon as its move started.
    EXPECT_TRUE(explorer->files().clipboard().empty());
    explorer->commands().execute(app::cmd::Paste{});
    EXPECT_EQ(explorer->window_jobs().manager().list().size(), 1u) << "the second paste found nothing to paste";
    explorer->window_jobs().wait();
    EXPECT_TRUE(std::filesystem::exists(other.tree().path("big.bin")));
    EXPECT_FALSE(exists("big.bin"));
    EXPECT_EQ(status(), "Pasted 1 item (1 failed)");
    // b.txt, which could not be moved, comes back on the clipboard still marked as a cut.
    ASSERT_EQ(explorer->files().clipboard().items.size(), 1u);
    EXPECT_EQ(explorer->files().clipboard().items[0], tree.path("b.txt"));
    EXPECT_TRUE(explorer->files().clipboard().cut);
}

TEST_F(WindowJobs, AnExtractionThatPlacedNothingSaysItFailed)
{
    // An archive whose single entry has a wrong checksum, so extraction places nothing.
    tree.file("bad.zip", test_support::RawZip().add({.name = "f.txt", .data = "hello", .wrong_crc = true}).bytes());
    explorer->navigator().navigate(tree.path());
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Extract, {index("bad.zip")}});
    explorer->window_jobs().wait();
    EXPECT_TRUE(status().starts_with("Could not extract archive: ")) << status();
    EXPECT_FALSE(exists("bad")) << "nothing was placed";
    EXPECT_FALSE(explorer->files().history().undo_label()) << "and nothing to undo";
}

TEST_F(WindowJobs, WhatAnOperationPlacedIsSelectedAfterwards)
{
    auto selected_names = [&] {
        std::vector<std::string> names;
        for (size_t i : explorer->pane().folder().selection().selected())
            names.push_back(explorer->pane().folder().entries()[i].name);
        return names;
    };
    // old.txt already in dest is not part of the paste and must stay unselected.
    tree.file("dest/old.txt");
    copy_into_dest({"a.txt", "b.txt"});
    explorer->window_jobs().wait();
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "b.txt"})) << "pasted";

    ASSERT_TRUE(fileops::create_zip(tree.path("arch.zip"), {tree.path("a.txt")}));
    explorer->navigator().navigate(tree.path());
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Extract, {index("arch.zip")}});
    explorer->window_jobs().wait();
    // The extraction placed the folder arch, and only that is selected.
    EXPECT_EQ(selected_names(), std::vector<std::string>{"arch"}) << "extracted";

    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Compress, {index("b.txt")}});
    explorer->window_jobs().wait();
    EXPECT_EQ(selected_names(), std::vector<std::string>{"b.zip"}) << "compressed";
    // A fresh archive also opens its name for editing.
    EXPECT_TRUE(explorer->files().renaming_index()) << "with its name open for a better one";
}
