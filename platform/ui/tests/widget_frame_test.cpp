#include "kavo_ui/progress_panel.hpp"
#include "kavo_ui/shot_frame.hpp"
#include "kavo_ui/text_input.hpp"
#include "kavo_ui/toggle_group.hpp"
#include "kavo_ui/widgets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kavo_ui;

namespace {

// Writes down what a widget paints, one word per call, with the rectangle of fills and strokes.
class RecordingPainter final : public Painter {
public:
    struct Op {
        std::string what;
        Rect rect{};
        float radius = 0;
        Color color{};
        float width = 0;
    };
    std::vector<Op> ops;

    void fill_rect(const Rect& r, Color c) override { ops.push_back({"fill", r, 0, c}); }
    void fill_rounded_rect(const Rect& r, float radius, Color c) override { ops.push_back({"fill", r, radius, c}); }
    void stroke_rounded_rect(const Rect& r, float radius, Color c, float width) override
    {
        ops.push_back({"stroke", r, radius, c, width});
    }
    void draw_line(Point, Point, Color c, float width) override { ops.push_back({"line", {}, 0, c, width}); }
    void fill_path(const Path&, Color c) override { ops.push_back({"path", {}, 0, c}); }
    void stroke_path(const Path&, Color c, float width) override { ops.push_back({"path", {}, 0, c, width}); }
    void draw_text(const Rect& r, std::string_view, const TextStyle&, Color c, const TextLayout&) override
    {
        ops.push_back({"text", r, 0, c});
    }
    void draw_image_cover(const Rect& r, const Image&, float) override { ops.push_back({"image", r}); }
    void draw_image_contain(const Rect& r, const Image&, float) override { ops.push_back({"image", r}); }
    void push_clip(const Rect&) override {}
    void pop_clip() override {}
    void push_opacity(float) override {}
    void pop_opacity() override {}
    Rect clip_bounds() const override { return {-1e6f, -1e6f, 1e6f, 1e6f}; }

    // Whether any stroke in the focus colour was painted, and the index of the last one.
    std::optional<size_t> last_ring(const Theme& theme) const
    {
        std::optional<size_t> found;
        for (size_t i = 0; i < ops.size(); ++i)
            if (ops[i].what == "stroke" && ops[i].color == theme.focus_ring && ops[i].width == theme.px(2))
                found = i;
        return found;
    }
};

// A widget with a background, a ring it may or may not show, and contents of one fill.
class Framed final : public Widget {
public:
    bool shows_ring = true;

protected:
    void draw_contents(Painter& p, const Theme& theme) override { p.fill_rect(m_bounds.inset(4), theme.accent); }
    std::optional<Background> background(const Theme& theme) const override { return Background{theme.surface, 3}; }
    std::optional<FocusRing> focus_ring(const Theme&) const override
    {
        if (!shows_ring)
            return std::nullopt;
        return FocusRing{m_bounds.inset(-2), 5};
    }
};

// Counts its layouts and the walks over its children.
class Counting final : public Widget {
public:
    int layouts = 0;
    mutable int walks = 0;
    std::vector<Widget*> children;
    void layout(const Rect& bounds, const Theme& theme) override
    {
        ++layouts;
        Widget::layout(bounds, theme);
    }
    void visit_children(const std::function<void(Widget&)>& fn) override
    {
        ++walks;
        for (auto* child : children)
            fn(*child);
    }
};

std::vector<std::string> words(const RecordingPainter& p)
{
    std::vector<std::string> out;
    for (const auto& op : p.ops)
        out.push_back(op.what);
    return out;
}

}

TEST(WidgetFrame, BackgroundThenContentsThenTheRingOnlyWhileFocused)
{
    Theme theme = dark_theme();
    struct Case {
        const char* name;
        bool focused;
        bool shows_ring;
        std::vector<std::string> painted;
    };
    const Case cases[] = {
        {"unfocused", false, true, {"fill", "fill"}},
        {"focused", true, true, {"fill", "fill", "stroke"}},
        {"focused without a ring", true, false, {"fill", "fill"}},
    };
    for (const auto& c : cases) {
        Framed w;
        w.layout(Rect{10, 10, 110, 40}, theme);
        w.shows_ring = c.shows_ring;
        w.set_focused(c.focused);
        RecordingPainter p;
        w.draw(p, theme);
        EXPECT_EQ(words(p), c.painted) << c.name;
        EXPECT_EQ(p.ops.front().color, theme.surface) << c.name << ": the background comes first";
        EXPECT_EQ(p.ops[1].color, theme.accent) << c.name << ": then the contents";
        if (c.painted.size() == 3) {
            EXPECT_EQ(p.ops.back().rect, (Rect{8, 8, 112, 42})) << c.name;
            EXPECT_EQ(p.ops.back().color, theme.focus_ring) << c.name;
        }
    }
}

