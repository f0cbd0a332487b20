/*
 * Tests the window's file operations end to end on temporary trees: copy, cut and paste with
 * numbered names, new folders and files from templates, renames, drag and drop, archives browsed
 * as folders, compression, failures on a full file system, and recovery of leftovers. The
 * WindowFileOps fixture creates dest, dest/inner, a.txt and b.txt, opens a window there, and
 * offers lookups by entry name, the current status text and existence by relative path. Commands
 * go through commands().execute. Work that runs as a window job is followed by
 * window_jobs().wait() before disk or status is checked.
 */
#include "window/explorer_window.hpp"
#include "fileops/staging_area.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"

#include "kavo_ui/sysdirs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace files;
using kavo_testing::TempTree;

namespace {

class WindowFileOps : public ::testing::Test {
protected:
    WindowFileOps()
    {
        tree.folder("dest");
        tree.folder("dest/inner");
        tree.file("a.txt", "a");
        tree.file("b.txt", "b");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    }
    // Positions refer to the current listing, so they must be looked up again after a navigation
    // or reload. A missing name adds a test failure and returns 0, letting the test go on against
    // the first entry.
    size_t index(const std::string& name)
    {
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                return i;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    // An absent status message reads as an empty string.
    std::string status() { return explorer->status().message().value_or(""); }
    bool exists(const char* rel) { return std::filesystem::exists(tree.path(rel)); }

    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

TEST_F(WindowFileOps, CopyPastesTwiceIntoNumberedNames)
{
    // Copy only fills the clipboard and reports a count; nothing is written yet.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Copy, {index("a.txt")}});
    EXPECT_EQ(status(), "Copied 1 item");
    explorer->commands().execute(app::cmd::Paste{});
    explorer->window_jobs().wait();
    explorer->commands().execute(app::cmd::Paste{});
    explorer->window_jobs().wait();
    // a.txt already exists, so the first paste gets "a 2.txt" and the second "a 3.txt".
    EXPECT_TRUE(exists("a 2.txt"));
    EXPECT_TRUE(exists("a 3.txt"));
    EXPECT_EQ(status(), "Pasted 1 item");
    EXPECT_EQ(explorer->files().clipboard().items.size(), 1u) << "a copy stays on the clipboard";
}

TEST_F(WindowFileOps, ACutKeepsOnlyWhatFailedToMove)
{
    // Both files go on the clipboard as a cut; b.txt is then deleted so that its move is sure to
    // fail.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Cut, {index("a.txt"), index("b.txt")}});
    std::filesystem::remove(tree.path("b.txt"));  // b can no longer be moved
    explorer->navigator().navigate(tree.path("dest"));
    explorer->commands().execute(app::cmd::Paste{});
    explorer->window_jobs().wait();
    EXPECT_TRUE(exists("dest/a.txt"));
    EXPECT_FALSE(exists("a.txt"));
    // The status gives the moved count, with failures in parentheses.
    EXPECT_EQ(status(), "Pasted 1 item (1 failed)");
    // After a cut, only the items that failed stay on the clipboard, still marked as cut, so the
    // paste can be retried.
    ASSERT_EQ(explorer->files().clipboard().items.size(), 1u);
    EXPECT_EQ(explorer->files().clipboard().items[0], tree.path("b.txt"));
    EXPECT_TRUE(explorer->files().clipboard().cut);
}

TEST_F(WindowFileOps, NewFoldersAreNumberedAndOpenTheNameField)
{
    for (int i = 0; i < 3; ++i)
        explorer->commands().execute(app::cmd::NewFolder{""});
    EXPECT_TRUE(exists("New Folder"));
    EXPECT_TRUE(exists("New Folder 2"));
    EXPECT_TRUE(exists("New Folder 3"));
    EXPECT_EQ(status(), "Created folder");
    // Creating a folder opens the name field on the newest one, filled with its name.
    ASSERT_TRUE(explorer->files().rename_open());
    EXPECT_EQ(explorer->files().rename_input().text(), "New Folder 3");

    // Unchanged (or only blanks added): nothing on disk, no message.
    explorer->status().set("before");
    // Blanks around the name are trimmed before comparing, so this equals the current name: the
    // field closes, nothing is renamed and the status stays as set.
    explorer->files().rename_input().set_text("  New Folder 3  ");
    explorer->files().commit_rename();
    EXPECT_FALSE(explorer->files().rename_open());
    EXPECT_EQ(status(), "before");

    explorer->files().open_rename(index("New Folder 3"));
    // A clash with an existing file fails, keeps the field open with the typed text and names the
    // clashing name in the status.
    explorer->files().rename_input().set_text("a.txt");
    explorer->files().commit_rename();
    EXPECT_TRUE(explorer->files().rename_open()) << "a failed rename keeps the field open";
    EXPECT_EQ(explorer->files().rename_input().text(), "a.txt");
    EXPECT_EQ(status(), "Rename failed: “a.txt” already exists");

    explorer->files().rename_input().set_text("Reports");
    explorer->files().commit_rename();
    EXPECT_FALSE(explorer->files().rename_open());
    EXPECT_TRUE(exists("Reports"));
    EXPECT_EQ(status(), "Renamed");
}

TEST_F(WindowFileOps, NewFilesComeFromTemplates)
{
    TempTree templates;
    templates.file("Letter.odt", "letter");
    templates.file(".hidden", "x");
    templates.folder("folder");
    templates.symlink(templates.path("Letter.odt"), "link.odt");
    setenv("XDG_TEMPLATES_DIR", templates.path().c_str(), 1);
    // Of the four template entries, only the regular visible file is offered; the dot file, the
    // folder and the symlink are skipped. The label is "New" plus the file stem.
    auto list = explorer->files().templates();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].label, "New Letter");
    explorer->commands().execute(app::cmd::NewFromTemplate{list[0].path});
    // The first creation opens the name field; it is closed before the second creation.
    explorer->files().close_rename();
    explorer->commands().execute(app::cmd::NewFromTemplate{list[0].path});
    EXPECT_TRUE(exists("Letter.odt"));
    // The created file keeps the template's name, numbered on a clash.
    EXPECT_TRUE(exists("Letter 2.odt"));
    EXPECT_EQ(status(), "Created file");
    // A value made only of blanks counts as unset, so the default Templates folder under home is
    // used.
    setenv("XDG_TEMPLATES_DIR", "   ", 1);
    EXPECT_EQ(explorer->files().templates_folder(), kavo_ui::sysdirs::user_home().value() / "Templates") << "blank means unset";
    // Removed so that later tests in this process see the default again.
    unsetenv("XDG_TEMPLATES_DIR");
}

TEST_F(WindowFileOps, DropsSkipWhatIsAlreadyThere)
{
    explorer->input().show_drag({tree.path("a.txt")}, {0, 0});
    // Dropping a file onto its own folder moves nothing.
    explorer->files().drop_onto(tree.path());
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Nothing to move");
    explorer->input().show_drag({tree.path("dest")}, {0, 0});
    // A folder dropped into its own subfolder is skipped in the same way.
    explorer->files().drop_onto(tree.path("dest/inner"));
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Nothing to move") << "a folder never moves into itself";
    explorer->input().show_drag({tree.path("a.txt"), tree.path("b.txt")}, {0, 0});
    explorer->files().drop_onto(tree.path("dest"));
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Moved 2 items to “dest”");
    EXPECT_TRUE(exists("dest/b.txt"));
}

TEST_F(WindowFileOps, RenamingANameThatIsNotTextKeepsItsUneditedBytes)
{
    // The file name contains bytes that are not valid UTF-8.
    tree.file("bad\xFF\xFEname.txt", "x");
    explorer->navigator().reload();
    // The listing shows the name with a replacement for each invalid byte, so the entry is looked
    // up by that shown form.
    explorer->files().open_rename(index("bad\xEF\xBF\xBD\xEF\xBF\xBDname.txt"));
    auto text = explorer->files().rename_input().text();
    ASSERT_TRUE(text.ends_with(".txt"));
    // Only the extension is edited; the rest of the text still carries the replacement characters.
    explorer->files().rename_input().set_text(text.substr(0, text.size() - 4) + ".md");
    explorer->files().commit_rename();
    // The result keeps the original bytes for the unedited part of the name instead of writing the
    // replacement characters to disk.
    EXPECT_TRUE(exists("bad\xFF\xFEname.md")) << status();
    EXPECT_FALSE(exists("bad\xFF\xFEname.txt"));
}

TEST_F(WindowFileOps, CopiesMembersOutOfABrowsedArchive)
{
    tree.file("photos.zip", test_support::RawZip()
                                .file("2024/beach.jpg", "jpeg")
                                .file("2024/trip/map.png", "png")
                                .file("notes.txt", "n")
                                .bytes());
    explorer->navigator().navigate(tree.path("photos.zip"));
    // Inside the archive, only the top level is listed: the folder 2024 and notes.txt.
    ASSERT_EQ(explorer->pane().folder().entries().size(), 2u);
    const std::string read_only = "Archives are read-only until extracted";

    // A cut would remove members from the archive, so it is refused with the read-only message and
    // the clipboard stays empty.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Cut, {index("notes.txt")}});
    EXPECT_EQ(status(), read_only);
    EXPECT_TRUE(explorer->files().clipboard().empty());

    // Copying out is allowed, folders included.
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Copy, {index("2024"), index("notes.txt")}});
    EXPECT_EQ(status(), "Copied 2 items");
    explorer->commands().execute(app::cmd::Paste{});
    explorer->window_jobs().wait();
    // Pasting while the archive itself is shown is refused with the same message.
    EXPECT_EQ(status(), read_only) << "nothing is pasted into an archive";

    explorer->navigator().navigate(tree.path("dest"));
    explorer->commands().execute(app::cmd::Paste{});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Pasted 2 items");
    // Members are extracted with their nested folders.
    EXPECT_EQ(test_support::read_all(tree.path("dest/2024/beach.jpg")), "jpeg");
    EXPECT_EQ(test_support::read_all(tree.path("dest/2024/trip/map.png")), "png");
    EXPECT_EQ(test_support::read_all(tree.path("dest/notes.txt")), "n");

    // The archive changes under the clipboard: what is still there arrives numbered, the rest is
    // named with its reason.
    tree.file("photos.zip", test_support::RawZip().file("notes.txt", "new").bytes());
    explorer->commands().execute(app::cmd::Paste{});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Pasted 1 item (1 failed): " + tree.path("photos.zip/2024").native() + ": not found in the archive");
    // notes.txt already exists in dest, so the new content arrives as "notes 2.txt", while 2024
    // fails and no numbered copy of it is made.
    EXPECT_EQ(test_support::read_all(tree.path("dest/notes 2.txt")), "new");
    EXPECT_FALSE(exists("dest/2024 2"));
}

