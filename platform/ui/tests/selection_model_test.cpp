#include "kavo_ui/selection_model.hpp"

#include <gtest/gtest.h>

#include <functional>

using kavo_ui::SelectionModel;

namespace {

struct Gesture {
    const char* name;
    std::function<void(SelectionModel&)> apply;
    std::vector<size_t> selected;
    std::optional<size_t> focused;
};

}

TEST(SelectionModel, GesturesProduceTheExpectedSelection)
{
    const Gesture cases[] = {
        {"plain click selects only it", [](auto& s) { s.apply_click(3, false, false); s.apply_click(1, false, false); }, {1}, 1},
        {"primary click toggles and keeps the rest",
         [](auto& s) { s.apply_click(1, false, false); s.apply_click(4, true, false); }, {1, 4}, 4},
        {"primary click on a selected entry removes it",
         [](auto& s) { s.apply_click(1, false, false); s.apply_click(4, true, false); s.apply_click(1, true, false); }, {4}, 1},
        {"shift click selects the range from the anchor",
         [](auto& s) { s.apply_click(2, false, false); s.apply_click(5, false, true); }, {2, 3, 4, 5}, 5},
        {"shift click backwards from the anchor",
         [](auto& s) { s.apply_click(4, false, false); s.apply_click(1, false, true); }, {1, 2, 3, 4}, 1},
        {"a second shift click replaces the range, anchor kept",
         [](auto& s) { s.apply_click(3, false, false); s.apply_click(6, false, true); s.apply_click(2, false, true); }, {2, 3}, 2},
        {"shift click without an anchor selects only it", [](auto& s) { s.apply_click(3, false, true); }, {3}, 3},
        {"move_to extends from the anchor", [](auto& s) { s.move_to(1, false); s.move_to(3, true); }, {1, 2, 3}, 3},
        {"move_to without extend selects only it", [](auto& s) { s.select_all(); s.move_to(2, false); }, {2}, 2},
        {"select_all keeps the focus", [](auto& s) { s.apply_click(5, false, false); s.select_all(); }, {0, 1, 2, 3, 4, 5, 6, 7}, 5},
        {"an index past the end changes nothing", [](auto& s) { s.apply_click(1, false, false); s.apply_click(8, false, false); }, {1}, 1},
        {"clear drops selection, anchor and focus", [](auto& s) { s.apply_click(1, false, false); s.clear(); }, {}, std::nullopt},
        {"an item inserted before moves selection and focus along",
         [](auto& s) { s.apply_click(2, false, false); s.apply_click(4, true, false); s.insert_at(0); }, {3, 5}, 5},
        {"an item inserted after changes nothing", [](auto& s) { s.apply_click(2, false, false); s.insert_at(3); }, {2}, 2},
        {"an item erased before moves them back", [](auto& s) { s.apply_click(2, false, false); s.apply_click(5, true, false); s.erase_at(0); }, {1, 4}, 4},
        {"the erased focused item passes the focus to its neighbour",
         [](auto& s) { s.apply_click(3, false, false); s.apply_click(5, true, false); s.erase_at(5); }, {3}, 5},
        {"the erased last item passes the focus back", [](auto& s) { s.apply_click(7, false, false); s.erase_at(7); }, {}, 6},
        {"the anchor follows an insertion, so Shift extends from the same item",
         [](auto& s) { s.apply_click(2, false, false); s.insert_at(1); s.apply_click(5, false, true); }, {3, 4, 5}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionModel s(8);
        c.apply(s);
        EXPECT_EQ(s.selected(), c.selected);
        EXPECT_EQ(s.selected_count(), c.selected.size());
        EXPECT_EQ(s.focused(), c.focused);
    }
}

TEST(SelectionModel, ClearForgetsTheAnchorSoShiftStartsAfresh)
{
    SelectionModel s(8);
    s.apply_click(2, false, false);
    s.clear();
    s.apply_click(5, false, true);
    EXPECT_EQ(s.selected(), std::vector<size_t>{5});
}
