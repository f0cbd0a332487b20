/*
 * Drives the file view with pointer, key and accessibility calls through a fixture, and checks the
 * requests it posts to a shared queue. The fixture owns seven entries and a selection sized to
 * them. Each test calls show() to hand the view a model pointing at those entries and to lay it
 * out, so this must happen before any event, because hit tests need the layout. Requests are
 * drained after each gesture, so one step's requests never count toward the next step's check.
 */
#include "views/file_view/file_view.hpp"

#include <gtest/gtest.h>

using namespace files;
using kavo_ui::PointerAction;
using kavo_ui::PointerButton;
using kavo_ui::PointerEvent;

namespace {

// A view over a few entries, with helpers that read like the user's gestures.
class FileViewHarness : public ::testing::Test {
protected:
    // Members are built in declaration order, and requests is declared before view, so view
    // receives a handle that already exists.
    FileViewHarness() : requests(std::make_shared<command::RequestQueue>()), view(requests)
    {
        // Index i holds the i-th letter, so index 2 is "c" with path "/x/c". The tests rely on
        // this mapping and on the total of 7.
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
            model::DirectoryEntry e;
            e.name = name;
            e.path = std::string("/x/") + name;
            entries.push_back(e);
        }
        // This must follow the loop because the selection is sized from the entry count, which
        // makes indices 0 to 6 valid.
        selection.reset(entries.size());
    }
    // m is taken by value so a test can preset callbacks or a column set. show() always overwrites
    // entries, selection and mode in it, and the 1000 px height leaves room for all seven rows.
    void show(model::ViewMode mode, float width, views::FileView::Model m = {})
    {
        m.entries = &entries;
        m.selection = &selection;
        m.view_mode = mode;
        // The model comes before layout because the geometry computed by layout depends on the
        // view mode.
        view.set_model(m);
        view.layout(kavo_ui::Rect{0, 0, width, 1000}, theme);
    }
    void pointer(PointerAction action, float x, float y, PointerButton button = PointerButton::Primary)
    {
        view.handle_event(PointerEvent{action, {x, y}, button, {}, 1});
    }
    // Only the second modifier flag is set, and the grid test reads it back as the extend flag of
    // MoveSelection.
    void key(kavo_ui::Key k, bool shift = false) { view.handle_event(kavo_ui::KeyEvent{k, 0, {false, shift, false}, false, {}}); }
    // drain() empties the queue, so each call returns only the requests made since the previous
    // call.
    std::vector<command::Request> sent() { return requests->drain(); }

    kavo_ui::Theme theme = kavo_ui::dark_theme();
    model::EntryList entries;
    kavo_ui::SelectionModel selection;
    command::RequestQueueHandle requests;
    views::FileView view;
};

}

// A press on the first list row posts ItemClicked and then PressOnItem. A DragStart is posted only
// after the pointer has moved more than 6 px from the press.
TEST_F(FileViewHarness, AMoveBeyondSixPixelsStartsADrag)
{
    show(model::ViewMode::List, 600);
    pointer(PointerAction::Down, 100, 40);
    auto first = sent();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<command::ItemClicked>(first[0]));
    ASSERT_TRUE(std::holds_alternative<command::PressOnItem>(first[1]));
    EXPECT_EQ(std::get<command::PressOnItem>(first[1]).path, "/x/a");

    // 105 is 5 px from the press at 100, which is under the threshold; 107 is 7 px away and
    // crosses it.
    pointer(PointerAction::Move, 105, 40);
    EXPECT_TRUE(sent().empty()) << "5 px is still a click";
    pointer(PointerAction::Move, 107, 40);
    auto drag = sent();
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::DragStart>(drag[0]));
    // Once a drag has started, further moves post nothing more for the same press.
    pointer(PointerAction::Move, 150, 40);
    EXPECT_TRUE(sent().empty()) << "one drag per press";

    // The requests from this click are drained and discarded, so the following move is checked
    // only for a drag.
    pointer(PointerAction::Down, 100, 40);
    pointer(PointerAction::Up, 100, 40);
    sent();
    pointer(PointerAction::Move, 180, 40);
    EXPECT_TRUE(sent().empty()) << "a release ends the pending press";
}

// The header is hit at y = 15. In a 600 px wide list, x = 400 falls on the Size title and x = 500
// on the Modified title.
TEST_F(FileViewHarness, HeaderPressesSortAndSecondaryPressesAskForTheMenu)
{
    show(model::ViewMode::List, 600);
    pointer(PointerAction::Down, 400, 15);
    auto header = sent();
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(std::get<command::SortByColumn>(header[0]).key, model::SortBy::Size);
    pointer(PointerAction::Down, 500, 15);
    EXPECT_EQ(std::get<command::SortByColumn>(sent()[0]).key, model::SortBy::Modified);

    // Rows start at y = 30 and are 34 px tall, so y = 103 gives (103 − 30) / 34 ≈ 2.1, which is
    // row 2, entry "c".
    pointer(PointerAction::Down, 100, 30 + 34 * 2 + 5, PointerButton::Secondary);
    auto menu = sent();
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(std::get<command::ContextMenuOnItem>(menu[0]).index, 2u);
}

