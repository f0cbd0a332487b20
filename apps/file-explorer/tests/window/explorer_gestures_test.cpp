// The window's own pointer and keyboard gestures, sent the way the window system delivers them,
// including the orders that race a reload (a press that meets a list the screen does not show yet).
#include "window/explorer_window.hpp"
#include "archives/archive_create.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using namespace files;
using kavo_testing::TempTree;
using kavo_ui::Key;
using kavo_ui::KeyEvent;
using kavo_ui::Modifiers;
using kavo_ui::Point;
using kavo_ui::PointerAction;
using kavo_ui::PointerButton;
using kavo_ui::PointerEvent;

namespace {

// Each test builds files in its own TempTree, opens a window on a folder and drives it only
// through handle_event, the way the window system delivers input; rows are found by name in the
// pane's current entries, so helpers read whatever list the model holds even when no frame has
// laid it out yet.
class WindowGestures : public ::testing::Test {
protected:
    // Replaces any earlier window, then lays the new one out once, because centre() reads row
    // positions from that layout.
    void open(const std::filesystem::path& folder)
    {
        explorer = app::ExplorerWindow::create(std::nullopt, folder);
        frame();
    }
    void frame() { explorer->layout(kavo_ui::Rect{0, 0, 1200, 720}, theme); }
    // Linear search by exact name over the model's entries; nullopt when the name is not listed.
    std::optional<size_t> index(std::string_view name) const
    {
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                return i;
        return std::nullopt;
    }
    // A missing name records a failure but still returns row 0's centre, so the test goes on and
    // reports the rest.
    Point centre(std::string_view name) const
    {
        auto i = index(name);
        EXPECT_TRUE(i) << name;
        return explorer->pane().file_view().geometry().item_rect(i.value_or(0)).center();
    }
    // Always the primary button; clicks is the click count, so 2 marks the second press of a
    // double click.
    void pointer(PointerAction action, Point at, int clicks = 1, Modifiers mods = {})
    {
        explorer->handle_event(PointerEvent{action, at, PointerButton::Primary, mods, clicks});
    }
    void key(Key k, Modifiers mods = {}) { explorer->handle_event(KeyEvent{k, 0, mods, false, {}}); }
    void text(std::string t) { explorer->handle_event(kavo_ui::TextEvent{std::move(t)}); }
    // Names come out in the order selection().selected() yields the indices.
    std::vector<std::string> selected_names() const
    {
        std::vector<std::string> out;
        for (size_t i : explorer->pane().folder().selection().selected())
            out.push_back(explorer->pane().folder().entries()[i].name);
        return out;
    }

