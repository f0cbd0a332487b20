#include "kavo_ui/text_edit_names.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;

TEST(RenameSelection, SelectsTheNameWithoutItsType)
{
    struct Case {
        const char* name;
        bool is_folder;
        size_t end;  // the selection is [0, end)
    } cases[] = {
        {"report.final.pdf", false, 12},
        {"notes.txt", false, 5},
        {"README", false, 6},
        {"photos.tar.gz", false, 6},
        {"photos.TAR.XZ", false, 6},
        {"guitar.gz", false, 6},
        {".tar.gz", false, 4},
        {".profile", false, 8},
        {".config.json", false, 7},
        {"draft.", false, 6},
        {"...", false, 3},
        {"Übersicht.odt", false, 10},
        {"archive.d", true, 9},
        {"v1.2 release", true, 12},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rename_selection(c.name, c.is_folder), (TextSelection{0, c.end}));
    }
}
