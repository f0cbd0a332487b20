/*
 * Tests the favourites file, a newline-separated list of folder paths kept in a configuration
 * folder. It is loaded into a Favorites list together with a handle that saves the list back.
 * Loading trims lines and skips blank ones. It falls back to the six default places when nothing
 * usable is found, when there is no file or when there is no configuration folder. Saving writes
 * the places without a trailing newline, then any lines that named no folder, and never writes
 * over a file it could not read.
 */
#include "kavo_testing/temp_tree.hpp"
#include "settings/favorites_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace files::settings;
using files::views::classify_place;
using files::views::Favorites;
using files::views::PlaceKind;
using kavo_testing::TempTree;

namespace {

// Reads raw bytes, so saved output is compared exactly, including non-UTF-8 bytes and embedded
// NULs.
std::string read(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the user dirs from the home path alone, with std::nullopt as the first argument, so the
// default places sit under /home/u.
kavo_ui::UserDirs dirs_of(const std::filesystem::path& home) { return kavo_ui::UserDirs::parse(std::nullopt, home); }

}

TEST(FavoritesFile, FileLinesAreTrimmedAndBlankLinesSkipped)
{
    TempTree config;
    auto dirs = dirs_of("/home/u");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> places;  // label, path
    } cases[] = {
        {"padded /tmp between blank lines", "\n\n   /tmp  \n", {{"tmp", "/tmp"}}},
        {"home alone", "/home/u", {{"Home", "/home/u"}}},
        {"only blanks", "\n \n\t\n", {}},
        {"a content folder keeps its kind", "/home/u/Music\n/srv/data", {{"Music", "/home/u/Music"}, {"data", "/srv/data"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same favorites file is rewritten for each case and loaded again from the folder.
        config.file("favorites", c.text);
        auto favorites = FavoritesFile::load(config.path(), dirs).favorites;
        if (c.places.empty()) {
            EXPECT_EQ(favorites.places(), Favorites::defaults(dirs)) << "nothing left gives the defaults";
            continue;
        }
        ASSERT_EQ(favorites.places().size(), c.places.size());
        for (size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(favorites.places()[i].label, c.places[i].first);
            EXPECT_EQ(favorites.places()[i].path, c.places[i].second);
        }
    }
    // A folder without the file gives the same defaults as a file with nothing usable in it.
    auto defaults = FavoritesFile::load(config.path("missing"), dirs).favorites.places();
    ASSERT_EQ(defaults.size(), 6u);
    EXPECT_TRUE(defaults[0].is_home);
    EXPECT_EQ(defaults[1].kind, PlaceKind::Documents);
    EXPECT_EQ(defaults[5].kind, PlaceKind::Videos);
}

TEST(FavoritesFile, ChangesAreSavedWithoutATrailingNewlineAndHomeStays)
{
    TempTree config;
    auto dirs = dirs_of("/home/u");
    config.file("favorites", "/home/u\n/a\n/b");
    auto [favorites, file] = FavoritesFile::load(config.path(), dirs);
    file.save(favorites);
    EXPECT_EQ(read(config.path("favorites")), "/home/u\n/a\n/b") << "three entries, two newlines";

    EXPECT_FALSE(favorites.remove("/home/u")) << "the home row is never removed";
    // Trace: [/home/u, /a, /b] becomes [/b, /home/u, /a] when index 2 moves to 0; reorder(0, 3) is
    // past the end and reorder(1, 1) moves nothing, so both fail; removing /a leaves [/b,
    // /home/u].
    EXPECT_TRUE(favorites.reorder(2, 0));
    EXPECT_FALSE(favorites.reorder(0, 3));
    EXPECT_FALSE(favorites.reorder(1, 1));
    EXPECT_TRUE(favorites.remove("/a"));
    file.save(favorites);
    EXPECT_EQ(read(config.path("favorites")), "/b\n/home/u");

    // With no configuration folder, the defaults are loaded and the returned file handle has
    // nowhere to write.
    auto without_config = FavoritesFile::load(std::nullopt, dirs);
    without_config.file.save(without_config.favorites);  // nothing to write to, nothing happens
    EXPECT_EQ(without_config.favorites.places().size(), 6u);
}

TEST(FavoritesFile, LinesThatNameNoFolderAreKeptAndWrittenBackAfterTheFavourites)
{
    TempTree config;
    auto dirs = dirs_of("/home/u");
    using namespace std::string_literals;
    // These lines name no folder: the first does not start with a slash, the second is relative
    // and keeps its spaces, and the third holds a NUL. They must come back byte for byte after the
    // favourites.
    const std::string kept = "\xff\xfe not a path\n  relative/b \n/x\0y"s;
    // The blank line is dropped; /tmp/caf\xe9 is not UTF-8 but is still kept as a folder, with the
    // bad byte shown as U+FFFD in its label.
    config.file("favorites", "/a\n\xff\xfe not a path\n\n  relative/b \n/x\0y\n/tmp/caf\xe9"s);

    auto [favorites, file] = FavoritesFile::load(config.path(), dirs);
    ASSERT_EQ(favorites.places().size(), 2u) << "the good lines survive the bad ones";
    EXPECT_EQ(favorites.places()[0].path, "/a");
    EXPECT_EQ(favorites.places()[1].path.native(), "/tmp/caf\xe9") << "not UTF-8, but a folder all the same";
    EXPECT_EQ(favorites.places()[1].label, "caf\uFFFD");

    favorites.add(classify_place("/d", dirs));
    file.save(favorites);
    // The new place /d goes after the loaded favourites and before the kept lines.
    EXPECT_EQ(read(config.path("favorites")), "/a\n/tmp/caf\xe9\n/d\n" + kept);

    auto again = FavoritesFile::load(config.path(), dirs);
    EXPECT_EQ(again.favorites.places(), favorites.places());
    again.file.save(again.favorites);
    EXPECT_EQ(read(config.path("favorites")), "/a\n/tmp/caf\xe9\n/d\n" + kept) << "a second round changes nothing";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config.path()), {}), 1) << "no staging file left";
}

