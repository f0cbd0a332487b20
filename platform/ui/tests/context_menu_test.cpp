/*
 * Tests ContextMenu: keyboard movement over separators and disabled items, entering and leaving
 * submenus, Escape and outside presses, placement inside the window and around a row, choosing by
 * pointer, and the accessibility nodes it reports.
 */
#include "kavo_ui/context_menu.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;

namespace {

// The root menu holds, by index: 0 Open, 1 separator, 2 disabled, 3 "Sort by" with a submenu, and
// 4 a check item. Layout runs once before any item is pushed.
class MenuHarness : public ::testing::Test {
protected:
    MenuHarness()
    {
        menu.layout(window, dark_theme());
        using Item = ContextMenu::Item;
        menu.push(Item::action("Open", "open"));
        menu.push(Item::separator_item());
        menu.push(Item::action("Disabled", "never", false));
        menu.push(Item::sub("Sort by", {Item::check("Name", "sort-name", true), Item::check("Size", "sort-size", false)}));
        menu.push(Item::check("Show Hidden Files", "hidden", false));
    }
    void key(Key k) { menu.handle_event(KeyEvent{k, 0, {}, false, {}}); }
    Rect window{0, 0, 800, 600};
    ContextMenu menu;
};

}

TEST_F(MenuHarness, KeysSkipSeparatorsAndDisabledItemsAndEnterSubmenus)
{
    menu.open_at({100, 100}, window);
    key(Key::Down);
    // The first Down after opening highlights the first item.
    EXPECT_EQ(menu.highlighted(), 0u);
    key(Key::Down);
    EXPECT_EQ(menu.highlighted(), 3u) << "past the separator and the disabled item";
    key(Key::Right);
    EXPECT_EQ(menu.level_rects().size(), 2u);
    EXPECT_EQ(menu.highlighted(1), 0u);
    key(Key::Down);
    key(Key::Left);
    EXPECT_EQ(menu.level_rects().size(), 1u);
    key(Key::Up);
    EXPECT_EQ(menu.highlighted(), 0u);
    key(Key::Up);
    // Up from the first enabled item wraps to the last one, 4.
    EXPECT_EQ(menu.highlighted(), 4u) << "wraps around";
    key(Key::Enter);
    EXPECT_FALSE(menu.is_open());
    auto chosen = menu.take_chosen();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->command, "hidden");
}

TEST_F(MenuHarness, EscapeClosesOneLevelAndAPressOutsideClosesAll)
{
    menu.open_at({100, 100}, window);
    key(Key::Down);
    key(Key::Down);
    key(Key::Right);
    key(Key::Escape);
    EXPECT_TRUE(menu.is_open());
    key(Key::Escape);
    EXPECT_FALSE(menu.is_open());

    menu.open_at({100, 100}, window);
    // A press outside every menu level closes them all and chooses nothing.
    menu.handle_event(PointerEvent{PointerAction::Down, {700, 500}, PointerButton::Primary, {}, 1});
    EXPECT_FALSE(menu.is_open());
    EXPECT_FALSE(menu.take_chosen());
}

TEST_F(MenuHarness, OpensInsideTheWindowAndChoosesByPointer)
{
    // Opened near the bottom-right corner, the menu is moved back inside the window, keeping at
    // least 4 units from each tested edge.
    menu.open_at({790, 590}, window);
    Rect r = menu.level_rects().front();
    EXPECT_LE(r.right, 796);
    EXPECT_LE(r.bottom, 596);
    EXPECT_GE(r.top, 4);
    auto at = [&](size_t index) {
        // The test assumes 5 units of top padding, rows 30 tall and a separator 9 tall that takes
        // the place of a row. Item 0's centre is top+20, and item 2's is top+5+60−21+15, which is
        // top+59.
        return Point{r.left + 20, r.top + 5 + 30 * float(index) + (index > 1 ? 9 - 30 : 0) + 15};
    };
    EXPECT_EQ(menu.item_at(at(0)), 0u);
    menu.handle_event(PointerEvent{PointerAction::Down, at(2), PointerButton::Primary, {}, 1});
    EXPECT_TRUE(menu.is_open()) << "a disabled item does nothing";
    menu.handle_event(PointerEvent{PointerAction::Down, at(0), PointerButton::Primary, {}, 1});
    EXPECT_EQ(menu.take_chosen()->command, "open");

    std::vector<AccessNode> nodes;
    menu.open_at({10, 10}, window);
    menu.accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].role, AccessRole::Menu);
    // Five items were pushed but only four children are reported; child 1 is the disabled item.
    ASSERT_EQ(nodes[0].children.size(), 4u) << "separators are no items";
    EXPECT_TRUE(nodes[0].children[1].states & k_state_disabled);
}

