/*
 * Builds the window's child widgets and wires the three accent buttons beside the status bubble. A
 * click on any of them pushes the button's control id onto the request queue.
 */
#include "window/explorer_views.hpp"

#include "i18n/catalog.hpp"

namespace files::app {

// The initializers run in the struct's declaration order. That builds the toolbar, panes and
// bubble before the content column, and the content column before the shell, so each widget exists
// before anything holding a reference to it.
ExplorerViews::ExplorerViews(command::RequestQueueHandle requests, Pane& first, kavo_ui::UserDirs dirs, views::Favorites favourites,
                             std::vector<views::Place> system_places)
    : undo_button("files.undo_trash", i18n::t("files-undo"))
    , details_button("files.show_failures", i18n::t("files-failures-details"))
    , recover_button("files.recover_leftovers", i18n::t("files-leftovers-recover"))
    , user_dirs(std::move(dirs))
    , favorites(std::make_shared<views::Favorites>(std::move(favourites)))
    , sidebar(favorites, std::move(system_places), requests)
    , toolbar(first.path_bar(), requests)
    , content(toolbar, panes, bubble)
    , shell(sidebar, content)
{
    undo_button.set_on_click([requests] { requests->push(command::ControlActivated{"files.undo_trash", std::nullopt}); });
    undo_button.set_kind(kavo_ui::Button::Kind::Accent);
    for (auto* button : {&details_button, &recover_button}) {
        // Each lambda captures its own button's id by value, so a click pushes that id with no
        // argument.
        button->set_on_click([requests, id = button->id()] { requests->push(command::ControlActivated{id, std::nullopt}); });
        button->set_kind(kavo_ui::Button::Kind::Accent);
    }
    details_button.set_accessible_name(i18n::t("files-menu-show-failures"));
    recover_button.set_accessible_name(i18n::t("files-menu-recover-leftovers"));
    // Beside the bubble that says what moved, "Undo" says enough and fits a narrow window; a
    // screen reader still hears the full command.
    undo_button.set_accessible_name(i18n::t("files-undo-move-trash"));
}

}
