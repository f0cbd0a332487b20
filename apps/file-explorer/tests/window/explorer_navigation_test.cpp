/*
 * Checks a window's navigation. It covers the Back and Forward histories, reloading when the shown
 * folder is chosen again, going up to the parent, locations typed into the location field, links
 * to folders and broken or looping links, and keeping view choices in a config folder for the next
 * window. The fixture creates folders a, b, c and a/inner in a temporary tree and opens a window
 * on its root. Each test drives the window's navigator, commands or key and text events, and reads
 * the results back from the pane's folder model.
 */
#include "window/explorer_window.hpp"
#include "kavo_services/file_uris.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using files::app::ExplorerWindow;
using kavo_testing::TempTree;

namespace {

class ExplorerNavigation : public ::testing::Test {
protected:
    // The folders exist before the window is created, so its first listing already holds a, b and
    // c.
    ExplorerNavigation()
    {
        for (const char* f : {"a", "b", "c", "a/inner"})
            tree.folder(f);
        explorer = ExplorerWindow::create(std::nullopt, tree.path());
    }
    // Turns names relative to the tree into full paths so whole histories compare at once; an
    // empty name stands for the tree root itself.
    std::vector<std::filesystem::path> paths(std::initializer_list<const char*> rels)
    {
        std::vector<std::filesystem::path> out;
        for (const char* r : rels)
            out.push_back(*r ? tree.path(r) : tree.path());
        return out;
    }
    TempTree tree;
    std::unique_ptr<ExplorerWindow> explorer;
};

}

TEST_F(ExplorerNavigation, BackAndForwardRetraceTheRoute)
{
    explorer->navigator().navigate(tree.path("a"));
    explorer->navigator().navigate(tree.path("b"));
    explorer->navigator().navigate(tree.path("c"));
    // Back history lists earlier folders oldest first: root, a, b while c is shown.
    EXPECT_EQ(explorer->pane().folder().back_history(), paths({"", "a", "b"}));

    explorer->navigator().go_back();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("b"));
    explorer->navigator().go_back();
    explorer->navigator().go_back();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path());
    explorer->navigator().go_back();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path()) << "back with an empty history does nothing";
    // Forward history holds folders in the order Back left them, c, then b, then a; the next
    // go_forward is expected to take a, the last one added.
    EXPECT_EQ(explorer->pane().folder().forward_history(), paths({"c", "b", "a"}));

    explorer->navigator().go_forward();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("a"));
    explorer->navigator().navigate(tree.path("a/inner"));
    EXPECT_TRUE(explorer->pane().folder().forward_history().empty()) << "a new navigation clears Forward";
}

TEST_F(ExplorerNavigation, TheFolderAlreadyShownReloadsWithoutHistory)
{
    explorer->navigator().navigate(tree.path("a"));
    auto generation = explorer->pane().folder().listing_generation();
    tree.file("a/new.txt");
    // Appending an empty component gives a path to a with a trailing separator. It still counts as
    // the shown folder, so no history entry is added, but the listing generation rises and the new
    // file appears.
    explorer->navigator().navigate(tree.path("a") / "");
    EXPECT_EQ(explorer->pane().folder().back_history(), paths({""}));
    EXPECT_GT(explorer->pane().folder().listing_generation(), generation);
    // The two entries are the folder inner and the new file.
    EXPECT_EQ(explorer->pane().folder().entries().size(), 2u);
}

TEST_F(ExplorerNavigation, UpGoesToTheParentAndStopsAtTheRoot)
{
    explorer->navigator().navigate(tree.path("a/inner"));
    explorer->navigator().go_up();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("a"));

    // At the root, go_up leaves both the shown folder and the size of the back history unchanged.
    explorer->navigator().navigate("/");
    size_t history = explorer->pane().folder().back_history().size();
    explorer->navigator().go_up();
    EXPECT_EQ(explorer->pane().folder().current_dir(), std::filesystem::path("/"));
    EXPECT_EQ(explorer->pane().folder().back_history().size(), history);
}

