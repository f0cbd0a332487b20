#pragma once

#include "kavo_ui/widgets.hpp"

namespace files::app {

// The right-hand column of the shell: the toolbar row, then the body (the panes), with the
// status bubble floating above the bottom.
class ContentColumn final : public kavo_ui::Widget {
public:
    ContentColumn(kavo_ui::Widget& header, kavo_ui::Widget& body, kavo_ui::StatusBubble& bubble);

    const kavo_ui::Rect& body_rect() const { return m_body; }

    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    void draw_overlay(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    void visit_children(const std::function<void(kavo_ui::Widget&)>&) override;
    bool take_paint_dirty() override;

private:
    kavo_ui::Widget& m_header_widget;
    kavo_ui::Widget& m_body_widget;
    kavo_ui::StatusBubble& m_bubble;
    kavo_ui::Rect m_header;
    kavo_ui::Rect m_body;
};

}
