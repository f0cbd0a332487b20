/*
 * Checks that an explorer window told to remember its view choices stores them in its
 * configuration folder and reads them back when a new window opens there. Each test opens windows
 * through the fixture, which makes them remember, then checks the per-folder sort and view mode,
 * the shared hidden-files flag, the number order, the window size and the sidebar width across a
 * closed and reopened window. The number order is global model state, so the fixture sets it back
 * to text order after every test.
 */
#include "window/explorer_window.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "model/natural_order.hpp"
#include "settings/view_file.hpp"

#include <gtest/gtest.h>

using namespace files;
using kavo_testing::TempTree;

namespace {

// Windows that keep their view choice in a configuration folder of their own, as the real one does.
class RememberedView : public ::testing::Test {
protected:
    RememberedView()
    {
        // Ten bytes against two: sorting by size descending gives f10.jpg then f2.jpg, the same as
        // text name order but the reverse of numeric order.
        tree.file("photos/f10.jpg", "0123456789");
        tree.file("photos/f2.jpg", "01");
        tree.file("music/a.mp3");
        tree.folder("other");
    }
    // model::set_number_order changes state shared by every window, so a test that turns on
    // ByValue would otherwise leak it into the next test.
    ~RememberedView() override { model::set_number_order(model::NumberOrder::AsText); }
    std::unique_ptr<app::ExplorerWindow> open(const char* folder)
    {
        auto window = app::ExplorerWindow::create(config.path(), tree.path(folder));
        // Only a window that remembers writes its choices to config; the last test shows a window
        // made without this call leaving the file unchanged.
        window->view_choices().remember();
        return window;
    }
    // Entry names in the order the pane currently lists them, so each comparison checks the sort
    // as well as the contents.
    static std::vector<std::string> names(const app::ExplorerWindow& window)
    {
        std::vector<std::string> out;
        for (const auto& e : window.pane().folder().entries())
            out.push_back(e.name);
        return out;
    }

    TempTree config;
    TempTree tree;
};

}

TEST_F(RememberedView, AFolderKeepsTheOrderChosenInItAcrossRestarts)
{
    auto window = open("photos");
    // Size then Descending: 10 bytes before 2 bytes gives f10.jpg, f2.jpg.
    window->view_choices().set_sort(model::SortBy::Size);
    window->view_choices().set_sort_order(model::SortOrder::Descending);
    EXPECT_EQ(names(*window), (std::vector<std::string>{"f10.jpg", "f2.jpg"}));

    // A folder without its own choice takes the last one made.
    window->navigator().navigate(tree.path("music"));
    // music has no choice of its own yet, so it inherits Size from photos; setting Name and Grid
    // here makes music's choice the latest one.
    EXPECT_EQ(window->pane().folder().sort_by(), model::SortBy::Size);
    window->view_choices().set_sort(model::SortBy::Name);
    window->view_choices().set_view_mode(model::ViewMode::Grid);
    window->navigator().navigate(tree.path("photos"));
    EXPECT_EQ(window->pane().folder().sort_by(), model::SortBy::Size) << "the folder's own choice";
    EXPECT_EQ(window->pane().folder().sort_order(), model::SortOrder::Descending);
    // photos keeps the List it had; the Grid chosen in music is not applied to a folder with its
    // own choice.
    EXPECT_EQ(window->pane().folder().view_mode(), model::ViewMode::List);
    // Hidden files are one choice for all and make no folder choice.
    window->view_choices().set_show_hidden(true);
    // other has no choice, so it takes music's Name and Grid, not the Size of photos where
    // show_hidden was set.
    window->navigator().navigate(tree.path("other"));
    EXPECT_EQ(window->pane().folder().sort_by(), model::SortBy::Name);
    EXPECT_EQ(window->pane().folder().view_mode(), model::ViewMode::Grid);
    // Destroying the window is what closes it; the reopened window below must find everything in
    // the config folder.
    window.reset();

    auto again = open("photos");
    EXPECT_EQ(again->pane().folder().sort_by(), model::SortBy::Size);
    EXPECT_EQ(again->pane().folder().sort_order(), model::SortOrder::Descending);
    EXPECT_TRUE(again->pane().folder().show_hidden());
    again->navigator().navigate(tree.path("music"));
    // The reopened window still has music's own Name and Grid, so per-folder choices survive, not
    // just the latest one.
    EXPECT_EQ(again->pane().folder().sort_by(), model::SortBy::Name);
    EXPECT_EQ(again->pane().folder().view_mode(), model::ViewMode::Grid);
}