TEST(FavoritesFile, PathsAreWrittenAsTheirBytesOrNotAtAll)
{
    TempTree config;
    auto dirs = dirs_of("/home/u");
    config.file("favorites", "/home/u");
    auto [favorites, file] = FavoritesFile::load(config.path(), dirs);
    // A newline would split a path into two lines and a trailing space would be trimmed on
    // reading, so those two paths are left out of the file; the other two are raw bytes that read
    // back unchanged.
    for (const char* path : {"/srv/na\xefve", "/tmp/two\nlines", "/tmp/trailing ", "/srv/\xe4\xf6\xfc"})
        favorites.add(classify_place(path, dirs));
    file.save(favorites);
    EXPECT_EQ(read(config.path("favorites")), "/home/u\n/srv/na\xefve\n/srv/\xe4\xf6\xfc")
        << "a path that would read back as another folder is left out of the file";
    EXPECT_EQ(favorites.places().size(), 5u) << "but stays in the list";

    auto reloaded = FavoritesFile::load(config.path(), dirs).favorites;
    ASSERT_EQ(reloaded.places().size(), 3u);
    EXPECT_EQ(reloaded.places()[1].path.native(), "/srv/na\xefve");
    EXPECT_EQ(reloaded.places()[2].path.native(), "/srv/\xe4\xf6\xfc");
}

TEST(FavoritesFile, AFileThatCannotBeReadIsNeverWrittenOver)
{
    TempTree config;
    auto dirs = dirs_of("/home/u");
    // 2u << 20 is 2 MiB of 'x'. Load treats the file as unreadable and gives the defaults, and
    // save must leave its bytes alone rather than replace them with the edited list.
    const std::string huge(std::string(2u << 20, 'x'));
    config.file("favorites", huge);
    auto [favorites, file] = FavoritesFile::load(config.path(), dirs);
    EXPECT_EQ(favorites.places(), Favorites::defaults(dirs));
    favorites.add(classify_place("/srv", dirs));
    file.save(favorites);
    EXPECT_EQ(read(config.path("favorites")), huge);
}
