#pragma once

#include "pane/pane_body.hpp"

#include "kavo_ui/widgets.hpp"

#include <functional>
#include <string>
#include <vector>

namespace files::app {

// The panes of the window side by side, each an equal share of the width with a line between
// them. One pane fills the row and adds nothing of its own; with several, each is a group named
// after its folder, so that assistive technology tells them apart.
class PaneRow final : public kavo_ui::Widget {
public:
    struct Entry {
        PaneBody* body = nullptr;
        std::string name;
    };
    void set_panes(std::vector<Entry> panes) { m_panes = std::move(panes); }
    // Called with a pane's index when a press lands in it, before the press reaches the pane,
    // so that what the press asks for acts on that pane.
    void set_on_press(std::function<void(size_t)> on_press) { m_on_press = std::move(on_press); }
    size_t size() const { return m_panes.size(); }

    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    void draw_overlay(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    void visit_children(const std::function<void(kavo_ui::Widget&)>&) override;
    bool take_paint_dirty() override;

private:
    std::vector<Entry> m_panes;
    std::function<void(size_t)> m_on_press;
};

}
