/*
 * Draws a stack of job cards anchored to the bottom of its bounds, each with a title, a progress
 * bar, two detail lines and a cancel button. set_rows keeps m_buttons index-aligned with m_rows,
 * and drawing, accessibility, focus and cancel_button lookups all rely on that. layout places the
 * buttons and caches the panel rect and row height for handle_event and accessibility, which get
 * no theme. draw_contents expects layout to have run, since the text and bar end where the buttons
 * begin.
 */
#include "kavo_ui/progress_panel.hpp"

#include "kavo_ui/text.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kavo_ui {

// Floors rather than rounds after clamping to 0–1, so 0.999 reads 99% and only a finished job
// shows 100%; 1.3 gives 100% and -0.2 gives 0%.
std::string percent_text(float fraction)
{
    return fmt::format("{}%", int(std::floor(std::clamp(fraction, 0.0f, 1.0f) * 100.0f)));
}

ProgressPanel::ProgressPanel(std::string cancel_label, std::function<void(uint64_t)> on_cancel)
    : m_cancel_label(std::move(cancel_label)), m_on_cancel(std::move(on_cancel))
{
}

void ProgressPanel::set_rows(std::vector<Row> rows)
{
    // The owner hands the rows over every frame; only a change needs a new paint.
    if (rows == m_rows)
        return;
    // Buttons are matched to rows by an id built from the row id, so a job that stays keeps its
    // button and its state. A matched button leaves a null slot, which the b check skips, so a
    // repeated row id gets a fresh button.
    std::vector<std::unique_ptr<Button>> buttons;
    for (const Row& row : rows) {
        std::string id = fmt::format("kavo.progress.cancel.{}", row.id);
        auto kept = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const auto& b) { return b && b->id() == id; });
        std::unique_ptr<Button> button;
        if (kept != m_buttons.end()) {
            button = std::move(*kept);
        } else {
            button = std::make_unique<Button>(id, m_cancel_label);
            // The handler carries the job id it was made for, not the row index, so it still
            // cancels the right job after rows reorder.
            button->set_on_click([this, job = row.id] {
                if (m_on_cancel)
                    m_on_cancel(job);
            });
        }
        button->set_enabled(!row.cancelling);
        button->set_accessible_name(m_cancel_label + " " + row.title);
        buttons.push_back(std::move(button));
    }
    m_buttons = std::move(buttons);
    m_rows = std::move(rows);
    // The cards stack from the bottom: their buttons move with every row that comes or goes.
    invalidate_layout();
    m_paint_dirty = true;
}

float ProgressPanel::row_height(const Theme& theme) const { return theme.px(78); }

Rect ProgressPanel::panel_rect(const Theme& theme) const
{
    if (m_rows.empty())
        return {};
    // At most 420 px wide, with at least 12 px left on each side. It grows upward from
    // m_bottom_gap above the bottom edge, so three rows make it 234 px tall.
    float w = std::min(theme.px(420), m_bounds.width() - theme.px(24));
    float h = row_height(theme) * float(m_rows.size());
    float x = m_bounds.center().x - w / 2;
    float y = m_bounds.bottom - m_bottom_gap - h;
    return Rect::from_xywh(x, y, std::max(0.0f, w), h);
}

void ProgressPanel::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    Rect panel = panel_rect(theme);
    m_panel = panel;
    m_row_height = row_height(theme);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        Rect card = Rect::from_xywh(panel.left, panel.top + row_height(theme) * float(i), panel.width(), row_height(theme));
        Size size = m_buttons[i]->measure(0, theme);
        // Each button sits 12 px in from its card's right edge and 10 px below its top, 28 px tall
        // at its measured width.
        m_buttons[i]->layout(Rect::from_xywh(card.right - size.width - theme.px(12), card.top + theme.px(10), size.width, theme.px(28)),
                             theme);
    }
}