// The toolkit's own widgets show their ring only while they have the focus: buttons and groups
// through the base, last and around the whole widget; a text field as its border while editing.
TEST(WidgetFrame, ToolkitWidgetsPaintTheirRingLastAndOnlyWhenFocused)
{
    Theme theme = dark_theme();
    Button button("b", "Open");
    ToggleGroup group("g", "View", {{"List", std::nullopt}, {"Grid", std::nullopt}});
    TextInput input("t", "Name");
    input.set_text("report.txt");
    const Rect bounds{20, 20, 220, 52};
    struct Case {
        const char* name;
        Widget* widget;
        std::function<void(bool)> focus;
        Rect ring;
        bool ring_last;
    };
    const Case cases[] = {
        {"button", &button, [&](bool f) { button.set_focused(f); }, bounds.inset(-theme.px(2)), true},
        {"toggle group", &group, [&](bool f) { group.set_focused(f); }, bounds.inset(-theme.px(2)), true},
        // The border sits under the text, which is clipped to start on the border's inner pixels.
        {"text input", &input, [&](bool f) { f ? input.begin_edit() : input.end_edit(); }, bounds, false},
    };
    for (const auto& c : cases) {
        c.widget->layout(bounds, theme);
        RecordingPainter unfocused;
        c.focus(false);
        c.widget->draw(unfocused, theme);
        EXPECT_FALSE(unfocused.last_ring(theme)) << c.name << " shows no ring without the focus";

        RecordingPainter focused;
        c.focus(true);
        c.widget->draw(focused, theme);
        auto ring = focused.last_ring(theme);
        ASSERT_TRUE(ring) << c.name;
        if (c.ring_last)
            EXPECT_EQ(*ring, focused.ops.size() - 1) << c.name << ": nothing is painted over the ring";
        else
            EXPECT_EQ(*ring, 1u) << c.name << ": the ring is the border, right after the background";
        EXPECT_EQ(focused.ops[*ring].rect, c.ring) << c.name;
        c.focus(false);
    }
}

TEST(WidgetLayout, AChildThatAsksIsLaidOutAgainInItsBoundsOnce)
{
    Theme theme = dark_theme();
    Counting root;
    Counting child;
    root.children = {&child};
    root.layout(Rect{0, 0, 400, 300}, theme);
    child.layout(Rect{10, 20, 110, 60}, theme);

    child.invalidate_layout();
    EXPECT_TRUE(lay_out_invalidated(root, theme));
    EXPECT_EQ(child.layouts, 2);
    EXPECT_EQ(child.bounds(), (Rect{10, 20, 110, 60})) << "in the bounds its parent gave it";
    EXPECT_EQ(root.layouts, 1) << "the root is not laid out for a child's request";

    EXPECT_FALSE(lay_out_invalidated(root, theme));
    EXPECT_EQ(child.layouts, 2) << "a request is answered once";
}

TEST(WidgetLayout, AFrameWithoutRequestsDoesNotWalkTheTree)
{
    Theme theme = dark_theme();
    Counting root;
    Counting child;
    root.children = {&child};
    {
        // A widget that asked and went away leaves no request behind.
        Counting gone;
        gone.invalidate_layout();
    }
    EXPECT_FALSE(lay_out_invalidated(root, theme));
    EXPECT_EQ(root.walks, 0);
}

TEST(WidgetLayout, TheNextShotFrameLaysOutWhatAChildAskedFor)
{
    Counting root;
    Counting child;
    root.children = {&child};
    auto frame = ShotFrame::create({200, 100}, shot_theme());
    frame.layout(root);
    child.invalidate_layout();
    frame.draw(root);
    EXPECT_EQ(child.layouts, 1);
    frame.draw(root);
    EXPECT_EQ(child.layouts, 1);
}

// A panel that gains a card moves its buttons up without its owner laying it out again.
TEST(WidgetLayout, ProgressPanelMovesItsButtonsWhenRowsChange)
{
    Theme theme = dark_theme();
    ProgressPanel panel("Cancel", {});
    panel.set_rows({{1, "Copying", 0.5f, "", "", false}});
    panel.layout(Rect{0, 0, 800, 600}, theme);
    lay_out_invalidated(panel, theme);
    float first_alone = panel.cancel_button(1)->bounds().top;

    panel.set_rows({{1, "Copying", 0.5f, "", "", false}, {2, "Moving", 0.1f, "", "", false}});
    EXPECT_TRUE(lay_out_invalidated(panel, theme));
    ASSERT_NE(panel.cancel_button(2), nullptr);
    EXPECT_LT(panel.cancel_button(1)->bounds().top, first_alone) << "the first card moved up for the second";
    EXPECT_GT(panel.cancel_button(2)->bounds().top, panel.cancel_button(1)->bounds().top);
    EXPECT_GT(panel.cancel_button(2)->bounds().width(), 0) << "the new card's button was placed";
}
