/*
 * Tests the window's menus, its sheets (modal panels with a title, lines, choices and buttons) and
 * its keyboard and pointer handling. Menu contents come from free functions that turn an
 * app::MenuState into MenuItems, and sheet sizes from sheet_geometry, SheetFrame and wrap_words,
 * so those tests need no window. The window tests build a real ExplorerWindow on a temporary tree,
 * send it events through handle_event and lay it out again after each one, since menus, sheets and
 * positions are read back from the laid-out window. Environment variables and the i18n locale are
 * process-wide, so fixtures and scope guards set and restore them.
 */
#include "window/explorer_window.hpp"
#include "window/menus.hpp"
#include "command/sheet.hpp"
#include "i18n/catalog.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

using namespace files;
using kavo_testing::TempTree;
using kavo_ui::Key;
using kavo_ui::KeyEvent;

namespace {

// Labels in order, with each separator shown as a dash so a whole menu can be compared as one
// list.
std::vector<std::string> labels(const app::MenuItems& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.separator ? "—" : i.label);
    return out;
}

// True when a top-level item carries exactly this label; submenu items are not searched.
bool has(const app::MenuItems& items, const std::string& label)
{
    auto l = labels(items);
    return std::find(l.begin(), l.end(), label) != l.end();
}

}

TEST(Menus, TheContextMenuFollowsTheSituation)
{
    // A default MenuState has no selection and no special place, which is the menu of a folder's
    // empty space.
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
    // two_selected.selection refers to a and b through these pointers, so both must outlive every
    // use of it.
    const model::DirectoryEntry* two[] = {&a, &b};
    app::MenuState two_selected;
    two_selected.selection = two;
    menu = context_menu_items(two_selected);
    EXPECT_TRUE(has(menu, "Open"));
    EXPECT_TRUE(has(menu, "Move to Trash"));
    EXPECT_FALSE(has(menu, "Send to Nearby Device"));
    EXPECT_TRUE(has(menu, "Properties…")) << "one sheet for both";
    // About the items only: the folder's own commands are in the menu of its empty space.
    for (const char* folder_command : {"New Folder", "Paste", "Sort by", "Show Hidden Files", "Open Terminal Here"})
        EXPECT_FALSE(has(menu, folder_command)) << folder_command;
    // Paste is left out of this list since an empty MenuState offers none, as checked above.
    menu = context_menu_items(empty_folder);
    for (const char* folder_command : {"New Folder", "Sort by", "Show Hidden Files", "Open Terminal Here"})
        EXPECT_TRUE(has(menu, folder_command)) << folder_command;
    EXPECT_LE(menu.size(), 9u) << "short: " << testing::PrintToString(labels(menu));

    app::MenuState trash;
    // Inside the Trash and inside an archive the empty-space menu shrinks to a single command
    // each.
    trash.situation.in_trash = true;
    EXPECT_EQ(labels(context_menu_items(trash)), std::vector<std::string>{"Empty Trash"});

    app::MenuState archive;
    archive.situation.in_archive = true;
    EXPECT_EQ(labels(context_menu_items(archive)), std::vector<std::string>{"Extract Archive"});

    // For each menu: no separator first, last, or straight after another one, whatever items were
    // left out.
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
    // show_hidden true must show as a check on Show Hidden Files; without compact the main menu
    // has no Grid item.
    full.show_hidden = true;
    auto menu = main_menu_items(full);
    EXPECT_EQ(menu.front().label, "New Folder");
    EXPECT_FALSE(has(menu, "Grid"));
    auto hidden = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return i.label == "Show Hidden Files"; });
    ASSERT_NE(hidden, menu.end());
    EXPECT_TRUE(hidden->checked);
    EXPECT_EQ(menu.back().label, "Keyboard shortcuts");

    app::MenuState compact;
    // compact moves navigation and view items into the main menu: Forward first when forward is
    // possible, and Grid checked for the current Grid mode.
    compact.compact = true;
    compact.can_go_forward = true;
    compact.view_mode = model::ViewMode::Grid;
    menu = main_menu_items(compact);
    EXPECT_EQ(labels(menu)[0], "Forward");
    auto grid = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return i.label == "Grid"; });
    ASSERT_NE(grid, menu.end());
    EXPECT_TRUE(grid->checked);
    // The sort choices are the first item that has a submenu.
    auto sort = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return !i.submenu.empty(); });
    ASSERT_NE(sort, menu.end());
    EXPECT_EQ(sort->submenu.size(), 9u) << "four keys, a separator, two directions, a separator, numbers by value";
}

