#include "views/tab_bar/tab_bar.hpp"

#include "kavo_ui/theme.hpp"

#include <gtest/gtest.h>

using namespace files;
using kavo_ui::Point;
using kavo_ui::PointerAction;
using kavo_ui::PointerButton;
using kavo_ui::PointerEvent;

namespace {

struct Bar {
    explicit Bar(size_t count, float width = 800, size_t active = 0)
    {
        std::vector<views::TabLabel> tabs;
        for (size_t i = 0; i < count; ++i)
            tabs.push_back({"Tab " + std::to_string(i), "/home/user/Tab " + std::to_string(i)});
        bar.set_tabs(std::move(tabs), active);
        bar.layout(kavo_ui::Rect{0, 0, width, 34}, theme);
    }
    void press(Point at, PointerButton button = PointerButton::Primary)
    {
        bar.handle_event(PointerEvent{PointerAction::Down, at, button, {}, 1});
    }
    void move(Point at) { bar.handle_event(PointerEvent{PointerAction::Move, at, PointerButton::None, {}, 1}); }
    void release(Point at, PointerButton button = PointerButton::Primary)
    {
        bar.handle_event(PointerEvent{PointerAction::Up, at, button, {}, 1});
    }
    std::vector<command::Request> sent() { return requests->drain(); }

    kavo_ui::Theme theme = kavo_ui::dark_theme();
    std::shared_ptr<command::RequestQueue> requests = std::make_shared<command::RequestQueue>();
    views::TabBar bar{requests};
};

}

// A press activates, a release on the close button or a middle click closes, the + asks for a
// new tab; a press on the active tab or a click that leaves the close button asks for nothing.
TEST(TabBar, PressesActivateCloseAndOpenTabs)
{
    Bar b(3);
    b.press(b.bar.tab_rect(1).center());
    b.release(b.bar.tab_rect(1).center());
    auto sent = b.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::ActivateTab>(sent[0]).tab, 1u);

    b.press(b.bar.tab_rect(0).center());
    b.release(b.bar.tab_rect(0).center());
    EXPECT_TRUE(b.sent().empty()) << "the active tab is already shown";

    b.press(b.bar.close_rect(2).center());
    b.release(b.bar.close_rect(2).center());
    sent = b.sent();
    ASSERT_EQ(sent.size(), 1u) << "the close button does not activate its tab first";
    EXPECT_EQ(std::get<command::CloseTab>(sent[0]).tab, 2u);

    b.press(b.bar.close_rect(2).center());
    b.release(b.bar.tab_rect(1).center());
    EXPECT_TRUE(b.sent().empty()) << "a press that leaves the close button closes nothing";

    b.press(b.bar.tab_rect(1).center(), PointerButton::Middle);
    b.release(b.bar.tab_rect(1).center(), PointerButton::Middle);
    sent = b.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::CloseTab>(sent[0]).tab, 1u);

    b.press(b.bar.new_tab_rect().center());
    sent = b.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::NewTab>(sent[0]));
}

// A tab dragged along the row asks to move to the slot under the pointer; a small wobble is
// still a click.
TEST(TabBar, DraggingATabReordersAndAWobbleDoesNot)
{
    Bar b(4);
    Point start = b.bar.tab_rect(0).center();
    b.press(start);
    b.move({start.x + 2, start.y + 1});
    b.release({start.x + 2, start.y + 1});
    EXPECT_TRUE(b.sent().empty());

    b.press(start);
    Point over = b.bar.tab_rect(2).center();
    b.move({start.x + 20, start.y});
    b.move(over);
    b.release(over);
    auto sent = b.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::MoveTab>(sent[0]).from, 0u);
    EXPECT_EQ(std::get<command::MoveTab>(sent[0]).to, 2u);
}

// Tabs that do not fit scroll: the active one is always in view, the wheel runs along the row
// within its ends, and the point under a scrolled tab names that tab.
TEST(TabBar, OverflowScrollsAndKeepsTheActiveTabInView)
{
    Bar b(30, 600, 0);
    EXPECT_EQ(b.bar.scroll_offset(), 0);
    std::vector<views::TabLabel> tabs = b.bar.tabs();
    b.bar.set_tabs(tabs, 29);
    kavo_ui::Rect last = b.bar.tab_rect(29);
    EXPECT_GT(b.bar.scroll_offset(), 0);
    EXPECT_LE(last.right, b.bar.new_tab_rect().left + 0.5f) << "the active tab is not hidden under the + button";
    EXPECT_GE(last.left, 0);
    EXPECT_EQ(b.bar.tab_at(last.center()), 29u);

    for (int i = 0; i < 100; ++i)
        b.bar.handle_event(kavo_ui::WheelEvent{{10, 10}, 1, 0, {}});
    EXPECT_EQ(b.bar.scroll_offset(), 0) << "the wheel stops at the first tab";
    EXPECT_EQ(b.bar.tab_at(b.bar.tab_rect(0).center()), 0u);
    EXPECT_EQ(b.bar.tab_at({599, 10}), std::nullopt) << "the + button is no tab";
}

// For assistive technology: a page-tab list of page tabs, the active one selected, each with its
// path as description and its place in the row.
TEST(TabBar, IsAPageTabListWithTheActiveTabSelected)
{
    Bar b(3, 800, 1);
    std::vector<kavo_ui::AccessNode> nodes;
    b.bar.accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].role, kavo_ui::AccessRole::PageTabList);
    ASSERT_EQ(nodes[0].children.size(), 4u) << "three tabs and the New Tab button";
    for (size_t i = 0; i < 3; ++i) {
        const auto& tab = nodes[0].children[i];
        EXPECT_EQ(tab.role, kavo_ui::AccessRole::PageTab);
        EXPECT_EQ(tab.name, "Tab " + std::to_string(i));
        EXPECT_EQ(tab.description, "/home/user/Tab " + std::to_string(i));
        EXPECT_EQ((tab.states & kavo_ui::k_state_selected) != 0, i == 1);
        EXPECT_EQ(tab.position, (std::pair<size_t, size_t>{i + 1, 3}));
    }
    EXPECT_EQ(nodes[0].children[3].role, kavo_ui::AccessRole::Button);
}
