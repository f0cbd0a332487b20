/*
 * Checks that a second pane opens its own folder beside the first, that commands reach only the
 * active pane while a pointer press switches which pane is active, and that a pane that isn't
 * active still picks up changes on disk. The ExplorerPanes fixture builds a temporary tree with
 * left and right folders and opens the window on left. frame lays the window out at a fixed size,
 * and frames_until drives sync until a condition holds or five seconds pass. The helpers read pane
 * entries and walk the accessibility tree the window reports.
 */
#include "window/explorer_window.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using files::app::ExplorerWindow;
using files::app::Pane;
using kavo_testing::TempTree;
using namespace std::chrono_literals;

namespace {

// One dark theme shared by every layout and sync call, built on first use by the function-local
// static.
const kavo_ui::Theme& theme()
{
    static const kavo_ui::Theme t = kavo_ui::dark_theme();
    return t;
}

// Entry names of the pane's folder, in the order the folder lists them.
std::vector<std::string> names(const Pane& pane)
{
    std::vector<std::string> out;
    for (const auto& entry : pane.folder().entries())
        out.push_back(entry.name);
    return out;
}

// The names a node and everything below it carry, in tree order.
void collect_names(const kavo_ui::AccessNode& node, std::vector<std::string>& out)
{
    out.push_back(node.name);
    for (const auto& child : node.children)
        collect_names(child, out);
}

// Depth-first search that returns the first Group node with exactly this name, or null when none
// matches; the test turns null into a failure that prints the whole tree.
const kavo_ui::AccessNode* find_group(const kavo_ui::AccessNode& node, std::string_view name)
{
    if (node.role == kavo_ui::AccessRole::Group && node.name == name)
        return &node;
    for (const auto& child : node.children)
        if (const auto* found = find_group(child, name))
            return found;
    return nullptr;
}

// The tree as indented "role name" lines, for a failure message.
std::string tree_text(const kavo_ui::AccessNode& node, int depth = 0)
{
    // Two spaces per depth level, so a node at depth 2 starts with four spaces before its role.
    std::string text = std::string(size_t(depth) * 2, ' ') + kavo_ui::to_string(node.role) + std::string(" ") + node.name + "\n";
    for (const auto& child : node.children)
        text += tree_text(child, depth + 1);
    return text;
}

// True when name occurs in names; each std::string is compared with the string_view.
bool contains(const std::vector<std::string>& names, std::string_view name) { return std::ranges::find(names, name) != names.end(); }

class ExplorerPanes : public ::testing::Test {
protected:
    // The files are written before the window is created, so the first listing of left already
    // holds a.txt, and right holds b.txt and c.txt for the second pane.
    ExplorerPanes()
    {
        tree.file("left/a.txt");
        tree.file("right/b.txt");
        tree.file("right/c.txt");
        explorer = ExplorerWindow::create(std::nullopt, tree.path("left"));
    }
    // A 1200 by 720 layout, wide enough that each of two panes can exceed the 200-unit width the
    // first test expects.
    void frame() { explorer->layout(kavo_ui::Rect{0, 0, 1200, 720}, theme()); }
    // Polls instead of sleeping a fixed time because a folder change reaches the pane later. Each
    // round syncs one frame, checks done, then waits 5 ms, and the helper returns false once five
    // seconds have passed.
    bool frames_until(const std::function<bool()>& done)
    {
        auto deadline = kavo_ui::Clock::now() + 5s;
        while (kavo_ui::Clock::now() < deadline) {
            explorer->sync({kavo_ui::Clock::now(), theme()});
            if (done())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    TempTree tree;
    std::unique_ptr<ExplorerWindow> explorer;
};

}

TEST_F(ExplorerPanes, ASecondPaneShowsItsOwnFolderBesideTheFirst)
{
    // add_pane returns the new pane, which must be the same object as the window's second pane.
    Pane& right = explorer->add_pane(tree.path("right"));
    frame();
    ASSERT_EQ(explorer->pane_count(), 2u);
    const Pane& left = explorer->pane_at(0);
    EXPECT_EQ(&explorer->pane_at(1), &right);
    EXPECT_EQ(left.folder().current_dir(), tree.path("left"));
    EXPECT_EQ(right.folder().current_dir(), tree.path("right"));
    EXPECT_EQ(names(left), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(names(right), (std::vector<std::string>{"b.txt", "c.txt"}));

    // Side by side, sharing the width, on one line.
    const auto& l = left.body().bounds();
    const auto& r = right.body().bounds();
    // EXPECT_LE lets the panes touch or leave a gap between them; widths may differ by up to 2
    // units, so 599 and 601 would still pass.
    EXPECT_LE(l.right, r.left);
    EXPECT_EQ(l.top, r.top);
    EXPECT_EQ(l.bottom, r.bottom);
    EXPECT_NEAR(l.width(), r.width(), 2.0f);
    EXPECT_GT(l.width(), 200.0f);

    // Assistive technology hears two groups, each named after its folder, each with its items.
    std::vector<kavo_ui::AccessNode> nodes;
    explorer->accessibility(nodes);
    // The window reports one root node, and both folder groups are searched for anywhere beneath
    // it.
    ASSERT_EQ(nodes.size(), 1u);
    const auto* left_group = find_group(nodes.front(), "left");
    const auto* right_group = find_group(nodes.front(), "right");
    ASSERT_TRUE(left_group && right_group) << tree_text(nodes.front());
    std::vector<std::string> in_left, in_right;
    collect_names(*left_group, in_left);
    collect_names(*right_group, in_right);
    EXPECT_TRUE(contains(in_left, "a.txt"));
    EXPECT_FALSE(contains(in_left, "b.txt"));
    EXPECT_TRUE(contains(in_right, "b.txt") && contains(in_right, "c.txt"));
}

TEST_F(ExplorerPanes, CommandsActOnTheActivePaneAndAPressMakesAPaneActive)
{
    explorer->add_pane(tree.path("right"));
    frame();
    // The rest of this test relies on add_pane making the new pane active, so navigator() commands
    // reach right.
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("right")) << "the new pane is the active one";
    tree.folder("right/sub");
    // Navigating right into sub must leave the left pane's folder and its back history untouched.
    explorer->navigator().navigate(tree.path("right/sub"));
    EXPECT_EQ(explorer->pane_at(0).folder().current_dir(), tree.path("left")) << "the other pane stays where it was";
    EXPECT_TRUE(explorer->pane_at(0).folder().back_history().empty());

    // Lays out again after the navigation so the body bounds used for the press are current.
    frame();
    auto inside_left = explorer->pane_at(0).body().bounds();
    kavo_ui::PointerEvent press;
    press.action = kavo_ui::PointerAction::Down;
    // A point inside the left pane's body, 20 units in from its bottom-left corner.
    press.position = {inside_left.left + 20, inside_left.bottom - 20};
    press.button = kavo_ui::PointerButton::Primary;
    explorer->handle_event(press);
    // The release copies the press and changes only the action, so both land on the same point
    // with the same button.
    kavo_ui::PointerEvent release = press;
    release.action = kavo_ui::PointerAction::Up;
    explorer->handle_event(release);
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("left"));
    // Left never navigated, so its history stays empty even though right moved into sub while
    // right was active.
    EXPECT_EQ(explorer->pane().folder().back_history(), std::vector<std::filesystem::path>{}) << "each pane keeps its own history";
}

TEST_F(ExplorerPanes, APaneThatIsNotActiveStillFollowsItsFolder)
{
    explorer->add_pane(tree.path("right"));
    // The file appears after the window exists, so only the left pane following its folder can
    // bring it in, while right stays active.
    tree.file("left/new.txt");
    EXPECT_TRUE(frames_until([&] { return contains(names(explorer->pane_at(0)), "new.txt"); }));
    // Following the change must not switch which pane is active.
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("right"));
}