TEST(SheetGeometry, FollowsTheWindowAndItsLines)
{
    // A Sheet with nothing set still has a size; the expected numbers pin the layout: 288 wide in
    // a 300-wide window, 648 in a 1000-wide one, content 143 tall.
    app::Sheet plain;
    auto g = app::sheet_geometry(plain, kavo_ui::Rect{0, 0, 300, 800});
    EXPECT_FLOAT_EQ(g.sheet.width(), 288);
    EXPECT_FLOAT_EQ(app::sheet_geometry(plain, kavo_ui::Rect{0, 0, 1000, 800}).sheet.width(), 648);
    EXPECT_FLOAT_EQ(g.content_height, 143);
    // Even in a window 150 tall the sheet is 180 tall, so its height has a floor above this
    // window's.
    EXPECT_FLOAT_EQ(app::sheet_geometry(plain, kavo_ui::Rect{0, 0, 800, 150}).sheet.height(), 180);

    app::Sheet long_sheet;
    // Twenty lines and a confirm button: the expected content counts 116, fourteen rows of 27 and
    // 58, so 116 + 378 + 58 = 552, which is also the sheet height in a 1000-tall window.
    long_sheet.details.assign(20, "line");
    long_sheet.confirm = app::ConfirmAction{app::ConfirmKind::EmptyTrash, "Empty Trash", {}, {}, {}};
    g = app::sheet_geometry(long_sheet, kavo_ui::Rect{0, 0, 1000, 1000});
    EXPECT_FLOAT_EQ(g.content_height, 116 + 27 * 14 + 58);
    EXPECT_FLOAT_EQ(g.sheet.height(), 552);
    // In a 500-tall window the same sheet is 468 tall, 32 less than the window.
    EXPECT_FLOAT_EQ(app::sheet_geometry(long_sheet, kavo_ui::Rect{0, 0, 1000, 500}).sheet.height(), 468);
    // The close button is a 40 by 40 square, 8 in from the sheet's right edge and 6 down from its
    // top.
    EXPECT_EQ(g.close_button, (kavo_ui::Rect{g.sheet.right - 48, g.sheet.top + 6, g.sheet.right - 8, g.sheet.top + 46}));
    // The sheet is centred horizontally in the 1000-wide window.
    EXPECT_FLOAT_EQ(g.sheet.center().x, 500);
}

namespace {

// Drives a window with no configuration folder, so nothing it does is written out, over a folder
// holding a.txt and b.txt.
class WindowKeys : public ::testing::Test {
protected:
    WindowKeys()
    {
        tree.file("a.txt");
        tree.file("b.txt");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
        frame();
    }
    void frame()
    {
        // Each event is followed by a 1000×700 layout, the way a frame would follow it, so later
        // geometry and menus reflect the event.
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, theme);
    }
    void key(Key k, char32_t c = 0, bool primary = false, bool shift = false)
    {
        // The modifier triple is primary, shift and alt; alt is always off in this fixture.
        explorer->handle_event(KeyEvent{k, c, {primary, shift, false}, false, {}});
        frame();
    }
    kavo_ui::Theme theme = kavo_ui::dark_theme();
    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

TEST_F(WindowKeys, ZoomKeysStopAtTheirEnds)
{
    // Zoom starts at 0: Primary+= reaches 1, eight Primary++ would reach 9 but stop at 6,
    // Primary+0 resets to 0, and five Primary+_ stop at -2 instead of -5.
    key(Key::Character, '=', true);
    EXPECT_EQ(explorer->view_choices().zoom(), 1) << "Primary+= zooms in like Primary++";
    for (int i = 0; i < 8; ++i)
        key(Key::Character, '+', true);
    EXPECT_EQ(explorer->view_choices().zoom(), 6);
    key(Key::Character, '0', true);
    EXPECT_EQ(explorer->view_choices().zoom(), 0);
    for (int i = 0; i < 5; ++i)
        key(Key::Character, '_', true);
    EXPECT_EQ(explorer->view_choices().zoom(), -2);
}

TEST_F(WindowKeys, EscapeClosesWhatIsOpenFirst)
{
    // With no menu, sheet or selection the window reports the key as ignored rather than handled.
    EXPECT_EQ(explorer->handle_event(KeyEvent{Key::Escape, 0, {}, false, {}}), kavo_ui::EventResult::Ignored)
        << "nothing open and nothing selected: nothing to do";
    // Down selects the first entry and the Menu key opens the context menu for it.
    key(Key::Down);
    key(Key::Menu);
    EXPECT_TRUE(explorer->menus().menu().is_open());
    key(Key::Escape);
    EXPECT_FALSE(explorer->menus().menu().is_open());
    EXPECT_EQ(explorer->pane().folder().selection().selected_count(), 1u) << "the first Escape only closed the menu";
    key(Key::Escape);
    EXPECT_TRUE(explorer->pane().folder().selection().empty());

    // F1 opens a sheet of 11 lines with no confirm action, so only Escape closes it.
    key(Key::F1);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->details.size(), 11u);
    key(Key::Enter);
    EXPECT_TRUE(explorer->menus().sheet()) << "Enter does nothing on a sheet without a confirm action";
    key(Key::Escape);
    EXPECT_FALSE(explorer->menus().sheet());
}

