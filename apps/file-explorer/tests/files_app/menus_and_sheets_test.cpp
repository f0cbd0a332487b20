/*
 * Tests the menu builders, the sheet geometry and the keyboard handling of the file explorer
 * widget. The menu tests build `app::MenuState` values by hand and check the item lists that
 * `context_menu_items`, `main_menu_items` and `sort_menu_items` return for them. The geometry test
 * feeds `sheet_geometry` different window rectangles. The `WindowKeys` fixture drives a real
 * widget over a temporary folder holding two files. It sends key events, lays the widget out after
 * each one, and then reads its zoom, menu, selection, sheet and path bar.
 */
#include "files_app/file_explorer_widget.hpp"
#include "files_app/menus.hpp"
#include "files_app/sheet.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using namespace files;
using kavo_testing::TempTree;
using kavo_ui::Key;
using kavo_ui::KeyEvent;

namespace {

// Flattens a menu level into its labels, with separators turned into "—" so they take a place in
// the compared vectors. Submenus are not entered.
std::vector<std::string> labels(const app::MenuItems& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.separator ? "—" : i.label);
    return out;
}

// True when any item on this level has exactly this label. Separators only match "—".
bool has(const app::MenuItems& items, const std::string& label)
{
    auto l = labels(items);
    return std::find(l.begin(), l.end(), label) != l.end();
}

}

TEST(Menus, TheContextMenuFollowsTheSituation)
{
    // A default state: nothing selected, in no special place. It gets only folder-level commands,
    // with nothing to open, trash or paste.
    app::MenuState empty_folder;
    auto menu = context_menu_items(empty_folder);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().label, "New Folder");
    EXPECT_FALSE(has(menu, "Paste"));
    EXPECT_FALSE(has(menu, "Open"));
    EXPECT_FALSE(has(menu, "Move to Trash"));

    model::DirectoryEntry a, b;
    a.name = "a.txt";
    b.name = "b.txt";
    // The state holds a view of this array, so `a` and `b` must outlive every use of
    // `two_selected` below.
    const model::DirectoryEntry* two[] = {&a, &b};
    app::MenuState two_selected;
    two_selected.selection = two;
    menu = context_menu_items(two_selected);
    EXPECT_TRUE(has(menu, "Open"));
    EXPECT_TRUE(has(menu, "Move to Trash"));
    // With two items selected, the single-item commands "Send to Nearby Device…" and "Properties…"
    // are left out.
    EXPECT_FALSE(has(menu, "Send to Nearby Device…"));
    EXPECT_FALSE(has(menu, "Properties…"));

    app::MenuState trash;
    trash.situation.in_trash = true;
    // Inside the trash or an archive, the whole menu shrinks to one item.
    EXPECT_EQ(labels(context_menu_items(trash)), std::vector<std::string>{"Empty Trash"});

    app::MenuState archive;
    archive.situation.in_archive = true;
    EXPECT_EQ(labels(context_menu_items(archive)), std::vector<std::string>{"Extract archive…"});

    // Layout rule for any menu: no separator at either end, and never two separators in a row.
    // Items that are dropped must not leave separators stranded.
    for (const auto& items : {context_menu_items(empty_folder), context_menu_items(two_selected), main_menu_items(empty_folder)}) {
        ASSERT_FALSE(items.empty());
        EXPECT_FALSE(items.front().separator);
        EXPECT_FALSE(items.back().separator);
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_FALSE(items[i].separator && items[i - 1].separator);
    }
}

TEST(Menus, TheMainMenuHasACompactForm)
{
    app::MenuState full;
    full.show_hidden = true;
    auto menu = main_menu_items(full);
    EXPECT_EQ(menu.front().label, "New Folder");
    // Without `compact`, the view modes are absent from the main menu, and "Show Hidden Files"
    // carries `show_hidden` as its check.
    EXPECT_FALSE(has(menu, "Grid"));
    auto hidden = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return i.label == "Show Hidden Files"; });
    ASSERT_NE(hidden, menu.end());
    EXPECT_TRUE(hidden->checked);
    EXPECT_EQ(menu.back().label, "Keyboard shortcuts");

    app::MenuState compact;
    compact.compact = true;
    compact.can_go_forward = true;
    compact.view_mode = model::ViewMode::Grid;
    menu = main_menu_items(compact);
    // The compact form adds navigation at the top when forward is possible. It also carries the
    // view modes, with the current one checked.
    EXPECT_EQ(labels(menu)[0], "Forward");
    auto grid = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return i.label == "Grid"; });
    ASSERT_NE(grid, menu.end());
    EXPECT_TRUE(grid->checked);
    auto sort = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return !i.submenu.empty(); });
    ASSERT_NE(sort, menu.end());
    // The first item that has a submenu is taken to be the sort menu.
    EXPECT_EQ(sort->submenu.size(), 7u) << "four keys, a separator, two directions";
}