TEST_F(WindowFileOps, CompressSaysWhatWasLeftOut)
{
    // A named pipe is a special file that the archive does not store.
    ASSERT_EQ(::mkfifo(tree.path("myfifo").c_str(), 0644), 0);
    explorer->navigator().reload();
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Compress, {index("myfifo")}});
    explorer->window_jobs().wait();
    EXPECT_EQ(status(), "Could not create archive: nothing to store (links and special files such as pipes, sockets and devices are left out)");
    // No archive and no partial ".part" output is left behind when nothing can be stored.
    EXPECT_FALSE(exists("myfifo.zip"));
    EXPECT_FALSE(exists("myfifo.zip.part"));

    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Compress, {index("a.txt"), index("myfifo")}});
    explorer->window_jobs().wait();
    // With more than one item the archive is named Archive.zip, and the status counts what was
    // left out.
    EXPECT_EQ(status(), "Created Archive.zip; 1 link or special file was left out");
}

// A paste that fails keeps the Part's short status; the reason of each failure is one click or
// one command away, in the sheet that lists them.
TEST_F(WindowFileOps, AFullFileSystemIsNamedAsTheReasonOfAFailedPaste)
{
    // A 64 KiB tmpfs cannot hold the 1 MiB file below. Mounting needs privileges, so the test
    // skips without them.
    auto small = tree.folder("small");
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    tree.file("big.bin", std::string(1 << 20, 'x'));
    explorer->navigator().reload();
    explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Copy, {index("big.bin")}});
    explorer->navigator().navigate(small);
    // A script that pastes learns that the paste failed, though the command itself ran.
    auto pasted = explorer->invoke(kavo_ui::ActionInvocation{"files.paste", std::nullopt, nullptr, nlohmann::ordered_json::object()});
    explorer->window_jobs().wait();
    // The invoke succeeds because the command ran; the failure shows up only in the job's final
    // status.
    EXPECT_TRUE(pasted.has_value());
    EXPECT_EQ(status(), "Pasted 0 items (1 failed)");
    // last_invoke_status carries the job's end text and whether it failed.
    auto ended = explorer->last_invoke_status();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->text, "Pasted 0 items (1 failed)");
    EXPECT_TRUE(ended->failed);
    // The failures sheet lists one detail per failed item: the source path, then the system's
    // error text.
    explorer->commands().execute(app::cmd::ShowFailures{});
    ASSERT_TRUE(explorer->menus().sheet());
    ASSERT_EQ(explorer->menus().sheet()->details.size(), 1u);
    const std::string& failure = explorer->menus().sheet()->details[0];
    EXPECT_TRUE(failure.starts_with(tree.path("big.bin").string() + ": ")) << failure;
    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
    EXPECT_TRUE(std::filesystem::is_empty(small)) << "nothing half-written stays";
    ::umount2(small.c_str(), MNT_DETACH);
}