TEST_F(WindowKeys, TheMenuKeyOpensAtTheFocusedRow)
{
    // Two Downs focus the second row; the menu opens under it, its top at 48 + 30 + 34 + 34 = 146
    // within half a pixel.
    key(Key::Down);
    key(Key::Down);
    key(Key::Menu);
    ASSERT_TRUE(explorer->menus().menu().is_open());
    auto row = explorer->menus().menu().level_rects().front();
    EXPECT_NEAR(row.top, 48 + 30 + 34 + 34, 0.5) << "just below the second row, which it leaves in view";
    // Down then Enter activates a menu item, and activating an item closes the menu.
    key(Key::Down);
    key(Key::Enter);
    EXPECT_FALSE(explorer->menus().menu().is_open());
}

namespace {

// The items of a menu (and its submenus) that are drawn with a mark, and which of them are on.
std::vector<std::string> marked(const app::MenuItems& items)
{
    std::vector<std::string> out;
    for (const auto& i : items) {
        if (i.checkable && i.checked)
            out.push_back(i.label);
        // Submenu marks follow their parent item, depth first, so a menu and its sort submenu give
        // one flat list.
        for (const auto& s : marked(i.submenu))
            out.push_back(s);
    }
    return out;
}

}

TEST(Menus, SubmenusCarryOneArrowAndSortChoicesShowTheCurrentOnes)
{
    app::MenuState s;
    // One template makes a New File submenu; compact adds view items to the main menu so Grid can
    // be marked there.
    s.template_labels = {"Text Document"};
    s.templates_exist = true;
    s.compact = true;
    s.sort_by = model::SortBy::Size;
    s.sort_order = model::SortOrder::Descending;
    s.view_mode = model::ViewMode::Grid;

    for (const auto& menu : {context_menu_items(s), main_menu_items(s)}) {
        auto new_file = std::find_if(menu.begin(), menu.end(), [](const auto& i) { return !i.submenu.empty() && i.label.starts_with("New File"); });
        ASSERT_NE(new_file, menu.end());
        EXPECT_EQ(new_file->label, "New File") << "the menu draws the submenu's arrow; the label has none";
    }

    // The context menu carries the sort choices but no view mode, so only Size and Descending are
    // marked; the main menu adds Grid before them.
    EXPECT_EQ(marked(context_menu_items(s)), (std::vector<std::string>{"Size", "Descending"}));
    EXPECT_EQ(marked(sort_menu_items(s)), (std::vector<std::string>{"Size", "Descending"}));
    EXPECT_EQ(marked(main_menu_items(s)), (std::vector<std::string>{"Grid", "Size", "Descending"}));
    auto sort = sort_menu_items(s);
    ASSERT_EQ(sort.back().label, "Numbers by Value");
    EXPECT_TRUE(sort.back().checkable && !sort.back().radio) << "on or off, beside the choices";
    sort.pop_back();
    // Every other item is a separator or a radio item of a group.
    for (const auto& item : sort)
        EXPECT_TRUE(item.separator || (item.checkable && item.radio)) << item.label << " is one choice of a group";
    // Turning numbers_by_value on adds its check after the radio marks.
    s.numbers_by_value = true;
    EXPECT_EQ(marked(sort_menu_items(s)), (std::vector<std::string>{"Size", "Descending", "Numbers by Value"}));
}

TEST_F(WindowKeys, TheLocationKeySelectsThePathAndTabCompletesIt)
{
    // docs is created only now, after the window listed the folder; Tab must still complete to it.
    tree.folder("docs");
    key(Key::Character, 'l', true);
    auto& input = explorer->pane().path_bar().entry().input();
    ASSERT_TRUE(explorer->pane().path_bar().editing());
    EXPECT_EQ(input.selection(), (kavo_ui::TextSelection{0, input.text().size()})) << "typing replaces the path";

    // Text arrives as a TextEvent and replaces the selected path, leaving the tree's path plus /d.
    explorer->handle_event(kavo_ui::TextEvent{tree.path().native() + "/d"});
    frame();
    EXPECT_EQ(input.text(), tree.path().native() + "/d");
    // Only docs begins with d, so Tab completes it and adds the trailing slash.
    key(Key::Tab);
    EXPECT_TRUE(explorer->pane().path_bar().editing()) << "Tab stays in the entry";
    EXPECT_EQ(input.text(), tree.path().native() + "/docs/");
    key(Key::Enter);
    // equivalent compares the folders themselves, so a trailing slash or other spelling of the
    // path does not matter.
    EXPECT_TRUE(std::filesystem::equivalent(explorer->pane().folder().current_dir(), tree.path("docs")));
}

