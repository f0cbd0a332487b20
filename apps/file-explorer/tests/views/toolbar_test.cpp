/*
 * Tests which controls the file toolbar shows for a given width, view mode and archive state, what
 * its buttons post, and that labelled buttons fit their text in each locale. Each toolbar shares a
 * path bar and a request queue. Of the five update fields, the fourth is the view mode and the
 * fifth says whether an archive is shown.
 */
#include "i18n/catalog.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <gtest/gtest.h>

using namespace files;

namespace {

// This returns the toolbar's control ids in order after a layout at the given width.
std::vector<std::string> controls_at(float width, model::ViewMode mode, bool archive = false)
{
    auto requests = std::make_shared<command::RequestQueue>();
    views::PathBar path_bar(requests);
    views::FileToolbar toolbar(path_bar, requests);
    toolbar.update({true, true, true, mode, archive});
    auto theme = kavo_ui::dark_theme();
    toolbar.layout(kavo_ui::Rect{0, 0, width, 48}, theme);
    // When layout changes the set of controls it marks the structure as dirty. A second layout
    // then places the new set before the ids are read.
    if (toolbar.take_structure_dirty())
        toolbar.layout(kavo_ui::Rect{0, 0, width, 48}, theme);
    return toolbar.control_ids();
}

}

TEST(FileToolbar, ControlsFollowWidthModeAndArchive)
{
    using V = std::vector<std::string>;
    // Below 760 px the grid toolbar drops forward, the view-mode toggle and the sort menu. At
    // exactly 760 it keeps all six controls.
    EXPECT_EQ(controls_at(759, model::ViewMode::Grid), (V{"files.back", "files.up", "files.view_menu"}));
    EXPECT_EQ(controls_at(760, model::ViewMode::Grid),
              (V{"files.back", "files.forward", "files.up", "files.view-mode", "files.sort_menu", "files.view_menu"}));
    // List mode has no sort menu, and when an archive is shown its extract button takes the place
    // of the view menu.
    EXPECT_EQ(controls_at(1000, model::ViewMode::List), (V{"files.back", "files.forward", "files.up", "files.view-mode", "files.view_menu"}));
    EXPECT_EQ(controls_at(1000, model::ViewMode::List, true),
              (V{"files.back", "files.forward", "files.up", "files.view-mode", "files.archive.extract"}));
    EXPECT_EQ(controls_at(700, model::ViewMode::List, true), (V{"files.back", "files.up", "files.archive.extract"}));
}

TEST(FileToolbar, ButtonsPostTheirActionAndCompactExtractLosesItsText)
{
    auto requests = std::make_shared<command::RequestQueue>();
    views::PathBar path_bar(requests);
    views::FileToolbar toolbar(path_bar, requests);
    toolbar.update({true, false, true, model::ViewMode::List, true});
    auto theme = kavo_ui::dark_theme();
    toolbar.layout(kavo_ui::Rect{0, 0, 700, 48}, theme);
    auto* extract = toolbar.button("files.archive.extract");
    ASSERT_TRUE(extract);
    // At 700 px the extract button loses its text but keeps its accessible name and a 36 px square
    // width.
    EXPECT_TRUE(extract->label().empty());
    EXPECT_EQ(extract->accessible_name(), "Extract Archive");
    EXPECT_FLOAT_EQ(extract->bounds().width(), 36);
    // activate() posts ControlActivated carrying the button's own id.
    toolbar.button("files.back")->activate();
    auto sent = requests->drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::ControlActivated>(sent[0]).action, "files.back");
}

// The labelled buttons take the width their text needs, so no language cuts them, and the row
// still reads left to right without overlaps.
TEST(FileToolbar, LabelledButtonsFitTheirTextInEveryLanguage)
{
    auto theme = kavo_ui::dark_theme();
    for (const char* locale : {"en-US", "de-DE"}) {
        // The destructor restores en-US even when an ASSERT returns early out of the loop body, so
        // a failing locale cannot leak into other tests.
        struct UseLocale {
            explicit UseLocale(const char* tag) { files::i18n::use_locale(tag); }
            ~UseLocale() { files::i18n::use_locale("en-US"); }
        } use(locale);
        auto requests = std::make_shared<command::RequestQueue>();
        views::PathBar path_bar(requests);
        views::FileToolbar toolbar(path_bar, requests);
        toolbar.update({true, true, true, model::ViewMode::Grid, true});
        toolbar.layout(kavo_ui::Rect{0, 0, 1000, 48}, theme);
        for (const char* id : {"files.sort_menu", "files.archive.extract"}) {
            SCOPED_TRACE(std::string(locale) + " " + id);
            auto* button = toolbar.button(id);
            ASSERT_TRUE(button);
            ASSERT_FALSE(button->label().empty());
            // The button draws its label between 10 px insets.
            EXPECT_GE(button->bounds().width() - 20, kavo_ui::text_width(button->label(), theme.scaled(theme.body_strong)));
        }
        auto toggle = toolbar.view_toggle()->bounds();
        auto sort = toolbar.button("files.sort_menu")->bounds();
        auto extract = toolbar.button("files.archive.extract")->bounds();
        // The controls must follow one another left to right, each right edge at or before the
        // next left edge, and all of them must end within the 1000 px row.
        EXPECT_LE(path_bar.bounds().right, toggle.left);
        EXPECT_LE(toggle.right, sort.left);
        EXPECT_LE(sort.right, extract.left);
        EXPECT_LE(extract.right, 1000.0f);
    }
}
