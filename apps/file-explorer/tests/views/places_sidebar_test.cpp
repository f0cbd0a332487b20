/*
 * Tests the places sidebar's row arithmetic, pointer gestures, accessibility and keyboard
 * handling. The fixture seeds favourites with the defaults for /home/u and one system place, Root
 * at "/", then lays out a 220 × 600 sidebar. Per the tests, rows 0 to 5 are the six favourites,
 * row 6 is Root, and remote rows follow once they are set. Each gesture is checked by draining the
 * requests the sidebar posts to the shared queue.
 */
#include "settings/favorites.hpp"
#include "views/places_sidebar/places_sidebar.hpp"

#include <gtest/gtest.h>

using namespace files::views;

namespace {

kavo_ui::UserDirs dirs_of(const std::filesystem::path& home) { return kavo_ui::UserDirs::parse(std::nullopt, home); }

class SidebarHarness : public ::testing::Test {
protected:
    // favorites and requests are declared before sidebar, so both already exist when the sidebar's
    // initialiser uses them.
    SidebarHarness()
        : favorites(std::make_shared<Favorites>(Favorites::defaults(dirs_of("/home/u"))))
        , requests(std::make_shared<files::command::RequestQueue>())
        , sidebar(favorites, {{"Root", "/", false, PlaceKind::Root}}, requests)
    {
        sidebar.layout(kavo_ui::Rect{0, 0, 220, 600}, kavo_ui::dark_theme());
    }
    void pointer(kavo_ui::PointerAction action, float y, kavo_ui::PointerButton button = kavo_ui::PointerButton::Primary)
    {
        sidebar.handle_event(kavo_ui::PointerEvent{action, {100, y}, button, {}, 1});
    }
    // Pointer events always use x = 100, so a row is picked by its vertical centre alone.
    float row_y(size_t row) { return sidebar.row_rect(row).center().y; }

    std::shared_ptr<Favorites> favorites;
    files::command::RequestQueueHandle requests;
    PlacesSidebar sidebar;
};

}

TEST_F(SidebarHarness, RowsFollowTheLayoutArithmetic)
{
    // 12 px of top padding and a 26 px section header come before row 0, so it starts at 38.
    EXPECT_EQ(sidebar.row_rect(0).top, 12 + 26);
    // Rows are 34 px tall, so six favourites end at 38 + 204 = 242.
    EXPECT_EQ(sidebar.row_rect(5).bottom, 12 + 26 + 6 * 34);
    // The System section adds another 12 + 26, so row 6 starts at 280. The point y = 20 lies
    // inside the first header.
    EXPECT_EQ(sidebar.row_rect(6).top, 12 + 26 + 6 * 34 + 12 + 26) << "the System section after a gap and its header";
    EXPECT_EQ(sidebar.row_at({100, 20}), std::nullopt) << "a header is no row";
    EXPECT_EQ(sidebar.row_at({100, row_y(6)}), 6u);
}

TEST_F(SidebarHarness, PressAndReleaseOpensButADragAwayAndBackDoesNothing)
{
    // A favourite opens on release, not on the press.
    pointer(kavo_ui::PointerAction::Down, row_y(2));
    pointer(kavo_ui::PointerAction::Up, row_y(2));
    auto opened = requests->drain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::get<files::command::OpenPlace>(opened[0]).path, favorites->places()[2].path);

    pointer(kavo_ui::PointerAction::Down, row_y(2));
    // Moving onto another row turns the press into a drag, so coming back and releasing on the
    // same row neither opens nor reorders.
    pointer(kavo_ui::PointerAction::Move, row_y(4));
    pointer(kavo_ui::PointerAction::Move, row_y(2));
    pointer(kavo_ui::PointerAction::Up, row_y(2));
    EXPECT_TRUE(requests->drain().empty());

    // A drag that is released on another row posts a reorder from the pressed row to the row under
    // the release.
    pointer(kavo_ui::PointerAction::Down, row_y(1));
    pointer(kavo_ui::PointerAction::Move, row_y(4));
    pointer(kavo_ui::PointerAction::Up, row_y(4));
    auto reordered = requests->drain();
    ASSERT_EQ(reordered.size(), 1u);
    auto r = std::get<files::command::ReorderFavourites>(reordered[0]);
    EXPECT_EQ(r.from, 1u);
    EXPECT_EQ(r.to, 4u);

    // A system row does not wait for the release and opens on the press.
    pointer(kavo_ui::PointerAction::Down, row_y(6));
    EXPECT_EQ(std::get<files::command::OpenPlace>(requests->drain().at(0)).path, "/") << "system rows open on the press";
    pointer(kavo_ui::PointerAction::Down, row_y(3), kavo_ui::PointerButton::Secondary);
    EXPECT_TRUE(std::holds_alternative<files::command::PlaceContextMenu>(requests->drain().at(0)));
}