namespace {

// The key names of one shortcuts line: what stands before ": " in each part between "; ".
std::set<std::string> keys_listed(const std::vector<std::string>& lines)
{
    std::set<std::string> keys;
    for (const auto& line : lines) {
        // Example: "Ctrl+A, Ctrl+C: Copy; F2: Rename" splits at "; " into two parts and yields
        // Ctrl+A, Ctrl+C and F2; a part without ": " adds nothing.
        size_t start = 0;
        while (start < line.size()) {
            // When no "; " follows, the part runs to the line's end and start jumps past it,
            // ending the loop.
            size_t end = std::min(line.find("; ", start), line.size());
            std::string part = line.substr(start, end - start);
            start = end + 2;
            auto colon = part.find(": ");
            if (colon == std::string::npos)
                continue;
            std::string names = part.substr(0, colon);
            // The <= lets the last name, or an empty one, be inserted once; after it, at moves two
            // past the end.
            for (size_t at = 0; at <= names.size();) {
                size_t comma = std::min(names.find(", ", at), names.size());
                keys.insert(names.substr(at, comma - at));
                at = comma + 2;
            }
        }
    }
    return keys;
}

std::string in_english(std::string key)
{
    // German keyboards name these keys so; the longer names go first.
    const std::pair<const char*, const char*> names[] = {
        {"Pfeil hoch", "Up"}, {"Pfeil runter", "Down"}, {"Pfeil links", "Left"}, {"Pfeil rechts", "Right"},
        {"Umschalt", "Shift"}, {"Strg", "Ctrl"}, {"Eingabe", "Enter"}, {"Entf", "Delete"}, {"Rücktaste", "Backspace"},
        {"Pos1", "Home"}, {"Ende", "End"}, {"Menütaste", "Menu key"}, {"Esc", "Escape"},
    };
    // Only the first occurrence of each name is replaced; Strg+Umschalt+N becomes Ctrl+Shift+N
    // through two replacements.
    for (auto [de, en] : names)
        if (auto at = key.find(de); at != std::string::npos)
            key.replace(at, std::string_view(de).size(), en);
    return key;
}

// Sets the process-wide locale for a scope and puts en-US back when the scope ends, even when an
// assertion returns early.
struct UseLocale {
    explicit UseLocale(const char* tag) { i18n::use_locale(tag); }
    ~UseLocale() { i18n::use_locale("en-US"); }
};

}

TEST(ShortcutsSheet, BothLanguagesListEveryBoundKey)
{
    std::set<std::string> english;
    {
        UseLocale use("en-US");
        // The English list is read in its own scope so the locale is back to en-US before German
        // is set.
        english = keys_listed(app::shortcuts_sheet().details);
    }
    for (const char* key : {"Ctrl+A", "Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+Z", "Ctrl+L", "Ctrl+H", "Ctrl+Shift+N", "Ctrl+0", "Up",
                            "Down", "Left", "Right", "Home", "End", "Enter", "Backspace", "Alt+Left", "Alt+Right", "Delete", "F2",
                            "F5", "F10", "Shift+F10", "Menu key", "Escape"})
        EXPECT_TRUE(english.contains(key)) << key;
    std::set<std::string> german;
    {
        UseLocale use("de-DE");
        for (const auto& key : keys_listed(app::shortcuts_sheet().details))
            german.insert(in_english(key));
    }
    // Equality, not inclusion: German may neither list a key English lacks nor miss one.
    EXPECT_EQ(german, english);
}

// In a small window every line still shows whole: long lines wrap between words, never inside
// one, and the sheet is tall enough for every row.
TEST(ShortcutsSheet, LinesWrapAtWordsAndAllShowAt800By600)
{
    auto theme = kavo_ui::dark_theme();
    for (const char* locale : {"en-US", "de-DE"}) {
        SCOPED_TRACE(locale);
        UseLocale use(locale);
        app::Sheet sheet = app::shortcuts_sheet();
        app::SheetFrame frame;
        frame.set_sheet(&sheet);
        frame.layout(kavo_ui::Rect{0, 0, 800, 600}, theme);
        const auto& g = frame.geometry();
        std::string rejoined, original;
        for (const auto& row : frame.detail_rows()) {
            // Each row must fit the sheet's width less 48, and 16 less again when it continues a
            // wrapped line.
            float room = g.sheet.width() - 48 - (row.continued ? 16 : 0);
            EXPECT_LE(kavo_ui::text_width(row.text, theme.body), room) << row.text;
            rejoined += row.text + " ";
        }
        for (const auto& line : sheet.details)
            original += line + " ";
        // Joining rows and lines with single spaces must give the same text, so wrapping only
        // turned spaces into breaks and lost nothing.
        EXPECT_EQ(rejoined, original) << "rows are the lines cut at spaces";
        if (locale == std::string_view("de-DE")) {
            EXPECT_GT(frame.detail_rows().size(), sheet.details.size()) << "this window is narrow enough to wrap German";
        }
        EXPECT_LE(frame.detail_rows().size(), 14u);
        // Each row needs 27 of height above a base of 116, and the sheet must still end inside the
        // 600-tall window.
        EXPECT_GE(g.sheet.height(), 116 + 27 * float(frame.detail_rows().size()));
        EXPECT_LE(g.sheet.bottom, 600);
    }
}