// Names that no item can have are refused with what is wrong with them, also when a script
// asks for them.
TEST_F(WindowFileOps, RefusedNamesSayWhatIsWrong)
{
    // The NUL case uses the length constructor so that the embedded zero byte stays in the string.
    const std::pair<std::string, std::string> rows[] = {
        {"", "Name cannot be empty"},
        {"..", "Name cannot be “.” or “..”"},
        {std::string("a\0b", 3), "Name cannot contain a NUL character"},
    };
    for (const auto& [name, reason] : rows) {
        // A script's rename returns the refusal reason directly, the status repeats it after
        // "Rename failed: ", and no name field is opened.
        auto renamed = explorer->commands().execute(app::cmd::RenameEntry{index("a.txt"), name});
        EXPECT_EQ(renamed, std::unexpected(reason));
        EXPECT_EQ(status(), "Rename failed: " + reason);
        EXPECT_FALSE(explorer->files().rename_open());
    }
    EXPECT_TRUE(exists("a.txt"));
}

// A folder that holds what a killed transfer left says so when it is listed, and Recover gives
// the only copy back under a visible name.
TEST_F(WindowFileOps, LeftoversAreAnnouncedAndRecovered)
{
    // The staging folder name follows the pattern the window looks for when listing a folder.
    auto staging = tree.folder("dest/.kavo-transfer-00000000-0000-4000-8000-000000000001");
    // The recorded origin gives the item's name and the path it came from, which no longer exists.
    ASSERT_TRUE(fileops::write_origin(staging, fileops::WorkAreaOrigin{"notes.txt", tree.path("gone/notes.txt")}, false));
    tree.file("dest/.kavo-transfer-00000000-0000-4000-8000-000000000001/payload", "only copy");
    explorer->navigator().navigate(tree.path("dest"));
    // Navigating into the folder is enough for it to announce the leftovers.
    EXPECT_EQ(status(), "An interrupted operation left data in this folder");
    explorer->commands().execute(app::cmd::RecoverLeftovers{});
    EXPECT_EQ(status(), "Recovered 1 item, removed 0 leftovers");
    // The payload comes back under its recorded name, with " (recovered)" before the extension,
    // and the staging folder is removed.
    EXPECT_EQ(test_support::read_all(tree.path("dest/notes (recovered).txt")), "only copy");
    EXPECT_FALSE(exists("dest/.kavo-transfer-00000000-0000-4000-8000-000000000001"));
    explorer->navigator().reload();
    // With the leftovers gone, a reload clears the announcement.
    EXPECT_EQ(status(), "");
}

