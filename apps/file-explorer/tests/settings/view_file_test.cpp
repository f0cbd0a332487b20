#include "settings/view_file.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using files::settings::ViewChoice;

TEST(ViewFile, ReadsWhatItWroteAndKeepsDefaultsForAnythingElse)
{
    kavo_testing::TempTree config;
    EXPECT_EQ(files::settings::read_view_choice(config.path()), ViewChoice{}) << "no file: the defaults";
    ViewChoice chosen{"grid", true, "modified", "descending"};
    files::settings::write_view_choice(config.path(), chosen);
    EXPECT_EQ(files::settings::read_view_choice(config.path()), chosen);

    struct Case {
        const char* name;
        const char* text;
        ViewChoice expected;
    } cases[] = {
        {"not JSON", "grid", {}},
        {"an array", "[\"grid\"]", {}},
        {"a cut object", "{\"view_mode\":\"grid\"", {}},
        {"unknown words stay defaults", R"({"view_mode":"table","sort_by":"colour","sort_order":"up"})", {}},
        {"values of other types", R"({"view_mode":1,"show_hidden":"yes","sort_by":null})", {}},
        {"one field alone", R"({"sort_by":"size"})", {"list", false, "size", "ascending"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::settings::parse_view_choice(c.text), c.expected) << c.name;
}