void ProgressPanel::draw_contents(Painter& p, const Theme& theme)
{
    if (m_rows.empty())
        return;
    Rect panel = panel_rect(theme);
    // A copy shifted 2 px down and painted first shows as the shadow.
    p.fill_rounded_rect(panel.translated(0, theme.px(2)), theme.radius, theme.shadow);
    p.fill_rounded_rect(panel, theme.radius, theme.panel);
    p.stroke_rounded_rect(panel, theme.radius, theme.border, 1);
    float h = row_height(theme);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        Rect card = Rect::from_xywh(panel.left, panel.top + h * float(i), panel.width(), h);
        if (i > 0)
            p.draw_line({card.left + theme.px(12), card.top}, {card.right - theme.px(12), card.top}, theme.border, 1);
        Button& button = *m_buttons[i];
        // Title and bar end 8 px short of the button, which is why layout must have placed the
        // buttons first.
        float text_right = button.bounds().left - theme.px(8);
        Rect title = Rect{card.left + theme.px(12), card.top + theme.px(8), text_right, card.top + theme.px(28)};
        p.draw_text(title, row.title, theme.scaled(theme.body_strong), theme.text, {HAlign::Left, VAlign::Middle, Elide::End});
        Rect bar = Rect{card.left + theme.px(12), card.top + theme.px(34), text_right, card.top + theme.px(40)};
        p.fill_rounded_rect(bar, bar.height() / 2, theme.surface_raised);
        // A row without a fraction shows only the empty track.
        if (row.fraction) {
            Rect fill = bar;
            fill.right = bar.left + bar.width() * std::clamp(*row.fraction, 0.0f, 1.0f);
            if (fill.width() > 0)
                p.fill_rounded_rect(fill, bar.height() / 2, theme.accent);
        }
        Rect detail = Rect{card.left + theme.px(12), card.top + theme.px(44), card.right - theme.px(12), card.top + theme.px(60)};
        p.draw_text(detail, row.detail, theme.scaled(theme.small), theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::End});
        Rect current = Rect{card.left + theme.px(12), card.top + theme.px(60), card.right - theme.px(12), card.top + theme.px(76)};
        p.draw_text(current, row.current, theme.scaled(theme.small), theme.text_muted, {HAlign::Left, VAlign::Middle, Elide::Middle});
        button.draw(p, theme);
    }
}

EventResult ProgressPanel::handle_event(const Event& e)
{
    // Buttons get the event first, and when one takes it the panel is marked for repaint.
    for (auto& button : m_buttons)
        if (button->handle_event(e) == EventResult::Handled) {
            m_paint_dirty = true;
            return EventResult::Handled;
        }
    // Presses and releases over the panel are swallowed so they don't reach what lies beneath it;
    // moves and leaves pass through.
    if (const auto* pointer = std::get_if<PointerEvent>(&e))
        if (!m_rows.empty() && pointer->action != PointerAction::Move && pointer->action != PointerAction::Leave)
            if (m_panel.contains(pointer->position))
                return EventResult::Handled;
    return EventResult::Ignored;
}

void ProgressPanel::accessibility(std::vector<AccessNode>& out) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        AccessNode node;
        node.role = AccessRole::Status;
        node.name = row.title;
        node.value = row.fraction ? percent_text(*row.fraction) : std::string();
        // With a current line, the description is the detail, an em dash, then the current line;
        // otherwise it is the detail alone.
        node.description = row.current.empty() ? row.detail : row.detail + " — " + row.current;
        node.states = k_state_busy;
        node.bounds = Rect::from_xywh(m_panel.left, m_panel.top + m_row_height * float(i), m_panel.width(), m_row_height);
        m_buttons[i]->accessibility(node.children);
        out.push_back(std::move(node));
    }
}

bool ProgressPanel::take_paint_dirty()
{
    bool dirty = std::exchange(m_paint_dirty, false);
    // |= rather than || so every button's flag is taken, even after one has been found dirty.
    for (auto& button : m_buttons)
        dirty |= button->take_paint_dirty();
    return dirty;
}

void ProgressPanel::visit_children(const std::function<void(Widget&)>& fn)
{
    for (auto& button : m_buttons)
        fn(*button);
}

std::vector<uint64_t> ProgressPanel::row_ids() const
{
    std::vector<uint64_t> ids;
    for (const Row& row : m_rows)
        ids.push_back(row.id);
    return ids;
}

void ProgressPanel::set_focused_row(std::optional<uint64_t> id)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_buttons[i]->set_focused(id && m_rows[i].id == *id);
    m_paint_dirty = true;
}

Button* ProgressPanel::cancel_button(uint64_t id)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return m_buttons[i].get();
    return nullptr;
}

}