TEST_F(WindowFileOps, PrimaryCopiesShiftMovesAndAnotherFileSystemCopiesByDefault)
{
    // This tree is expected to sit on a different file system from the fixture's tree.
    kavo_testing::TempTree other("/dev/shm");
    struct Case {
        const char* name;
        // The Modifiers fields are set positionally: the Primary case sets the first flag, the
        // Shift case the second.
        kavo_ui::Modifiers keys;
        std::filesystem::path onto;
        bool source_stays;
    } cases[] = {
        {"plain, same file system: moves", {}, tree.path("dest"), false},
        {"Primary: copies", {true, false, false}, tree.path("dest"), true},
        {"plain, another file system: copies", {}, other.path(), true},
        {"Shift, another file system: moves", {false, true, false}, other.path(), false},
    };
    explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "item" + std::to_string(n++) + ".txt";
        tree.file(name, "x");
        explorer->navigator().reload();
        explorer->input().show_drag({tree.path(name)}, {5, 5});
        // The pointer move carries the modifier keys to the window before the drop, so the drop
        // reads them to choose between copy and move.
        explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Move, {6, 6}, kavo_ui::PointerButton::Primary, c.keys, 0});
        explorer->files().drop_onto(c.onto);
        explorer->window_jobs().wait();
        EXPECT_TRUE(std::filesystem::exists(c.onto / name)) << status();
        // Whether the source remains tells a copy from a move; only copies are also checked
        // against the status wording.
        EXPECT_EQ(std::filesystem::exists(tree.path(name)), c.source_stays);
        if (c.source_stays) {
            EXPECT_TRUE(status().starts_with("Copied 1 item to ")) << status();
        }
    }
}
