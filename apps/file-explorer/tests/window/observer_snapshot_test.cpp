/*
 * Checks that build_snapshot describes an ExplorerWindow as an ordered JSON object with a fixed
 * key order. It also checks that order_hash fingerprints an entry list by names, folder flags and
 * order, but not by sizes. Each snapshot is taken after laying the window out in a 900 by 600 shot
 * frame, so column edges and rects describe real geometry. The tests then change sort order,
 * selection, loading and navigation, and snapshot again to see the fields follow.
 */
#include "window/explorer_window.hpp"
#include "window/observer_snapshot.hpp"
#include "kavo_testing/temp_tree.hpp"

#include "kavo_ui/shot_frame.hpp"

#include <gtest/gtest.h>

using files::app::ExplorerWindow;
using files::app::build_snapshot;
using files::app::order_hash;
using kavo_testing::TempTree;

namespace {

// Sets only the name, folder flag and size; every other field keeps its default.
files::model::DirectoryEntry entry(std::string name, bool folder = false, uint64_t size = 0)
{
    files::model::DirectoryEntry e;
    e.name = std::move(name);
    e.is_folder = folder;
    e.size = size;
    return e;
}

nlohmann::ordered_json laid_out_snapshot(ExplorerWindow& w)
{
    auto frame = kavo_ui::ShotFrame::create({900, 600}, kavo_ui::shot_theme());
    // The frame is synced and then laid out before the snapshot is built, so the rect and column
    // fields come from this layout.
    frame.sync(w);
    frame.layout(w);
    return build_snapshot(w);
}

}

TEST(OrderHash, CoversNamesKindsAndOrderOnly)
{
    EXPECT_EQ(order_hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    files::model::EntryList ab = {entry("a"), entry("b")};
    files::model::EntryList ba = {entry("b"), entry("a")};
    files::model::EntryList ab_sized = {entry("a", false, 10), entry("b", false, 99)};
    files::model::EntryList ab_folder = {entry("a", true), entry("b")};
    files::model::EntryList renamed = {entry("a"), entry("c")};
    files::model::EntryList joined = {entry("ab")};
    EXPECT_NE(order_hash(ab), order_hash(ba));
    // Sizes 10 and 99 leave the hash unchanged, so size is not part of it.
    EXPECT_EQ(order_hash(ab), order_hash(ab_sized));
    EXPECT_NE(order_hash(ab), order_hash(ab_folder));
    EXPECT_NE(order_hash(ab), order_hash(renamed));
    // Concatenated, "a","b" and "ab" give the same bytes; the length prefix before each name is
    // what separates them.
    EXPECT_NE(order_hash(ab), order_hash(joined)) << "lengths keep names apart";
    // SHA-256 of the u64 LE length 1, "a" and the kind byte 0, computed independently.
    EXPECT_EQ(order_hash({entry("a")}), "f412657f330524fe41f96a52aea3d506f93e7f284720cf781a098a5361f610d8");
}

TEST(Snapshot, DescribesTheViewInItsFixedOrder)
{
    TempTree tree;
    tree.file("b.txt", "bb");
    tree.file("a.txt", "a");
    auto w = ExplorerWindow::create(std::nullopt, tree.path());
    auto s = laid_out_snapshot(*w);
    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so items() yields the keys in the order build_snapshot
    // added them.
    for (auto& [k, v] : s.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "view_id", "directory", "entry_count", "order_hash", "hash_algorithm",
                                              "ready", "is_loading", "has_error", "thumbnail_pending", "selected_indices",
                                              "selected_names", "primary_index", "offset_x", "offset_y", "offset_units",
                                              "last_cursor", "root_rect", "viewport_rect", "content_rect", "view_mode",
                                              "sort_by", "sort_order", "columns"}));
    EXPECT_EQ(s["entry_count"], 2);
    // The list's columns left to right, each where it is drawn.
    ASSERT_TRUE(s["columns"].is_array() && !s["columns"].empty());
    EXPECT_EQ(s["columns"][0]["column"], "name");
    // Each column's left edge must lie beyond the previous column's right edge, so the columns run
    // strictly left to right without overlap.
    for (size_t i = 1; i < s["columns"].size(); ++i)
        EXPECT_GT(s["columns"][i]["left"].get<double>(), s["columns"][i - 1]["right"].get<double>());
    EXPECT_EQ(s["ready"], true);
    EXPECT_EQ(s["selected_indices"], nlohmann::ordered_json::array());
    EXPECT_EQ(s["primary_index"], nullptr);
    // With no cursor yet, both coordinates are null.
    EXPECT_EQ(s["last_cursor"], nlohmann::ordered_json::array({nullptr, nullptr}));
    EXPECT_EQ(s["sort_by"], "Name");

    std::string ascending = s["order_hash"];
    w->view_choices().set_sort_order(files::model::SortOrder::Descending);
    // Sorted descending, the entries read b.txt then a.txt, so clicking index 0 selects b.txt.
    w->pane().folder().selection().apply_click(0, false, false);
    s = laid_out_snapshot(*w);
    EXPECT_NE(s["order_hash"], ascending);
    EXPECT_EQ(s["selected_names"], nlohmann::ordered_json::array({"b.txt"}));
    EXPECT_EQ(s["primary_index"], 0);
    EXPECT_EQ(s["sort_order"], "Descending");
}

TEST(Snapshot, LoadingAndErrorsAreNotReady)
{
    TempTree tree;
    auto w = ExplorerWindow::create(std::nullopt, tree.path());
    auto s = laid_out_snapshot(*w);
    EXPECT_EQ(s["entry_count"], 0);
    // The empty folder's hash equals the one expected for an empty list at the top of OrderHash.
    EXPECT_EQ(s["order_hash"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(s["ready"], true) << "an empty folder is a settled view";

    w->show_loading_state();
    s = laid_out_snapshot(*w);
    EXPECT_EQ(s["is_loading"], true);
    EXPECT_EQ(s["ready"], false);

    // Navigating to a path that does not exist puts the view into its error state.
    w->navigator().navigate(tree.path("missing"));
    s = laid_out_snapshot(*w);
    EXPECT_EQ(s["has_error"], true);
    EXPECT_EQ(s["ready"], false);
    EXPECT_EQ(s["viewport_rect"], nullptr) << "the placeholder replaces the scroll area";
    EXPECT_EQ(s["content_rect"], nullptr);
}