TEST_F(MenuHarness, AMenuAboutARowHangsBelowItOrAboveButNeverOverIt)
{
    struct Case {
        const char* label;
        Point at;
        std::pair<float, float> row;
        float top;     // where the menu starts, or
        float bottom;  // where it ends (0: not checked)
    } cases[] = {
        {"room below the row", {100, 100}, {90, 124}, 124, 0},
        {"no room below: above it", {100, 500}, {490, 524}, 0, 490},
        {"the pointer below the row's band", {100, 130}, {90, 124}, 130, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        menu.open_at(c.at, window, c.row);
        for (int pass = 0; pass < 2; ++pass) {
            Rect r = menu.level_rects().front();
            EXPECT_FLOAT_EQ(r.left, c.at.x);
            if (c.top > 0) {
                EXPECT_FLOAT_EQ(r.top, c.top);
            }
            if (c.bottom > 0) {
                EXPECT_FLOAT_EQ(r.bottom, c.bottom);
            }
            // Each case is checked twice, the second time after a layout, so relaying out must
            // keep the menu off the row.
            EXPECT_TRUE(r.bottom <= c.row.first || r.top >= c.row.second) << "over the row";
            menu.layout(window, dark_theme());  // and through a layout
        }
    }
    // Without a row the menu opens at the pointer as before.
    menu.open_at({100, 100}, window);
    // The plain open_at overload places the top at the pointer's y.
    EXPECT_FLOAT_EQ(menu.level_rects().front().top, 100);
}

TEST_F(MenuHarness, ASubmenuOpensBesideItsItemAndStaysThereThroughLayout)
{
    struct Case {
        const char* name;
        Point at;
        bool to_the_right;
    } cases[] = {
        {"room on the right", {100, 100}, true},
        {"at the window's right edge", {600, 100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu.open_at(c.at, window);
        key(Key::Down);
        key(Key::Down);
        key(Key::Right);
        for (int pass = 0; pass < 2; ++pass) {
            auto rects = menu.level_rects();
            ASSERT_EQ(rects.size(), 2u);
            const Rect& parent = rects[0];
            const Rect& sub = rects[1];
            EXPECT_FALSE(sub.intersects(parent)) << "pass " << pass;
            EXPECT_TRUE(c.to_the_right ? sub.left >= parent.right : sub.right <= parent.left) << "pass " << pass;
            EXPECT_LE(sub.right, window.right);
            EXPECT_GE(sub.left, window.left);
            // Open (30), the separator (9) and Disabled (30) sit above "Sort by", so the submenu
            // starts that far below the parent's top and its first item lines up with the parent
            // item.
            EXPECT_NEAR(sub.top, parent.top + 30 + 9 + 30, 0.5) << "its first item level with the parent item";
            menu.layout(window, dark_theme());  // a later frame must not move it over the parent
        }
        menu.close();
    }
}

TEST_F(MenuHarness, RightEntersASubmenuOpenedByHoverAndLeftLeavesIt)
{
    menu.open_at({100, 100}, window);
    Rect r = menu.level_rects().front();
    // Hovering over item 3's centre opens its submenu without highlighting anything in it, and
    // Right then highlights its first item.
    menu.handle_event(PointerEvent{PointerAction::Move, {r.left + 20, r.top + 5 + 30 + 9 + 30 + 15}, PointerButton::None, {}, 1});
    ASSERT_EQ(menu.level_rects().size(), 2u);
    EXPECT_FALSE(menu.highlighted(1));
    key(Key::Right);
    EXPECT_EQ(menu.highlighted(1), 0u);
    key(Key::Left);
    EXPECT_EQ(menu.level_rects().size(), 1u);
    EXPECT_EQ(menu.highlighted(), 3u) << "back on the item that holds the submenu";
}

TEST_F(MenuHarness, ChoicesAreMarkedCheckedForAccessibility)
{
    using Item = ContextMenu::Item;
    ContextMenu sort;
    sort.layout(window, dark_theme());
    sort.push(Item::radio_item("Name", "sort-name", false));
    sort.push(Item::radio_item("Size", "sort-size", true));
    sort.open_at({10, 10}, window);
    std::vector<AccessNode> nodes;
    sort.accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0].children.size(), 2u);
    // Radio items report their selection through k_state_checked, just as check items do.
    EXPECT_FALSE(nodes[0].children[0].states & k_state_checked);
    EXPECT_TRUE(nodes[0].children[1].states & k_state_checked);
}