TEST_F(ExplorerNavigation, ATypedLocationOpensFromTheShownFolder)
{
    tree.file("a/notes.txt");
    tree.folder("with space");
    explorer->navigator().navigate(tree.path("a"));
    // Each location goes through the real input path: a layout, 'l' with the first modifier flag
    // set, the text, Enter, and then a second layout at the same size.
    auto type_location = [&](std::string text) {
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
        explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Character, 'l', {true, false, false}, false, {}});
        explorer->handle_event(kavo_ui::TextEvent{std::move(text)});
        explorer->handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Enter, 0, {}, false, {}});
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    };
    // Relative text resolves against the shown folder: inner from a gives a/inner, and .. from
    // there returns to a.
    type_location("inner");
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("a/inner"));
    type_location("..");
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("a"));
    EXPECT_FALSE(explorer->pane().load_error());

    // A path to a file opens the folder that holds it and selects just that file.
    type_location("notes.txt");
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("a")) << "a file opens its folder";
    auto selected = explorer->pane().folder().selection().selected();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(explorer->pane().folder().entries()[selected[0]].name, "notes.txt");

    // A file URI for a folder whose name has a space is accepted, and Up from there reaches the
    // tree root.
    type_location(kavo_services::file_uri(tree.path("with space")));
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("with space"));
    explorer->navigator().go_up();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path()) << "the typed folder is a real place: Up works";
}

TEST_F(ExplorerNavigation, ALinkToAFolderOpensAsThatFolderUnderItsOwnPath)
{
    tree.file("a/inner/deep.txt");
    tree.file("z-file.txt");
    // Creates one link to a folder, one to a missing target and one to itself; the reload lists
    // all three.
    std::filesystem::create_directory_symlink("a/inner", tree.path("link-to-inner"));
    std::filesystem::create_symlink("nowhere", tree.path("broken"));
    std::filesystem::create_symlink("loop", tree.path("loop"));
    explorer->navigator().reload();
    // Finds an entry by name; a missing name fails the test and returns index 0 so the remaining
    // checks can still run.
    auto index = [&](const char* name) -> size_t {
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                return i;
        ADD_FAILURE() << name;
        return 0;
    };
    const auto& link = explorer->pane().folder().entries()[index("link-to-inner")];
    EXPECT_TRUE(link.is_folder);
    EXPECT_TRUE(link.is_symlink);
    // "link-to-inner" sorts after "broken" by name, so coming first shows it is placed among the
    // folders.
    EXPECT_LT(index("link-to-inner"), index("broken")) << "listed among the folders";

    for (const char* name : {"broken", "loop"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(explorer->pane().folder().entries()[index(name)].is_folder);
        // Opening a broken or looping link is accepted as a command, but the window stays at the
        // root and the status reports that the target cannot be found.
        EXPECT_TRUE(explorer->commands().execute(files::app::cmd::OpenEntry{index(name)}));
        EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path());
        EXPECT_NE(explorer->status().message().value_or("").find("which cannot be found"), std::string::npos)
            << explorer->status().message().value_or("(none)");
    }

    ASSERT_TRUE(explorer->commands().execute(files::app::cmd::OpenEntry{index("link-to-inner")}));
    // The shown path keeps the link's own name instead of the resolved a/inner, so Up returns to
    // the tree root.
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("link-to-inner")) << "the path keeps the link's name";
    ASSERT_EQ(explorer->pane().folder().entries().size(), 1u);
    EXPECT_EQ(explorer->pane().folder().entries()[0].name, "deep.txt");
    explorer->navigator().go_up();
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path());
}

TEST_F(ExplorerNavigation, TheWindowRemembersTheChosenViewForTheNextStart)
{
    // The config folder is its own temporary tree. The first window lives in a block, so it is
    // destroyed before the second one reads the same config.
    TempTree config;
    {
        auto first = ExplorerWindow::create(config.path(), tree.path());
        // Only a window that calls remember takes stored choices, as the next window shows: before
        // its own call it is still on the default List view.
        first->view_choices().remember();
        ASSERT_TRUE(first->commands().execute(files::app::cmd::SetViewMode{files::model::ViewMode::Grid}));
        ASSERT_TRUE(first->commands().execute(files::app::cmd::ToggleHidden{}));
        // Choosing Size twice is expected to reverse the order, which the next window reads back
        // as descending.
        first->view_choices().sort_by_column(files::model::SortBy::Size);
        first->view_choices().sort_by_column(files::model::SortBy::Size);
    }
    auto next = ExplorerWindow::create(config.path(), tree.path());
    EXPECT_EQ(next->pane().folder().view_mode(), files::model::ViewMode::List) << "only the real window takes the choice";
    next->view_choices().remember();
    EXPECT_EQ(next->pane().folder().view_mode(), files::model::ViewMode::Grid);
    EXPECT_TRUE(next->pane().folder().show_hidden());
    EXPECT_EQ(next->pane().folder().sort_by(), files::model::SortBy::Size);
    EXPECT_EQ(next->pane().folder().sort_order(), files::model::SortOrder::Descending);
}
