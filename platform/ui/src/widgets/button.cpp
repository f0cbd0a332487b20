/*
 * Implements a push button that can carry a label, an icon or both, and runs its callback when
 * clicked or when Enter or Space is pressed while it has focus. Pointer presses go through
 * PressBehavior, which supplies the pressed and hovered state used for the fill. Each setter asks
 * for a repaint only when its value actually changes. The button also reports itself for
 * accessibility with its name, state and "press" action.
 */
#include "kavo_ui/widgets.hpp"

namespace kavo_ui {

Button::Button(std::string id, std::string label, std::function<void()> on_click)
    : m_label(std::move(label)), m_on_click(std::move(on_click))
{
    m_id = std::move(id);
}

void Button::set_label(std::string label)
{
    if (m_label == label)
        return;
    m_label = std::move(label);
    m_paint_dirty = true;
}

void Button::set_icon(std::optional<Icon> icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    m_paint_dirty = true;
}

void Button::set_enabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Clearing the press state keeps a disabled button from staying drawn as pressed or hovered.
    m_press.reset();
    m_paint_dirty = true;
}

void Button::focus_changed() { m_paint_dirty = true; }

void Button::activate()
{
    // Does nothing while disabled or when there is no callback.
    if (m_enabled && m_on_click)
        m_on_click();
}

Size Button::measure(float, const Theme& theme)
{
    float w = theme.px(28);
    // With no label the width is a fixed theme.px(28). A label adds more padding when an icon sits
    // beside it.
    if (!m_label.empty())
        w = text_width(m_label, theme.scaled(theme.body_strong)) + theme.px(m_icon ? 44 : 28);
    return {w, theme.px(32)};
}

std::optional<Background> Button::background(const Theme& theme) const
{
    Color fill = m_kind == Kind::Accent ? theme.accent : m_kind == Kind::Flat ? Color{0, 0, 0, 0} : theme.surface_raised;
    if (m_enabled && m_press.pressed())
        fill = m_kind == Kind::Accent ? theme.focus_ring : theme.pressed;
    else if (m_enabled && m_press.hovered() && m_kind != Kind::Accent)
        fill = m_kind == Kind::Flat ? theme.hover : theme.border;
    // An idle Flat button is transparent, so no background is drawn at all.
    if (!fill.a)
        return std::nullopt;
    return Background{fill, theme.px(6)};
}

std::optional<FocusRing> Button::focus_ring(const Theme& theme) const
{
    // A negative inset grows the ring two pixels outside the button.
    return FocusRing{m_bounds.inset(-theme.px(2)), theme.px(8)};
}

void Button::draw_contents(Painter& p, const Theme& theme)
{
    Color ink = !m_enabled ? theme.text_disabled : m_kind == Kind::Accent ? theme.accent_text : theme.text;
    Rect content = m_bounds.inset(theme.px(10), 0);
    if (m_icon) {
        float s = theme.px(18);
        // An icon without a label is centred. With a label, the icon sits at the left and the
        // label starts 6 px after it.
        float x = m_label.empty() ? m_bounds.center().x - s / 2 : content.left;
        draw_icon(p, *m_icon, Rect::from_xywh(x, m_bounds.center().y - s / 2, s, s), ink);
        content.left = x + s + theme.px(6);
    }
    if (!m_label.empty())
        p.draw_text(content, m_label, theme.scaled(theme.body_strong), ink,
                    {m_icon ? HAlign::Left : HAlign::Center, VAlign::Middle, Elide::End});
}

EventResult Button::handle_event(const Event& e)
{
    if (auto* key = std::get_if<KeyEvent>(&e)) {
        bool press = key->key == Key::Enter || (key->key == Key::Character && key->character == U' ');
        // Only Enter or Space without any modifier activates, and only when focused and enabled.
        if (!focused() || !m_enabled || !press || key->modifiers != Modifiers{})
            return EventResult::Ignored;
        activate();
        return EventResult::Handled;
    }
    auto* pointer = std::get_if<PointerEvent>(&e);
    if (!pointer || !m_enabled)
        return EventResult::Ignored;
    auto result = m_press.handle(*pointer, m_bounds);
    // Any change of press or hover state needs a repaint.
    if (result != PressBehavior::Result::None)
        m_paint_dirty = true;
    if (result == PressBehavior::Result::Activated)
        activate();  // last: the callback may change or even replace the button's owner state
    bool inside = m_bounds.contains(pointer->position);
    // Moves and leaves are reported as ignored so other widgets still see hover motion. Other
    // pointer actions count as handled only inside the button.
    return inside && pointer->action != PointerAction::Move && pointer->action != PointerAction::Leave
        ? EventResult::Handled
        : EventResult::Ignored;
}

void Button::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode node;
    node.role = AccessRole::Button;
    node.name = m_accessible_name.empty() ? m_label : m_accessible_name;
    // A description equal to the name would only repeat it, so it is left empty.
    node.description = m_description == node.name ? std::string() : m_description;
    node.bounds = m_bounds;
    if (!m_enabled)
        node.states |= k_state_disabled;
    if (focused())
        node.states |= k_state_focused;
    node.actions = {"press"};
    out.push_back(std::move(node));
}

}
