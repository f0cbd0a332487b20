#include "pane/tab_set.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using namespace files;
using kavo_testing::TempTree;

namespace {

struct Tabs {
    Tabs()
    {
        for (const char* name : {"a", "b", "c", "d"})
            tree.folder(name);
    }
    app::TabSet::MakePane maker()
    {
        return [this](std::filesystem::path folder) {
            auto pane = std::make_unique<app::Pane>(std::move(folder), requests, model::FolderSources{});
            pane->folder().reload();
            return pane;
        };
    }
    // The folder names of the tabs in order, the active one marked with '*'.
    std::string row(const app::TabSet& tabs) const
    {
        std::string out;
        for (size_t i = 0; i < tabs.count(); ++i)
            out += tabs.at(i).pane().folder().current_dir().filename().string() + (i == tabs.active_index() ? "*" : "") + " ";
        return out;
    }

    TempTree tree;
    command::RequestQueueHandle requests = std::make_shared<command::RequestQueue>();
};

}

// New tabs open after the active one; closing keeps the active tab where the user expects it
// (the one after a closed active tab, else the one before), and the last tab stays.
TEST(TabSet, OpensAfterTheActiveTabAndClosesToItsNeighbour)
{
    Tabs t;
    app::TabSet tabs(t.maker(), t.tree.path("a"));
    tabs.open(t.tree.path("b"), true);
    tabs.open(t.tree.path("c"), false);
    EXPECT_EQ(t.row(tabs), "a b* c ");
    tabs.activate(0);
    tabs.open(t.tree.path("d"), false);
    EXPECT_EQ(t.row(tabs), "a* d b c ") << "a background tab opens beside the active one";

    EXPECT_TRUE(tabs.close(0));
    EXPECT_EQ(t.row(tabs), "d* b c ");
    tabs.activate(2);
    EXPECT_TRUE(tabs.close(2));
    EXPECT_EQ(t.row(tabs), "d b* ") << "closing the last tab of the row activates the one before";
    EXPECT_TRUE(tabs.close(0));
    EXPECT_EQ(t.row(tabs), "b* ") << "closing a tab before the active one keeps the active one";
    EXPECT_FALSE(tabs.close(0)) << "the last tab is the window's to close";
    EXPECT_EQ(tabs.count(), 1u);
}

// A closed tab comes back where it was, with its folder, view and Back/Forward history; the
// most recently closed first.
TEST(TabSet, AClosedTabReopensWithItsHistoryAndView)
{
    Tabs t;
    app::TabSet tabs(t.maker(), t.tree.path("a"));
    tabs.open(t.tree.path("b"), true);
    tabs.pane().folder().navigate(t.tree.path("c"));
    tabs.pane().folder().navigate(t.tree.path("d"));
    tabs.pane().folder().go_back();
    tabs.pane().folder().set_view_mode(model::ViewMode::Grid);
    tabs.open(t.tree.path("a"), false);
    EXPECT_TRUE(tabs.close(1));
    EXPECT_TRUE(tabs.close(1));
    EXPECT_EQ(t.row(tabs), "a* ");

    ASSERT_TRUE(tabs.reopen_closed());
    EXPECT_EQ(t.row(tabs), "a a* ") << "the tab closed last comes first";
    ASSERT_TRUE(tabs.reopen_closed());
    EXPECT_EQ(t.row(tabs), "a c* a ");
    const auto& folder = tabs.pane().folder();
    EXPECT_EQ(folder.back_history(), (std::vector<std::filesystem::path>{t.tree.path("b")}));
    EXPECT_EQ(folder.forward_history(), (std::vector<std::filesystem::path>{t.tree.path("d")}));
    EXPECT_EQ(folder.view_mode(), model::ViewMode::Grid);
    EXPECT_FALSE(tabs.reopen_closed()) << "nothing more remembered";

    for (size_t i = 0; i < app::TabSet::k_remembered_closed + 5; ++i) {
        tabs.open(t.tree.path("b"), true);
        tabs.close(tabs.active_index());
    }
    EXPECT_EQ(tabs.closed_count(), app::TabSet::k_remembered_closed) << "the oldest are forgotten";
}

