/*
 * Tests the view settings file, a ViewChoice written and read as JSON. It holds the view mode, the
 * hidden-file switch, the sort key and order, per-folder choices, a window size and a numbers
 * setting. Parsing keeps the default for any field whose value is missing, of the wrong type or
 * not a known word. Folder entries and the window are accepted only when they pass their own
 * checks.
 */
#include "settings/view_file.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using files::settings::ViewChoice;

TEST(ViewFile, ReadsWhatItWroteAndKeepsDefaultsForAnythingElse)
{
    kavo_testing::TempTree config;
    EXPECT_EQ(files::settings::read_view_choice(config.path()), ViewChoice{}) << "no file: the defaults";
    // Every field differs from the defaults, so the round trip proves each one is written and
    // read.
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
    // "one field alone" shows the defaults: view mode "list", hidden files off and order
    // "ascending", with only sort_by taken from the text.
    for (const auto& c : cases)
        EXPECT_EQ(files::settings::parse_view_choice(c.text), c.expected) << c.name;
}

TEST(ViewFile, FoldersKeepTheirOwnChoiceAndTheLastChoiceHoldsForTheRest)
{
    ViewChoice choice;
    // for_folder returns a folder's own stored choice and otherwise the most recent choice made.
    choice.choose_in("/home/u/Photos", {"grid", "modified", "descending"});
    choice.choose_in("/home/u/Music", {"list", "size", "ascending"});
    EXPECT_EQ(choice.for_folder("/home/u/Photos"), (files::settings::FolderChoice{"grid", "modified", "descending"}));
    EXPECT_EQ(choice.for_folder("/elsewhere"), (files::settings::FolderChoice{"list", "size", "ascending"})) << "the last made";
    choice.choose_in("relative/path", {"grid", "name", "ascending"});
    EXPECT_EQ(choice.folders.size(), 2u) << "only absolute paths are kept";
    choice.window = std::pair{1024, 700};
    choice.numbers = "value";
    // window and numbers are set by hand so that the encode and parse round trip covers them too.
    EXPECT_EQ(files::settings::parse_view_choice(files::settings::encode_view_choice(choice)), choice);

    // The oldest folder gives way once the list is full; a folder chosen again moves to the end.
    ViewChoice full;
    // After k_max_folder_choices + 5 folders, the five oldest (/f/0 to /f/4) have been pushed out,
    // so /f/5 is first; choosing /f/10 again moves it to the end without dropping anything.
    for (size_t i = 0; i < files::settings::k_max_folder_choices + 5; ++i)
        full.choose_in("/f/" + std::to_string(i), {"grid", "size", "ascending"});
    full.choose_in("/f/10", {"list", "type", "descending"});
    ASSERT_EQ(full.folders.size(), files::settings::k_max_folder_choices);
    EXPECT_EQ(full.folders.front().first, "/f/5");
    EXPECT_EQ(full.folders.back().first, "/f/10");
}

TEST(ViewFile, FolderEntriesAndTheWindowAreReadOnlyWhenSound)
{
    struct Case {
        const char* name;
        const char* text;
        size_t folders;
        std::optional<std::pair<int, int>> window;
    } cases[] = {
        {"a folder", R"({"folders":[{"path":"/a","sort_by":"size"}]})", 1, std::nullopt},
        {"relative, empty and non-text paths", R"({"folders":[{"path":"a"},{"path":""},{"path":3},{"view_mode":"grid"},"x"]})", 0,
         std::nullopt},
        {"a path listed twice counts once", R"({"folders":[{"path":"/a"},{"path":"/a","sort_by":"size"}]})", 1, std::nullopt},
        {"folders of another type", R"({"folders":{"path":"/a"}})", 0, std::nullopt},
        {"a window", R"({"window":{"width":900,"height":600}})", 0, std::pair{900, 600}},
        {"a window too small", R"({"window":{"width":10,"height":600}})", 0, std::nullopt},
        {"a window of fractions", R"({"window":{"width":900.5,"height":600}})", 0, std::nullopt},
        {"a window beyond every screen", R"({"window":{"width":900,"height":99999999999}})", 0, std::nullopt},
    };
    // A folder entry must be an object with a non-empty absolute text path, and folders must be an
    // array. The window needs whole numbers within bounds: a width of 10 is too small, 900.5 is
    // not whole and 99999999999 is too large.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = files::settings::parse_view_choice(c.text);
        EXPECT_EQ(choice.folders.size(), c.folders);
        EXPECT_EQ(choice.window, c.window);
    }
    auto twice = files::settings::parse_view_choice(R"({"folders":[{"path":"/a"},{"path":"/a","sort_by":"size"}]})");
    EXPECT_EQ(twice.for_folder("/a").sort_by, "size") << "the later entry";
    // With its slash, long_path is k_max_folder_path + 1 characters long, and an entry that long
    // is dropped.
    std::string long_path = "/" + std::string(files::settings::k_max_folder_path, 'x');
    EXPECT_TRUE(files::settings::parse_view_choice(R"({"folders":[{"path":")" + long_path + R"("}]})").folders.empty());
}