TEST_F(FileViewHarness, DraggingAHeaderEdgeResizesWithoutSorting)
{
    show(model::ViewMode::List, 800);
    auto type = *view.geometry().column(views::Column::Type);
    // Half a margin to the left of the Type column's start lies in the gap before Type, and a
    // press there grabs the edge rather than a title.
    float edge = type.first - view.geometry().margin() / 2;
    pointer(PointerAction::Down, edge, 15);
    pointer(PointerAction::Move, edge - 60, 15);
    pointer(PointerAction::Up, edge - 60, 15);
    EXPECT_TRUE(sent().empty()) << "a drag of an edge is no press on a title";
    auto widened = *view.geometry().column(views::Column::Type);
    // The width grows by exactly the 60 px dragged while the right end stays put, so the drag
    // moved only Type's left side.
    EXPECT_FLOAT_EQ(widened.second - widened.first, type.second - type.first + 60);
    EXPECT_EQ(widened.second, type.second);

    // The width stays through the next model, and a press on the title still sorts.
    show(model::ViewMode::List, 800);
    EXPECT_EQ(*view.geometry().column(views::Column::Type), widened);
    // A press 30 px inside the widened title still sorts, so the edge's hit zone does not cover
    // the title.
    pointer(PointerAction::Down, widened.first + 30, 15);
    auto sort = sent();
    ASSERT_EQ(sort.size(), 1u);
    EXPECT_EQ(std::get<command::SortByColumn>(sort[0]).key, model::SortBy::Type);
}

// item_count gives 12 for "a" and nothing for "b", so the uncounted folder shows "—". The cells
// leave out the name column.
TEST_F(FileViewHarness, CellsTellFolderCountsAndWhereTrashedItemsCameFrom)
{
    entries[0].is_folder = true;
    entries[1].is_folder = true;
    entries[2].size = 2048;
    entries[2].mime_type = "image/png";
    entries[2].name = "c.png";
    // The second field is left empty. With it empty, the Deleted cell of c.png below reads "—".
    model::TrashedFrom from{"/home/u/Pictures", std::nullopt};
    views::FileView::Model m;
    m.item_count = [](const model::DirectoryEntry& e) -> std::optional<uint64_t> {
        if (e.name == "a")
            return 12;
        return std::nullopt;  // b not counted yet
    };
    // The lambda reads the accessibility tree again on each call, so it reflects the latest
    // show(). Node 0 is the list and its children are the rows.
    auto cells_of = [&](size_t row) {
        std::vector<kavo_ui::AccessNode> nodes;
        view.accessibility(nodes);
        return nodes.at(0).children.at(row).cells;
    };
    show(model::ViewMode::List, 800, m);
    EXPECT_EQ(cells_of(0), (std::vector<std::string>{"12 items", "Folder", "—"}));
    EXPECT_EQ(cells_of(1), (std::vector<std::string>{"—", "Folder", "—"}));
    EXPECT_EQ(cells_of(2), (std::vector<std::string>{"2 kB", "PNG image", "—"}));

    // m still carries the item_count callback. trashed_from returns a record only for c.png and
    // null for every other entry.
    m.columns = views::ColumnSet::Trash;
    m.trashed_from = [&](const model::DirectoryEntry& e) { return e.name == "c.png" ? &from : nullptr; };
    show(model::ViewMode::List, 900, m);
    std::vector<kavo_ui::AccessNode> nodes;
    view.accessibility(nodes);
    EXPECT_EQ(nodes.at(0).columns, (std::vector<std::string>{"Name", "Original Location", "Deleted", "Size"}));
    EXPECT_EQ(cells_of(2), (std::vector<std::string>{"/home/u/Pictures", "—", "2 kB"}));
    // Entry "d" has no record and no size set, so all it shows is "0 B".
    EXPECT_EQ(cells_of(3), (std::vector<std::string>{"—", "—", "0 B"})) << "an item without a record";
}

TEST_F(FileViewHarness, GridArrowsMoveByCellsAndRows)
{
    // The width is sized for exactly three grid columns with 5 px to spare.
    show(model::ViewMode::Grid, 10 + 3 * 112 + 2 * 16 + 10 + 5);  // three columns
    ASSERT_EQ(view.geometry().columns(), 3u);
    // Each case starts from index 5 (row 1, column 2). Down would give 8, which is past the last
    // index, so it lands on 6. Up gives 5 − 3 = 2, which shows the view posts requests without
    // moving the selection itself.
    selection.move_to(5, false);
    struct Case {
        kavo_ui::Key key;
        size_t to;
    } cases[] = {{kavo_ui::Key::Down, 6}, {kavo_ui::Key::Up, 2}, {kavo_ui::Key::Right, 6}, {kavo_ui::Key::Left, 4}};
    for (auto c : cases) {
        // With shift held, every MoveSelection must carry extend set to true.
        key(c.key, true);
        auto r = sent();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(std::get<command::MoveSelection>(r[0]).index, c.to);
        EXPECT_TRUE(std::get<command::MoveSelection>(r[0]).extend);
    }
    // In list mode an arrow key posts nothing from the view.
    show(model::ViewMode::List, 600);
    key(kavo_ui::Key::Down);
    EXPECT_TRUE(sent().empty()) << "in the list the explorer moves the focus";
}

TEST_F(FileViewHarness, AccessibleListNamesEveryEntry)
{
    show(model::ViewMode::List, 600);
    // Clicking index 1 selects "b". The list's value is the selected name, and its position is
    // 1-based out of the 7 entries.
    selection.apply_click(1, false, false);
    std::vector<kavo_ui::AccessNode> nodes;
    view.accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    const auto& list = nodes[0];
    EXPECT_EQ(list.role, kavo_ui::AccessRole::List);
    EXPECT_EQ(list.value, "b");
    EXPECT_EQ(list.position, (std::pair<size_t, size_t>{2, 7}));
    ASSERT_EQ(list.children.size(), 7u);
    EXPECT_EQ(list.children[1].name, "b");
    EXPECT_TRUE(list.children[1].states & kavo_ui::k_state_selected);
    EXPECT_FALSE(list.children[0].states & kavo_ui::k_state_selected);
    EXPECT_FALSE(list.children[0].description.empty());
}
