#pragma once

#include "kavo_ui/widgets.hpp"

namespace files::app {

// The body of one pane: its file view in its scroll area, or a placeholder instead of it
// (loading, errors), or a placeholder over the still present, empty file view (an empty folder
// is a settled view).
class PaneBody final : public kavo_ui::Widget {
public:
    PaneBody(kavo_ui::Scrollable& scroll, kavo_ui::EmptyState& placeholder);

    enum class Mode { View, Placeholder, PlaceholderOverView };
    void set_mode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }

    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    void draw_overlay(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    void visit_children(const std::function<void(kavo_ui::Widget&)>&) override;
    bool take_paint_dirty() override;

private:
    bool view_in_tree() const { return m_mode != Mode::Placeholder; }
    bool placeholder_shown() const { return m_mode != Mode::View; }

    kavo_ui::Scrollable& m_scroll;
    kavo_ui::EmptyState& m_placeholder;
    Mode m_mode = Mode::View;
};

}