TEST_F(SidebarHarness, AccessibleRowsNameTheirSection)
{
    // Setting "/" as the current folder marks row 6 as selected. Its position is 1-based out of
    // the seven rows.
    sidebar.set_current_folder("/");
    std::vector<kavo_ui::AccessNode> nodes;
    sidebar.accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].name, "Places");
    ASSERT_EQ(nodes[0].children.size(), 7u);
    EXPECT_EQ(nodes[0].children[0].description, "Favourite, /home/u");
    EXPECT_EQ(nodes[0].children[6].description, "System location, /");
    EXPECT_TRUE(nodes[0].children[6].states & kavo_ui::k_state_selected);
    EXPECT_EQ(nodes[0].children[6].position, (std::pair<size_t, size_t>{7, 7}));
}

TEST_F(SidebarHarness, TheKeyboardReachesAndOpensTheRemoteRows)
{
    // The two remote rows become rows 7 and 8. Since the current folder is the second one, the
    // focus goes to row 8.
    sidebar.set_remote_rows({{"Personal cloud", "Ready to mount", "/kavo-remote:cloud"}, {"WebDAV", "Offline", "/kavo-remote:dav"}});
    sidebar.set_current_folder("/kavo-remote:dav");
    // Focus comes to the row of the folder shown, a remote one too.
    sidebar.set_focus(true);
    EXPECT_EQ(sidebar.focused_row(), 8u);
    auto key = [&](kavo_ui::Key k) { return sidebar.handle_event(kavo_ui::KeyEvent{k, 0, {}, false, {}}); };
    struct Step {
        kavo_ui::Key key;
        size_t focused;
        std::optional<std::filesystem::path> opened;
    } steps[] = {
        {kavo_ui::Key::Down, 8, std::nullopt},  // the last row keeps the focus
        {kavo_ui::Key::Enter, 8, "/kavo-remote:dav"},
        {kavo_ui::Key::Up, 7, std::nullopt},
        {kavo_ui::Key::Enter, 7, "/kavo-remote:cloud"},
        {kavo_ui::Key::Up, 6, std::nullopt},
        {kavo_ui::Key::Enter, 6, "/"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(key(step.key), kavo_ui::EventResult::Handled);
        EXPECT_EQ(sidebar.focused_row(), step.focused);
        auto opened = requests->drain();
        if (step.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(std::get<files::command::OpenPlace>(opened[0]).path, *step.opened);
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }

    // The focused remote row says so, with its place among all rows.
    key(kavo_ui::Key::Down);
    std::vector<kavo_ui::AccessNode> nodes;
    sidebar.accessibility(nodes);
    ASSERT_EQ(nodes.at(0).children.size(), 9u);
    const auto& cloud = nodes[0].children[7];
    EXPECT_EQ(cloud.name, "Personal cloud");
    EXPECT_TRUE(cloud.states & kavo_ui::k_state_focused);
    EXPECT_EQ(cloud.position, (std::pair<size_t, size_t>{8, 9}));
    EXPECT_EQ(nodes[0].value, "Personal cloud");

    // A focused row that goes away takes the focus with it.
    sidebar.set_remote_rows({});
    EXPECT_EQ(sidebar.focused_row(), std::nullopt);
    EXPECT_EQ(key(kavo_ui::Key::Enter), kavo_ui::EventResult::Ignored);
}