TEST_F(RememberedView, NumbersByValueIsACommandAndIsRemembered)
{
    auto window = open("photos");
    // Text order compares characters, and '1' sorts before '2', so f10.jpg comes first.
    EXPECT_EQ(names(*window), (std::vector<std::string>{"f10.jpg", "f2.jpg"}));
    ASSERT_TRUE(window->commands().execute(app::cmd::ToggleNumberOrder{}));
    EXPECT_EQ(names(*window), (std::vector<std::string>{"f2.jpg", "f10.jpg"}));
    EXPECT_EQ(settings::read_view_choice(config.path()).numbers, "value");
    window.reset();
    // Putting the global back to text order proves the next window reads ByValue from the config
    // file rather than finding it still set.
    model::set_number_order(model::NumberOrder::AsText);

    auto again = open("photos");
    EXPECT_EQ(model::number_order(), model::NumberOrder::ByValue);
    EXPECT_EQ(names(*again), (std::vector<std::string>{"f2.jpg", "f10.jpg"})) << "listed before the choice was read, sorted again";
    ASSERT_TRUE(again->commands().execute(app::cmd::ToggleNumberOrder{}));
    // Toggling again returns to text order and the listing follows at once.
    EXPECT_EQ(names(*again), (std::vector<std::string>{"f10.jpg", "f2.jpg"}));
}

TEST_F(RememberedView, TheWindowSizeAndTheSidebarWidthAreKeptWhenItCloses)
{
    auto window = open("photos");
    // The 900×640 layout is the size written out when the window is reset.
    window->layout(kavo_ui::Rect{0, 0, 900, 640}, kavo_ui::dark_theme());
    window.reset();
    EXPECT_EQ(settings::read_view_choice(config.path()).window, (std::pair{900, 640}));
    EXPECT_EQ(settings::read_view_choice(config.path()).sidebar_width, std::nullopt) << "not changed: not kept";

    window = open("photos");
    window->layout(kavo_ui::Rect{0, 0, 900, 640}, kavo_ui::dark_theme());
    // The sidebar's edge dragged to 300.
    float edge = window->views().shell.sidebar_rect().right;
    // Down on the sidebar's right edge, Move to x 300, then Up make one drag of the edge.
    window->views().shell.handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, {edge, 300}, kavo_ui::PointerButton::Primary, {}, 1});
    window->views().shell.handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Move, {300, 310}, kavo_ui::PointerButton::Primary, {}, 1});
    window->views().shell.handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Up, {300, 310}, kavo_ui::PointerButton::Primary, {}, 1});
    // The drag reports a structure change; the next layout applies the new width, which then reads
    // 300.
    EXPECT_TRUE(window->take_structure_dirty()) << "the window lays out anew";
    window->layout(kavo_ui::Rect{0, 0, 900, 640}, kavo_ui::dark_theme());
    EXPECT_FLOAT_EQ(window->views().shell.sidebar_rect().right, 300);
    window.reset();
    // Once dragged, the width is written on close and read back by the next remembering window.
    EXPECT_EQ(settings::read_view_choice(config.path()).sidebar_width, 300);
    window = open("photos");
    EXPECT_FLOAT_EQ(window->views().shell.sidebar_width(), 300);
    window.reset();

    // Tests and screenshots leave the file alone.
    auto unremembered = app::ExplorerWindow::create(config.path(), tree.path("photos"));
    // A 700×500 layout in a window that never called remember(); the file still holds 900×640
    // afterwards.
    unremembered->layout(kavo_ui::Rect{0, 0, 700, 500}, kavo_ui::dark_theme());
    unremembered.reset();
    EXPECT_EQ(settings::read_view_choice(config.path()).window, (std::pair{900, 640}));
}