TEST(SheetGeometry, FollowsTheWindowAndItsLines)
{
    app::Sheet plain;
    auto g = app::sheet_geometry(plain, kavo_ui::Rect{0, 0, 300, 800});
    // For a window 300 wide the sheet is 288 wide, and for one 1000 wide it is 648. Its content
    // height does not depend on the window.
    EXPECT_FLOAT_EQ(g.sheet.width(), 288);
    EXPECT_FLOAT_EQ(app::sheet_geometry(plain, kavo_ui::Rect{0, 0, 1000, 800}).sheet.width(), 648);
    EXPECT_FLOAT_EQ(g.content_height, 143);
    // A window only 150 tall still gets a sheet 180 tall.
    EXPECT_FLOAT_EQ(app::sheet_geometry(plain, kavo_ui::Rect{0, 0, 800, 150}).sheet.height(), 180);

    app::Sheet long_sheet;
    long_sheet.details.assign(20, "line");
    long_sheet.confirm = app::ConfirmAction{app::ConfirmKind::EmptyTrash, "Empty Trash", {}, {}, {}};
    g = app::sheet_geometry(long_sheet, kavo_ui::Rect{0, 0, 1000, 1000});
    // The expected content is 116 + 378 + 58 = 552. In a 1000-tall window the sheet is exactly
    // that tall, but a 500-tall window gives only 468, less than the content.
    EXPECT_FLOAT_EQ(g.content_height, 116 + 27 * 14 + 58);
    EXPECT_FLOAT_EQ(g.sheet.height(), 552);
    EXPECT_FLOAT_EQ(app::sheet_geometry(long_sheet, kavo_ui::Rect{0, 0, 1000, 500}).sheet.height(), 468);
    // The close button is a 40 by 40 square, inset 8 from the sheet's right edge and 6 from its
    // top.
    EXPECT_EQ(g.close_button, (kavo_ui::Rect{g.sheet.right - 48, g.sheet.top + 6, g.sheet.right - 8, g.sheet.top + 46}));
    EXPECT_FLOAT_EQ(g.sheet.center().x, 500);
}

namespace {

// Each test gets a fresh folder with `a.txt` and `b.txt` and a widget opened on it. The widget is
// laid out once before any event, so rows exist for key handling.
class WindowKeys : public ::testing::Test {
protected:
    WindowKeys()
    {
        tree.file("a.txt");
        tree.file("b.txt");
        explorer = app::FileExplorerWidget::create(std::nullopt, tree.path());
        frame();
    }
    // Lays the widget out in a fixed 1000 by 700 window, so pixel checks such as menu positions
    // are repeatable.
    void frame()
    {
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, theme);
    }
    // Sends one key, where `primary` and `shift` fill the modifier set, and then lays out again so
    // the next assertion sees the state that results.
    void key(Key k, char32_t c = 0, bool primary = false, bool shift = false)
    {
        explorer->handle_event(KeyEvent{k, c, {primary, shift, false}, false, {}});
        frame();
    }
    kavo_ui::Theme theme = kavo_ui::dark_theme();
    TempTree tree;
    std::unique_ptr<app::FileExplorerWidget> explorer;
};

}

TEST_F(WindowKeys, ZoomKeysStopAtTheirEnds)
{
    // Primary with "=" counts as zoom in: from 0 it goes to 1. Eight more "+" presses end at 6
    // rather than 9, "0" resets to 0, and five "_" presses stop at -2.
    key(Key::Character, '=', true);
    EXPECT_EQ(explorer->zoom(), 1) << "Primary+= zooms in like Primary++";
    for (int i = 0; i < 8; ++i)
        key(Key::Character, '+', true);
    EXPECT_EQ(explorer->zoom(), 6);
    key(Key::Character, '0', true);
    EXPECT_EQ(explorer->zoom(), 0);
    for (int i = 0; i < 5; ++i)
        key(Key::Character, '_', true);
    EXPECT_EQ(explorer->zoom(), -2);
}