// More options than the sheet has room for: the chosen one is always in view, by keys and by
// the wheel, and a press picks only an option that shows.
TEST(SheetChoices, ALongListScrollsWithTheChoice)
{
    app::Sheet sheet;
    sheet.title = "Open With";
    sheet.summary = "Every application";
    // Forty options are more than the sheet in an 800×600 window shows at once, so only the first
    // ones are visible at the start.
    for (int i = 0; i < 40; ++i)
        sheet.choices.push_back({app::ConfirmKind::OpenWithApplication, "App " + std::to_string(i), {}, {}, {}});
    sheet.confirm = app::ConfirmAction{app::ConfirmKind::OpenWithApplication, "Open", {}, {}, {}};
    app::SheetFrame frame;
    frame.set_sheet(&sheet);
    frame.layout(kavo_ui::Rect{0, 0, 800, 600}, kavo_ui::dark_theme());
    auto key = [&](kavo_ui::Key k) { frame.handle_event(kavo_ui::KeyEvent{k, 0, {}, false, {}}); };
    EXPECT_TRUE(frame.choice_shown(0));
    EXPECT_FALSE(frame.choice_shown(39));
    // Thirty Downs move the choice from 0 to 30 and scroll so 30 shows and 0 does not.
    for (int i = 0; i < 30; ++i)
        key(kavo_ui::Key::Down);
    EXPECT_EQ(frame.chosen(), 30u);
    EXPECT_TRUE(frame.choice_shown(30));
    EXPECT_FALSE(frame.choice_shown(0));
    // A wheel step of 1 moves the choice back one, to 29, not just the view.
    frame.handle_event(kavo_ui::WheelEvent{{400, 300}, 1, 0, {}});
    EXPECT_EQ(frame.chosen(), 29u);
    EXPECT_TRUE(frame.choice_shown(29));
    // Every option is still listed for assistive technology, the chosen one selected.
    std::vector<kavo_ui::AccessNode> nodes;
    frame.accessibility(nodes);
    // The dialog's first child lists all 40 options, not only those shown, and option 29 carries
    // the selected state.
    ASSERT_EQ(nodes.at(0).children.at(0).children.size(), 40u);
    EXPECT_TRUE(nodes[0].children[0].children[29].states & kavo_ui::k_state_selected);
    // A layout (a resized window) keeps the chosen one in view.
    frame.layout(kavo_ui::Rect{0, 0, 800, 400}, kavo_ui::dark_theme());
    EXPECT_TRUE(frame.choice_shown(29));
    // Detaching and attaching the sheet resets the frame; choosing 0 and laying out shows the top
    // again.
    frame.set_sheet(nullptr);
    frame.set_sheet(&sheet);
    frame.choose(0);
    frame.layout(kavo_ui::Rect{0, 0, 800, 600}, kavo_ui::dark_theme());
    EXPECT_TRUE(frame.choice_shown(0)) << "a sheet opened again starts at its top";
}

TEST(SheetWrap, BreaksOnlyAtPlainSpaces)
{
    kavo_ui::TextStyle style;
    float word = kavo_ui::text_width("wwww", style);
    // Room for two words and their space, not for three.
    float width = kavo_ui::text_width("wwww wwww", style) + 1;
    // The width fits "wwww wwww" with 1 to spare, so a third word goes to a new row.
    EXPECT_EQ(app::wrap_words("wwww wwww wwww", style, width), (std::vector<std::string>{"wwww wwww", "wwww"}));
    EXPECT_EQ(app::wrap_words("wwww\u00a0wwww wwww", style, width), (std::vector<std::string>{"wwww\u00a0wwww", "wwww"}))
        << "a no-break space holds its words together";
    // A row only one word wide: the run four words wide still stays whole on its own row, and ww
    // follows.
    EXPECT_EQ(app::wrap_words("wwwwwwwwwwwwwwww ww", style, word), (std::vector<std::string>{"wwwwwwwwwwwwwwww", "ww"}))
        << "a word wider than the row gets a row of its own";
    // Empty text gives one empty row, not none.
    EXPECT_EQ(app::wrap_words("", style, width), std::vector<std::string>{""});
}

