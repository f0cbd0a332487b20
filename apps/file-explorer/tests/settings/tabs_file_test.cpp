/*
 * Tests the saved-tabs JSON file: write_saved_tabs and read_saved_tabs round-trip a SavedTabs
 * value, and parse_saved_tabs turns any text into tabs that can open. Parsing drops what it cannot
 * use at the smallest level it can: first a pane, then a tab left with no panes. Otherwise it
 * falls back to no tabs or to index 0.
 */
#include "settings/tabs_file.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using files::settings::SavedPane;
using files::settings::SavedTab;
using files::settings::SavedTabs;

TEST(TabsFile, ReadsWhatItWroteAndNothingFromAMissingFile)
{
    kavo_testing::TempTree config;
    EXPECT_EQ(files::settings::read_saved_tabs(config.path()), SavedTabs{});
    // Two tabs: the first has two panes with its second pane active, and the second tab is active
    // overall; a folder with non-ASCII text and a space checks that text survives the round trip.
    SavedTabs saved{{SavedTab{{SavedPane{"/home/u", "grid"}, SavedPane{"/tmp/ü b", "list"}}, 1}, SavedTab{{SavedPane{"/", "list"}}, 0}}, 1};
    files::settings::write_saved_tabs(config.path(), saved);
    EXPECT_EQ(files::settings::read_saved_tabs(config.path()), saved);
    EXPECT_EQ(files::settings::read_saved_tabs(std::nullopt), SavedTabs{}) << "no configuration folder: nothing kept";
}

// Whatever the file holds, what is read opens: every tab has a pane with an absolute folder and
// every index points at something.
TEST(TabsFile, KeepsOnlyTabsThatCanOpen)
{
    struct Case {
        const char* name;
        const char* text;
        SavedTabs expected;
    } cases[] = {
        {"not JSON", "tabs", {}},
        {"an array", R"([{"panes":[{"folder":"/"}]}])", {}},
        {"a cut object", R"({"tabs":[{"panes":[{"folder":"/"})", {}},
        {"relative and empty folders go, and with them their tab",
         R"({"tabs":[{"panes":[{"folder":"docs"}]},{"panes":[{"folder":""}]},{"panes":[{"folder":"/a"}]}]})",
         {{SavedTab{{SavedPane{"/a", "list"}}, 0}}, 0}},
        {"unknown view modes are lists",
         R"({"tabs":[{"panes":[{"folder":"/a","view_mode":"tiles"}]}]})", {{SavedTab{{SavedPane{"/a", "list"}}, 0}}, 0}},
        {"indices out of range point at the first",
         R"({"tabs":[{"panes":[{"folder":"/a"},{"folder":"/b"}],"active_pane":2}],"active_tab":5})",
         {{SavedTab{{SavedPane{"/a", "list"}, SavedPane{"/b", "list"}}, 0}}, 0}},
        {"negative indices too", R"({"tabs":[{"panes":[{"folder":"/a"}],"active_pane":-1}],"active_tab":-1})",
         {{SavedTab{{SavedPane{"/a", "list"}}, 0}}, 0}},
        {"at most two panes a tab",
         R"({"tabs":[{"panes":[{"folder":"/a"},{"folder":"/b"},{"folder":"/c"}]}]})",
         {{SavedTab{{SavedPane{"/a", "list"}, SavedPane{"/b", "list"}}, 0}}, 0}},
    };
    // Text that is not a JSON object gives no tabs. A missing or unknown view_mode becomes "list",
    // and a third pane is dropped. Active indices outside the panes or tabs, negative ones
    // included, become 0.
    for (const auto& c : cases)
        EXPECT_EQ(files::settings::parse_saved_tabs(c.text), c.expected) << c.name;
}

// A folder whose name is no UTF-8 cannot go into the JSON text: its pane is left out instead of
// the whole file failing to be written.
TEST(TabsFile, APathThatIsNoUtf8IsLeftOutAndTheRestKept)
{
    // The first tab's only pane is not UTF-8, so encoding drops that pane and its tab, which
    // leaves the /good tab as tab 0.
    SavedTabs saved{{SavedTab{{SavedPane{"/bad\xff", "list"}}, 0}, SavedTab{{SavedPane{"/good", "grid"}}, 0}}, 1};
    SavedTabs read = files::settings::parse_saved_tabs(files::settings::encode_saved_tabs(saved));
    ASSERT_EQ(read.tabs.size(), 1u);
    EXPECT_EQ(read.tabs[0].panes[0].folder, "/good");
}
