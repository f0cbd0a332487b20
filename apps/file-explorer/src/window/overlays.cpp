/*
 * Holds the window's one context menu and its optional sheet, together with the SheetFrame that
 * shows the sheet. While the menu is open, events go only to it; otherwise they go to the sheet
 * frame, with the input method's state passed on so that Enter during a composition does not
 * confirm. The frame keeps a pointer into m_sheet, so each step that replaces or resets the sheet
 * clears or resets that pointer, and layout sets it again.
 */
#include "window/overlays.hpp"

namespace files::app {

using namespace kavo_ui;

void Overlays::open_menu(MenuItems items, Point at, std::optional<std::filesystem::path> target, const Rect& bounds, const Theme& theme,
                         std::optional<std::pair<float, float>> keep_clear)
{
    // The menu's earlier items are cleared before the new ones are added.
    m_menu.clear();
    for (auto& item : items)
        m_menu.push(std::move(item));
    m_menu_target = std::move(target);
    m_menu.layout(bounds, theme);
    m_menu.open_at(at, bounds, keep_clear);
}

void Overlays::open_sheet(Sheet sheet, const Rect& bounds, const Theme& theme)
{
    m_menu.close();
    // The frame's pointer is cleared before m_sheet is assigned and set again afterwards.
    m_sheet_frame.set_sheet(nullptr);
    m_sheet = std::move(sheet);
    m_sheet_frame.set_sheet(&*m_sheet);
    m_sheet_frame.set_composing(false);
    // The frame starts on the choice the sheet brings.
    m_sheet_frame.choose(m_sheet->chosen);
    m_sheet_frame.layout(bounds, theme);
}

void Overlays::set_sheet_detail(size_t index, std::string text)
{
    // An index outside the sheet's details, or no open sheet, changes nothing.
    if (m_sheet && index < m_sheet->details.size())
        m_sheet->details[index] = std::move(text);
}

void Overlays::close_sheet()
{
    m_sheet.reset();
    m_sheet_frame.set_sheet(nullptr);
}

std::optional<ConfirmAction> Overlays::confirm_sheet()
{
    if (!m_sheet || !m_sheet->confirm)
        return std::nullopt;
    size_t chosen = m_sheet_frame.chosen();
    // A chosen index within the choices gives that choice; otherwise the sheet's confirm action.
    // For example, with two choices and index 5, the confirm action is used.
    ConfirmAction action = chosen < m_sheet->choices.size() ? m_sheet->choices[chosen] : *m_sheet->confirm;
    // The action was copied before the sheet is closed.
    close_sheet();
    return action;
}

std::optional<ConfirmAction> Overlays::dismiss_sheet()
{
    if (!m_sheet)
        return std::nullopt;
    auto action = m_sheet->dismiss;
    close_sheet();
    return action;
}

Overlays::Handled Overlays::handle_event(const Event& e)
{
    Handled handled;
    if (m_menu.is_open()) {
        // While the menu is open the sheet sees no event, and a chosen item gives its command.
        handled.result = m_menu.handle_event(e);
        if (auto chosen = m_menu.take_chosen())
            handled.command = chosen->command;
        return handled;
    }
    // A composition lasts from the first preedit text until the input method commits or clears
    // it; the Enter that picks a candidate meanwhile must not confirm the sheet.
    if (auto* ime = std::get_if<ImeEvent>(&e))
        m_sheet_frame.set_composing(!ime->preedit.empty());
    else if (std::holds_alternative<TextEvent>(e))
        m_sheet_frame.set_composing(false);
    // The frame reports any outcome separately, alongside whether it handled the event.
    handled.result = m_sheet_frame.handle_event(e);
    handled.sheet_outcome = m_sheet_frame.take_outcome();
    return handled;
}

void Overlays::layout(const Rect& bounds, const Theme& theme)
{
    m_menu.layout(bounds, theme);
    // The pointer is set again on every layout, so it follows m_sheet.
    m_sheet_frame.set_sheet(m_sheet ? &*m_sheet : nullptr);
    m_sheet_frame.layout(bounds, theme);
}

void Overlays::draw_overlay(Painter& p, const Theme& theme)
{
    // The sheet is drawn first, so the menu paints over it.
    m_sheet_frame.draw_overlay(p, theme);
    m_menu.draw_overlay(p, theme);
}

void Overlays::accessibility(std::vector<AccessNode>& out) const
{
    m_sheet_frame.accessibility(out);
    m_menu.accessibility(out);
}

void Overlays::visit_open(const std::function<void(Widget&)>& fn)
{
    // Only open overlays are visited, the menu before the sheet.
    if (m_menu.is_open())
        fn(m_menu);
    if (m_sheet)
        fn(m_sheet_frame);
}

}