namespace {

// A window inside its own Trash, holding what the test put there.
class TrashConfirmation : public ::testing::Test {
protected:
    TrashConfirmation()
    {
        // Pointing XDG_DATA_HOME at a temporary folder puts the Trash this test fills inside a
        // folder of its own.
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        tree.file("notes.txt", "n");
        tree.file("plan.txt", "p");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
        // Both files, indices 0 and 1, go to the Trash as a job; waiting before navigating means
        // the Trash listing holds both.
        explorer->commands().execute(app::cmd::EntryAction{app::cmd::EntryOp::Trash, {0, 1}});
        explorer->window_jobs().wait();
        explorer->navigator().navigate(*app::TrashController::folder());
        frame();
    }
    // Unset again so later tests use the default Trash location.
    ~TrashConfirmation() override { unsetenv("XDG_DATA_HOME"); }
    // What a confirmation starts runs as a job; the frame after it sees the job's end.
    void frame()
    {
        explorer->window_jobs().wait();
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, theme);
    }
    void key(Key k)
    {
        explorer->handle_event(KeyEvent{k, 0, {}, false, {}});
        frame();
    }
    void press(kavo_ui::Point at)
    {
        explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, at, kavo_ui::PointerButton::Primary, {}, 1});
        explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Up, at, kavo_ui::PointerButton::Primary, {}, 1});
        frame();
    }
    void select(const char* name)
    {
        // Calls select_only on each match, so the last entry with this name ends up the only one
        // selected.
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                explorer->pane().folder().selection().select_only(i);
    }
    // The open sheet's buttons as assistive technology sees them: name → bounds.
    std::map<std::string, kavo_ui::Rect> dialog_buttons()
    {
        std::vector<kavo_ui::AccessNode> nodes;
        explorer->accessibility(nodes);
        std::map<std::string, kavo_ui::Rect> buttons;
        // Only dialogs that are direct children of the window's root node are searched.
        for (const auto& child : nodes.at(0).children)
            if (child.role == kavo_ui::AccessRole::Dialog)
                for (const auto& button : child.children)
                    if (button.role == kavo_ui::AccessRole::Button)
                        buttons[button.name] = button.bounds;
        return buttons;
    }
    // Checks by name in the Trash folder, where the tests expect each trashed file under its own
    // name.
    bool in_trash(const char* name) { return std::filesystem::exists(*app::TrashController::folder() / name); }

    kavo_ui::Theme theme = kavo_ui::dark_theme();
    TempTree data;
    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

TEST_F(TrashConfirmation, NamesTheItemAndOffersCancelBesideDelete)
{
    ASSERT_EQ(explorer->pane().folder().entries().size(), 2u);
    select("notes.txt");
    // Delete inside the Trash opens a confirmation instead of deleting at once.
    key(Key::Delete);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Permanently delete “notes.txt”?");
    auto buttons = dialog_buttons();
    ASSERT_TRUE(buttons.contains("Cancel"));
    ASSERT_TRUE(buttons.contains("Delete Permanently"));
    EXPECT_LT(buttons["Cancel"].right, buttons["Delete Permanently"].left) << "Cancel stands beside, left of the destructive button";

    key(Key::Escape);
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_TRUE(in_trash("notes.txt")) << "Escape cancels";

    key(Key::Delete);
    // Delete opens the sheet again; a press at the centre of the Cancel button's bounds closes it.
    press(dialog_buttons()["Cancel"].center());
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_TRUE(in_trash("notes.txt")) << "Cancel cancels";

    key(Key::Delete);
    // Enter confirms; only notes.txt was selected, so plan.txt stays.
    key(Key::Enter);
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_FALSE(in_trash("notes.txt")) << "Enter confirms";
    EXPECT_TRUE(in_trash("plan.txt"));
    EXPECT_EQ(explorer->status().message().value_or(""), "Permanently deleted 1 item");
}

TEST_F(TrashConfirmation, EnterWhileAnInputMethodComposesDoesNotConfirm)
{
    select("notes.txt");
    key(Key::Delete);
    ASSERT_TRUE(explorer->menus().sheet());
    // An input-method event with a composing string starts a composition, and the Enter that
    // follows belongs to the input method.
    explorer->handle_event(kavo_ui::ImeEvent{"の", ""});
    key(Key::Enter);
    EXPECT_TRUE(explorer->menus().sheet()) << "the Enter picked a candidate";
    EXPECT_TRUE(in_trash("notes.txt"));
    // An empty composing string with committed text ends the composition, so the next Enter
    // reaches the sheet.
    explorer->handle_event(kavo_ui::ImeEvent{"", "の"});
    key(Key::Enter);
    EXPECT_FALSE(explorer->menus().sheet()) << "once committed, Enter confirms";
    EXPECT_FALSE(in_trash("notes.txt"));
}

TEST_F(TrashConfirmation, SeveralItemsAreCountedAndTheDeleteButtonDeletes)
{
    // With both trashed files selected the title gives the count instead of a name.
    explorer->pane().folder().selection().select_all();
    key(Key::Delete);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Permanently delete 2 items?");
    press(dialog_buttons()["Delete Permanently"].center());
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_TRUE(explorer->pane().folder().entries().empty());
}

