#pragma once

#include "window/menus.hpp"
#include "command/sheet.hpp"

#include "kavo_ui/context_menu.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace files::app {

// What floats over the window: at most one menu and at most one sheet. The menu remembers the
// folder its commands are about (a favourite, the selected folder, the current one); opening a
// sheet closes the menu.
class Overlays {
public:
    void open_menu(MenuItems items, kavo_ui::Point at, std::optional<std::filesystem::path> target, const kavo_ui::Rect& bounds,
                   const kavo_ui::Theme& theme,
                   std::optional<std::pair<float, float>> keep_clear = std::nullopt);
    void open_sheet(Sheet sheet, const kavo_ui::Rect& bounds, const kavo_ui::Theme& theme);
    void close_sheet();
    // Changes one detail line of the open sheet in place: a figure that grows while it is shown.
    void set_sheet_detail(size_t index, std::string text);
    // The open sheet's confirmation, closing it; nothing when it has none.
    std::optional<ConfirmAction> confirm_sheet();
    // The open sheet's dismiss action, closing it; nothing when it has none.
    std::optional<ConfirmAction> dismiss_sheet();
    // The option chosen among the open sheet's choices.
    void choose(size_t index) { m_sheet_frame.choose(index); }
    size_t chosen() const { return m_sheet_frame.chosen(); }

    bool any_open() const { return m_menu.is_open() || m_sheet.has_value(); }
    const kavo_ui::ContextMenu& menu() const { return m_menu; }
    const std::optional<Sheet>& sheet() const { return m_sheet; }
    const std::optional<std::filesystem::path>& menu_target() const { return m_menu_target; }

    // An event while a menu or a sheet is open: the menu command chosen, or what the sheet's
    // buttons and keys asked for.
    struct Handled {
        kavo_ui::EventResult result = kavo_ui::EventResult::Ignored;
        std::optional<std::string> command;
        std::optional<SheetFrame::Outcome> sheet_outcome;
    };
    Handled handle_event(const kavo_ui::Event& e);

    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme& theme);
    void draw_overlay(kavo_ui::Painter& p, const kavo_ui::Theme& theme);
    void accessibility(std::vector<kavo_ui::AccessNode>& out) const;
    bool take_paint_dirty() { return m_menu.take_paint_dirty(); }
    void visit_open(const std::function<void(kavo_ui::Widget&)>& fn);

private:
    kavo_ui::ContextMenu m_menu;
    std::optional<std::filesystem::path> m_menu_target;
    std::optional<Sheet> m_sheet;
    SheetFrame m_sheet_frame;
};

}
