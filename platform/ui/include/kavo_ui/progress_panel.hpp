#pragma once

#include "kavo_ui/widget.hpp"
#include "kavo_ui/widgets.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavo_ui {

// Cards for long operations, stacked above the bottom of the area it is laid out in: each with
// a title, a bar, a line of detail, the current item and a Cancel button. Its owner hands it the
// rows anew whenever they change; a row is identified by its id across updates, so the focus
// of its Cancel button survives.
class ProgressPanel : public Widget {
public:
    struct Row {
        uint64_t id = 0;
        std::string title;
        // 0…1, or none while the total is not known yet (the bar then shows no fill).
        std::optional<float> fraction;
        std::string detail;
        std::string current;
        // The Cancel button is disabled once a cancel was asked for.
        bool cancelling = false;
        bool operator==(const Row&) const = default;
    };

    // `cancel_label` names the buttons; `on_cancel` gets the row's id.
    ProgressPanel(std::string cancel_label, std::function<void(uint64_t)> on_cancel);

    void set_rows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    bool empty() const { return m_rows.empty(); }
    // The panel's height with its rows, laid out from the bottom of the bounds upwards, leaving
    // `bottom_gap` free below (the status bubble).
    void set_bottom_gap(float gap) { m_bottom_gap = gap; }
    // The cards' own area.
    Rect panel_rect(const Theme&) const;

    void layout(const Rect& bounds, const Theme&) override;
    EventResult handle_event(const Event&) override;
    void accessibility(std::vector<AccessNode>&) const override;
    bool take_paint_dirty() override;
    void visit_children(const std::function<void(Widget&)>&) override;

    // The Cancel button of a row (automation, keyboard focus).
    Button* cancel_button(uint64_t id);
    std::vector<uint64_t> row_ids() const;
    // Gives the keyboard focus to one row's Cancel button (none: to no button); Enter or Space
    // then presses it through handle_event.
    void set_focused_row(std::optional<uint64_t> id);

protected:
    void draw_contents(Painter&, const Theme&) override;

private:
    float row_height(const Theme&) const;

    std::string m_cancel_label;
    std::function<void(uint64_t)> m_on_cancel;
    std::vector<Row> m_rows;
    std::vector<std::unique_ptr<Button>> m_buttons;
    float m_bottom_gap = 0;
    float m_row_height = 0;
    // Where the cards were laid out last: a press there belongs to the panel.
    Rect m_panel;
    bool m_paint_dirty = false;
};

// The value a screen reader reads for a fraction: "42%".
std::string percent_text(float fraction);

}