    // Passed to every layout call in frame().
    kavo_ui::Theme theme = kavo_ui::dark_theme();
    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

// The double click lands on the last row; what it opens has a single entry, so every row index
// of the old list but the first is out of range for the new one.
TEST_F(WindowGestures, ADoubleClickThatOpensAShorterListIsHarmless)
{
    // Six extra folders make the starting list long, so the pressed row's index has no counterpart
    // in the one-entry list that is opened.
    for (const char* f : {"f1", "f2", "f3", "f4", "f5", "f6"})
        tree.folder(f);
    tree.folder("target");
    tree.file("target/only.txt", "x");
    tree.file("inside.txt", "zip me");
    // The archive holds inside.txt; removing the original leaves that file only inside the
    // archive, which therefore opens to exactly one entry.
    ASSERT_TRUE(fileops::create_zip(tree.path("z-archive.zip"), {tree.path("inside.txt")}));
    std::filesystem::remove(tree.path("inside.txt"));

    // The same gesture is tried on a folder and on an archive, each from a freshly opened window.
    for (const char* name : {"target", "z-archive.zip"}) {
        SCOPED_TRACE(name);
        open(tree.path());
        Point at = centre(name);
        pointer(PointerAction::Down, at);
        pointer(PointerAction::Up, at);
        pointer(PointerAction::Down, at, 2);  // opens: the list is replaced, no frame has run
        // Window systems that report the double click as one more press deliver it now.
        pointer(PointerAction::Down, at, 2);
        pointer(PointerAction::Up, at);
        // This move arrives while the layout still describes the old, longer list.
        pointer(PointerAction::Move, {at.x, at.y + 3});
        EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path(name));
        EXPECT_EQ(explorer->pane().folder().entries().size(), 1u);
        // Only now does a frame run, so everything above met the replaced list without new
        // geometry.
        frame();
    }
}

TEST_F(WindowGestures, DroppingOntoAFolderRowMovesTheFile)
{
    tree.folder("box");
    tree.file("note.txt", "n");
    // Rows sit in different places in List and Grid, so the drop is checked in both layouts.
    for (auto mode : {model::ViewMode::List, model::ViewMode::Grid}) {
        open(tree.path());
        explorer->commands().execute(app::cmd::SetViewMode{mode});
        // A frame after the mode change, so the centres below come from the new layout.
        frame();
        Point from = centre("note.txt"), to = centre("box");
        pointer(PointerAction::Down, from);
        // A short 10-pixel move away from the press comes before the move onto the target.
        pointer(PointerAction::Move, {from.x + 10, from.y});
        pointer(PointerAction::Move, to);
        pointer(PointerAction::Up, to);
        EXPECT_TRUE(std::filesystem::exists(tree.path("box/note.txt")));
        EXPECT_EQ(explorer->status().message().value_or(""), "Moved 1 item to “box”");
        // Moving the file back restores the starting tree for the next mode.
        std::filesystem::rename(tree.path("box/note.txt"), tree.path("note.txt"));
    }
}

TEST_F(WindowGestures, ARubberBandSelectsWhatItCovers)
{
    for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"})
        tree.file(f, "x");
    open(tree.path());
    // A point 40 pixels below the fourth row's rect, taken as empty space where a press starts a
    // band rather than picking a row.
    Point empty{600, explorer->pane().file_view().geometry().item_rect(3).bottom + 40};
    Point b = centre("b.txt");
    pointer(PointerAction::Down, empty);
    // The band is dragged upward from below the last row to b.txt's centre, so it covers b, c and
    // d.
    pointer(PointerAction::Move, {empty.x, empty.y - 20});
    pointer(PointerAction::Move, {b.x, b.y});
    pointer(PointerAction::Up, {b.x, b.y});
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"b.txt", "c.txt", "d.txt"}));

    // Primary adds to what was selected; a plain click on empty space clears.
    explorer->pane().folder().selection().select_only(*index("a.txt"));
    Point d = centre("d.txt");
    // The band from empty space to d.txt covers only d.txt, so a.txt stays selected beside it.
    pointer(PointerAction::Down, empty, 1, {true, false, false});
    pointer(PointerAction::Move, {d.x, d.y}, 1, {true, false, false});
    pointer(PointerAction::Up, {d.x, d.y}, 1, {true, false, false});
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "d.txt"}));
    pointer(PointerAction::Down, empty);
    pointer(PointerAction::Up, empty);
    EXPECT_TRUE(explorer->pane().folder().selection().empty());
}

TEST_F(WindowGestures, TypingLettersFocusesTheNextMatchingEntry)
{
    for (const char* f : {"Alpha", "beta", "Bravo", "bright.txt", "charlie"})
        tree.file(f, "x");
    open(tree.path());
    // value() throws if nothing is focused, which would fail the test.
    auto focused = [&] { return explorer->pane().folder().entries()[explorer->pane().folder().selection().focused().value()].name; };
    text("b");
    EXPECT_EQ(focused(), "beta");
    // The typed letters build up: after "b" then "r" the prefix is "br".
    text("r");
    EXPECT_EQ(focused(), "Bravo") << "a longer prefix, matched without regard to case";
    text("i");
    EXPECT_EQ(focused(), "bright.txt");
}

TEST_F(WindowGestures, TabReachesEveryToolbarControlAndEnterPressesIt)
{
    tree.folder("sub");
    // Starting in sub gives Up a parent to go to, while Back has no history and stays disabled.
    open(tree.path("sub"));
    std::vector<std::string> visited;
    // Twelve Tabs with a frame after each, recording every toolbar control that took focus.
    for (int i = 0; i < 12; ++i) {
        key(Key::Tab);
        frame();
        if (auto c = explorer->views().toolbar.focused_control())
            visited.push_back(*c);
    }
    EXPECT_NE(std::find(visited.begin(), visited.end(), "files.up"), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), "files.view_menu"), visited.end()) << "the main menu";
    EXPECT_EQ(std::find(visited.begin(), visited.end(), "files.back"), visited.end()) << "disabled controls are skipped";

    // This loop ends only because the first pass showed Tab reaches files.up.
    while (explorer->views().toolbar.focused_control() != "files.up") {
        key(Key::Tab);
        frame();
    }
    // Enter presses Up, which goes to the parent, the tree's root.
    key(Key::Enter);
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path());
}