TEST(Menus, TheFavouriteItemActsOnlyOnTheFolderTheMenuIsAbout)
{
    // KAVO_HOME makes the temporary folder the window's home, which the favourite rules treat
    // apart; EnvScope restores the variable when the test ends.
    TempTree home, config;
    home.folder("Projects");
    home.file("Projects/plan.txt");
    home.file("a.txt");
    kavo_testing::EnvScope kavo_home{"KAVO_HOME", home.path().string()};
    auto explorer = app::ExplorerWindow::create(config.path(), home.path());
    ASSERT_TRUE(explorer->commands().execute(app::cmd::AddFavorite{home.path("Projects")}));
    // Navigates, selects the named entries, opens the context menu and returns which favourite
    // item it offers, or "none".
    auto offered = [&](std::filesystem::path shown, std::vector<const char*> selected) {
        explorer->navigator().navigate(shown);
        // Cleared first so a selection from the previous case does not carry into this one.
        explorer->pane().folder().selection().clear();
        for (const char* name : selected)
            for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
                if (explorer->pane().folder().entries()[i].name == name)
                    explorer->pane().folder().selection().toggle(i);
        explorer->menus().open_context_menu({10, 10});
        std::string offer = "none";
        for (const auto& item : explorer->menus().menu().items())
            if (item.label == "Add to Favourites" || item.label == "Remove from Favourites")
                offer = item.label;
        return offer;
    };
    struct Case {
        const char* name;
        std::filesystem::path shown;
        std::vector<const char*> selected;
        std::string offer;
    } cases[] = {
        {"home, nothing selected: home always stays", home.path(), {}, "none"},
        {"a favourite, nothing selected", home.path("Projects"), {}, "Remove from Favourites"},
        {"a file in a favourite", home.path("Projects"), {"plan.txt"}, "none"},
        {"a favourite folder selected", home.path(), {"Projects"}, "Remove from Favourites"},
        {"a file at home", home.path(), {"a.txt"}, "none"},
        {"two items", home.path(), {"a.txt", "Projects"}, "none"},
    };
    // Each case's name is its failure message.
    for (const auto& c : cases)
        EXPECT_EQ(offered(c.shown, c.selected), c.offer) << c.name;

    explorer->menus().open_place_menu(home.path(), {10, 10});
    for (const auto& item : explorer->menus().menu().items())
        EXPECT_NE(item.label, "Remove from Favourites") << "not on the home row either";
    // Removing home is refused, so execute returns false.
    EXPECT_FALSE(explorer->commands().execute(app::cmd::RemoveFavorite{home.path()})) << "and no claim that it went";
    ASSERT_TRUE(explorer->commands().execute(app::cmd::RemoveFavorite{home.path("Projects")}));
    EXPECT_EQ(offered(home.path("Projects"), {}), "Add to Favourites");

    // Favourite changes are undone and redone like any operation, in their place in the list.
    auto places = [&] {
        std::vector<std::filesystem::path> out;
        for (const auto& place : explorer->places().favorites().places())
            out.push_back(place.path);
        return out;
    };
    // Adding again puts Projects back; with records the list with it in place.
    ASSERT_TRUE(explorer->commands().execute(app::cmd::AddFavorite{home.path("Projects")}));
    auto with = places();
    ASSERT_TRUE(explorer->commands().execute(app::cmd::RemoveFavorite{home.path("Projects")}));
    // Remove is the latest entry: the first undo restores Projects at its old place, the second
    // undoes the add, and redo applies the add again.
    EXPECT_EQ(explorer->files().history().undo_label().value_or(""), "Undo Remove from Favourites");
    explorer->files().history().undo_last();
    EXPECT_EQ(places(), with) << "back where it stood";
    explorer->files().history().undo_last();
    EXPECT_FALSE(explorer->places().favorites().contains(home.path("Projects")));
    explorer->files().history().redo_last();
    EXPECT_EQ(places(), with);
    EXPECT_EQ(explorer->status().message().value_or(""), "Redone: Add to Favourites");
}

// Forward, List/Grid and the sort order are in the toolbar or in the main menu at every width.
TEST(Menus, EveryWindowWidthKeepsEachViewControlReachable)
{
    TempTree tree;
    tree.folder("sub");
    auto explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    // Going into sub and back leaves a forward step, so Forward has to be offered somewhere.
    explorer->navigator().navigate(tree.path("sub"));
    explorer->navigator().go_back();
    // Grid is set so the view mode items have a state to show at every width.
    ASSERT_TRUE(explorer->commands().execute(app::cmd::SetViewMode{model::ViewMode::Grid}));
    for (float width : {480.0f, 700.0f, 760.0f, 800.0f, 900.0f, 979.0f, 1000.0f, 1400.0f}) {
        SCOPED_TRACE(width);
        explorer->layout(kavo_ui::Rect{0, 0, width, 700}, kavo_ui::dark_theme());
        explorer->layout(kavo_ui::Rect{0, 0, width, 700}, kavo_ui::dark_theme());
        auto in_toolbar = explorer->views().toolbar.control_ids();
        auto toolbar_has = [&](const char* id) { return std::find(in_toolbar.begin(), in_toolbar.end(), id) != in_toolbar.end(); };
        // The main menu is opened fresh at each width, and Escape closes it before the next.
        explorer->menus().open_main_menu({10, 10});
        const auto& menu = explorer->menus().menu().items();
        auto menu_has = [&](const char* label) {
            return std::any_of(menu.begin(), menu.end(), [&](const auto& i) { return i.label == label; });
        };
        EXPECT_TRUE(toolbar_has("files.forward") || menu_has("Forward"));
        EXPECT_TRUE(toolbar_has("files.view-mode") || (menu_has("List") && menu_has("Grid")));
        EXPECT_TRUE(toolbar_has("files.sort_menu") || menu_has("Sort by"));
        EXPECT_FALSE(toolbar_has("files.forward") && menu_has("Forward")) << "one decision, not two";
        explorer->handle_event(kavo_ui::KeyEvent{Key::Escape, 0, {}, false, {}});
    }
}