// Moving a tab keeps the active tab active wherever it ends up.
TEST(TabSet, MovingTabsKeepsTheActiveOne)
{
    Tabs t;
    app::TabSet tabs(t.maker(), t.tree.path("a"));
    tabs.open(t.tree.path("b"), false);
    tabs.activate(1);
    tabs.open(t.tree.path("c"), false);
    tabs.open(t.tree.path("d"), false);
    EXPECT_EQ(t.row(tabs), "a b* d c ");
    struct Case {
        size_t from, to;
        const char* row;
    } cases[] = {
        {1, 3, "a d c b* "},  // the active one itself
        {0, 2, "d c a b* "},  // one from before it to before it
        {3, 0, "b* d c a "},
        {2, 0, "c b* d a "},  // one from after it to before it
        {0, 3, "b* d a c "},  // one from before it to after it
        {0, 9, "b* d a c "},  // out of range: nothing moves
    };
    for (const auto& c : cases) {
        tabs.move(c.from, c.to);
        EXPECT_EQ(t.row(tabs), c.row) << c.from << " to " << c.to;
    }
}

// A split puts a second pane on the same folder beside the active one; unsplitting keeps the
// pane the user works in.
TEST(TabSet, SplitAddsASecondPaneAndUnsplitKeepsTheActiveOne)
{
    Tabs t;
    app::TabSet tabs(t.maker(), t.tree.path("a"));
    EXPECT_EQ(tabs.other_pane(), nullptr);
    ASSERT_TRUE(tabs.split(t.tree.path("a")));
    EXPECT_FALSE(tabs.split(t.tree.path("b"))) << "two panes at most";
    ASSERT_EQ(tabs.active().panes.size(), 2u);
    EXPECT_EQ(tabs.active().active, 1u);
    EXPECT_EQ(tabs.pane().folder().current_dir(), t.tree.path("a"));
    tabs.pane().folder().navigate(t.tree.path("b"));
    ASSERT_NE(tabs.other_pane(), nullptr);
    EXPECT_EQ(tabs.other_pane()->folder().current_dir(), t.tree.path("a"));

    ASSERT_TRUE(tabs.unsplit());
    EXPECT_EQ(tabs.active().panes.size(), 1u);
    EXPECT_EQ(tabs.pane().folder().current_dir(), t.tree.path("b"));
    EXPECT_FALSE(tabs.unsplit());
}

// What is kept is what the next start shows: each tab's panes, their folders and views, the
// active tab and pane. A folder gone since opens its nearest existing parent and is named.
TEST(TabSet, RestoresTheKeptTabsAndOpensTheParentOfAFolderGoneSince)
{
    Tabs t;
    t.tree.folder("c/deep");
    app::TabSet tabs(t.maker(), t.tree.path("a"));
    tabs.pane().folder().set_view_mode(model::ViewMode::Grid);
    tabs.open(t.tree.path("b"), true);
    ASSERT_TRUE(tabs.split(t.tree.path("c/deep")));
    tabs.activate_pane(0);
    settings::SavedTabs saved = tabs.saved();
    ASSERT_EQ(saved.tabs.size(), 2u);
    EXPECT_EQ(saved.active_tab, 1u);
    EXPECT_EQ(saved.tabs[0].panes[0].view_mode, "grid");
    EXPECT_EQ(saved.tabs[1].active_pane, 0u);

    std::filesystem::remove_all(t.tree.path("c/deep"));
    app::TabSet next(t.maker(), t.tree.path("d"));
    auto missing = next.restore(saved);
    EXPECT_EQ(missing, std::vector<std::filesystem::path>{t.tree.path("c/deep")});
    EXPECT_EQ(t.row(next), "a b* ");
    ASSERT_EQ(next.active().panes.size(), 2u);
    EXPECT_EQ(next.active().active, 0u);
    EXPECT_EQ(next.active().panes[1]->folder().current_dir(), t.tree.path("c")) << "the nearest existing parent";
    EXPECT_EQ(next.at(0).pane().folder().view_mode(), model::ViewMode::Grid);

    EXPECT_TRUE(next.restore({}).empty());
    EXPECT_EQ(t.row(next), "a b* ") << "nothing kept changes nothing";
}