TEST_F(WindowKeys, EscapeClosesWhatIsOpenFirst)
{
    // The event is sent directly rather than through `key()` so that its `EventResult` can be
    // checked.
    EXPECT_EQ(explorer->handle_event(KeyEvent{Key::Escape, 0, {}, false, {}}), kavo_ui::EventResult::Ignored)
        << "nothing open and nothing selected: nothing to do";
    // Down selects the first row, so the menu opens with one item selected.
    key(Key::Down);
    key(Key::Menu);
    EXPECT_TRUE(explorer->menu().is_open());
    key(Key::Escape);
    EXPECT_FALSE(explorer->menu().is_open());
    EXPECT_EQ(explorer->selection().selected_count(), 1u) << "the first Escape only closed the menu";
    key(Key::Escape);
    EXPECT_TRUE(explorer->selection().empty());

    key(Key::F1);
    ASSERT_TRUE(explorer->sheet());
    // F1 opens a sheet with eleven detail lines and no confirm action.
    EXPECT_EQ(explorer->sheet()->details.size(), 11u);
    key(Key::Enter);
    EXPECT_TRUE(explorer->sheet()) << "Enter does nothing on a sheet without a confirm action";
    key(Key::Escape);
    EXPECT_FALSE(explorer->sheet());
}

TEST_F(WindowKeys, TheMenuKeyOpensAtTheFocusedRow)
{
    key(Key::Down);
    key(Key::Down);
    key(Key::Menu);
    ASSERT_TRUE(explorer->menu().is_open());
    auto row = explorer->menu().level_rects().front();
    // The expected top is 136: the focused second row's top at 112, plus 24.
    EXPECT_NEAR(row.top, 48 + 30 + 34 + 24, 0.5) << "24 px below the second row's top";
    key(Key::Down);
    // Down and then Enter chooses a menu item, and choosing one closes the menu.
    key(Key::Enter);
    EXPECT_FALSE(explorer->menu().is_open());
}

namespace {

// The items of a menu (and its submenus) that are drawn with a mark, and which of them are on.
std::vector<std::string> marked(const app::MenuItems& items)
{
    std::vector<std::string> out;
    for (const auto& i : items) {
        if (i.checkable && i.checked)
            out.push_back(i.label);
        for (const auto& s : marked(i.submenu))
            out.push_back(s);
    }
    return out;
}

}

// The same state feeds all three builders: a template exists, the view is compact, the sort is by
// size descending and the view mode is grid.
TEST(Menus, SubmenusCarryOneArrowAndSortChoicesShowTheCurrentOnes)
{
    app::MenuState s;
    s.template_labels = {"Text Document"};
    s.templates_exist = true;
    s.compact = true;
    s.sort_by = model::SortBy::Size;
    s.sort_order = model::SortOrder::Descending;
    s.view_mode = model::ViewMode::Grid;

    for (const auto& menu : {context_menu_items(s), main_menu_items(s)}) {
        // Matches by prefix so that a label with an arrow still counts as found, and only then
        // fails the exact comparison.
        auto new_file = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return !i.submenu.empty() && i.label.starts_with("New File"); });
        ASSERT_NE(new_file, menu.end());
        EXPECT_EQ(new_file->label, "New File") << "the menu draws the submenu's arrow; the label has none";
    }

    // `marked` walks depth first, so a checked parent comes before the checked items of its
    // submenu.
    EXPECT_EQ(marked(context_menu_items(s)), std::vector<std::string>{"Sort by Size"});
    EXPECT_EQ(marked(sort_menu_items(s)), (std::vector<std::string>{"Size", "Descending"}));
    EXPECT_EQ(marked(main_menu_items(s)), (std::vector<std::string>{"Grid", "Size", "Descending"}));
    // Every non-separator sort choice is a radio item, so each group shows exactly its current
    // choice.
    for (const auto& item : sort_menu_items(s))
        EXPECT_TRUE(item.separator || (item.checkable && item.radio)) << item.label << " is one choice of a group";
}

TEST_F(WindowKeys, TheLocationKeySelectsThePathAndTabCompletesIt)
{
    tree.folder("docs");
    // Primary with "l" opens the path bar for editing, with the whole path selected.
    key(Key::Character, 'l', true);
    auto& input = explorer->path_bar().entry().input();
    ASSERT_TRUE(explorer->path_bar().editing());
    EXPECT_EQ(input.selection(), (kavo_ui::TextSelection{0, input.text().size()})) << "typing replaces the path";

    // A text event replaces the selected path with the folder's path plus "/d".
    explorer->handle_event(kavo_ui::TextEvent{tree.path().native() + "/d"});
    frame();
    EXPECT_EQ(input.text(), tree.path().native() + "/d");
    // "docs" is the only entry starting with "d", because the two files start with "a" and "b".
    // Tab therefore completes to "docs/", with a trailing slash.
    key(Key::Tab);
    EXPECT_TRUE(explorer->path_bar().editing()) << "Tab stays in the entry";
    EXPECT_EQ(input.text(), tree.path().native() + "/docs/");
    key(Key::Enter);
    // Compared with `equivalent` rather than `==`, so spelling differences in the path do not
    // matter.
    EXPECT_TRUE(std::filesystem::equivalent(explorer->current_dir(), tree.path("docs")));
}