TEST(WindowKeysOfEveryFileManager, AltKeysPrimaryDigitsF9AndTheMouseHistoryButtons)
{
    TempTree home;
    home.folder("sub/inner");
    home.file("sub/a.txt");
    kavo_testing::EnvScope kavo_home{"KAVO_HOME", home.path().string()};
    // Starts two levels down so Alt+Up and Alt+Home lead to different folders.
    auto explorer = app::ExplorerWindow::create(std::nullopt, home.path("sub/inner"));
    auto theme = kavo_ui::dark_theme();
    auto frame = [&] { explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, theme); };
    auto key = [&](Key k, char32_t c, bool primary, bool alt) {
        explorer->handle_event(KeyEvent{k, c, {primary, false, alt}, false, {}});
        frame();
    };
    auto press = [&](kavo_ui::PointerButton button) {
        explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, {500, 400}, button, {}, 1});
        explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Up, {500, 400}, button, {}, 1});
        frame();
    };
    auto sidebar_shown = [&] {
        std::vector<kavo_ui::AccessNode> nodes;
        explorer->accessibility(nodes);
        // The sidebar counts as shown when any node in the accessibility tree, searched
        // recursively, is named Places.
        std::function<bool(const kavo_ui::AccessNode&)> has = [&](const kavo_ui::AccessNode& n) {
            return n.name == "Places" || std::any_of(n.children.begin(), n.children.end(), has);
        };
        return std::any_of(nodes.begin(), nodes.end(), has);
    };
    frame();

    key(Key::Up, 0, false, true);
    EXPECT_EQ(explorer->pane().folder().current_dir(), home.path("sub")) << "Alt+Up: the parent folder";
    key(Key::Home, 0, false, true);
    EXPECT_EQ(explorer->pane().folder().current_dir(), home.path()) << "Alt+Home: home";
    // Back from home returns to sub, Forward returns home, and the last Back leaves the window in
    // sub for the rest of the test.
    press(kavo_ui::PointerButton::Back);
    EXPECT_EQ(explorer->pane().folder().current_dir(), home.path("sub")) << "the mouse's back button";
    press(kavo_ui::PointerButton::Forward);
    EXPECT_EQ(explorer->pane().folder().current_dir(), home.path());
    press(kavo_ui::PointerButton::Back);

    // Primary+2 and Primary+1 switch Grid and List; Primary+D adds the current folder, sub, to
    // favourites.
    key(Key::Character, '2', true, false);
    EXPECT_EQ(explorer->pane().folder().view_mode(), model::ViewMode::Grid);
    key(Key::Character, '1', true, false);
    EXPECT_EQ(explorer->pane().folder().view_mode(), model::ViewMode::List);
    key(Key::Character, 'd', true, false);
    EXPECT_TRUE(explorer->places().favorites().contains(home.path("sub"))) << "Primary+D: this folder to favourites";

    ASSERT_TRUE(sidebar_shown());
    key(Key::F9, 0, false, false);
    EXPECT_FALSE(sidebar_shown()) << "F9 hides the sidebar";
    key(Key::F9, 0, false, false);
    EXPECT_TRUE(sidebar_shown()) << "and shows it again";

    // Alt+Enter on entry 1 opens a sheet and keeps the window in sub; Escape closes it.
    explorer->pane().folder().selection().select_only(1);
    key(Key::Enter, 0, false, true);
    ASSERT_TRUE(explorer->menus().sheet()) << "Alt+Enter: Properties, not Open";
    EXPECT_EQ(explorer->pane().folder().current_dir(), home.path("sub"));
    key(Key::Escape, 0, false, false);

    // A press on a place opens it with the keyboard in its files.
    auto home_row = explorer->places().sidebar().row_rect(0).center();
    explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, home_row, kavo_ui::PointerButton::Primary, {}, 1});
    explorer->handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Up, home_row, kavo_ui::PointerButton::Primary, {}, 1});
    frame();
    ASSERT_EQ(explorer->pane().folder().current_dir(), home.path());
    // Down after the press focuses entry 0 of the file list, so the keyboard moved to the files.
    key(Key::Down, 0, false, false);
    EXPECT_EQ(explorer->pane().folder().selection().focused(), std::optional<size_t>(0)) << "Down moved through the files, not the places";
}
