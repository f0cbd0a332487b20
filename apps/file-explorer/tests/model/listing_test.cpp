/*
 * Tests list_directory and list_directory_sorted against real trees built with TempTree. Helpers
 * index results by name, set modification times with utimensat, and read the local offset from
 * localtime_r as a reference. The checks cover per-item status and type, links, names that are not
 * UTF-8, modification times with nanoseconds and UTC offsets across offset switches, and error
 * texts. They also cover permission failures seen from an unprivileged child, large folders, and
 * whether the sorted listing equals the plain listing followed by sort_entries, even while an item
 * changes kind during listing.
 */
#include "support/zone_scope.hpp"
#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using files::model::DirectoryEntry;
using files::model::EntryList;
using files::model::list_directory;
using files::test_support::ZoneScope;
using kavo_testing::TempTree;

// emplace keeps the first entry when a name repeats, which is why the large-folder test compares
// the map's size with the list's.
std::map<std::string, DirectoryEntry> by_name(const EntryList& entries)
{
    std::map<std::string, DirectoryEntry> map;
    for (const auto& e : entries)
        map.emplace(e.name, e);
    return map;
}

// On failure, records a non-fatal failure with the error text and returns an empty list, so the
// caller goes on and fails on its own checks.
EntryList list_or_fail(const std::filesystem::path& folder, bool collaborative = false)
{
    auto listed = list_directory(folder, collaborative);
    EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().text);
    return listed ? *listed : EntryList {};
}

// Sets only the modification time: the first timespec, for access time, is UTIME_OMIT.
// AT_SYMLINK_NOFOLLOW sets a link's own time when the path is a link.
void set_mtime(const std::filesystem::path& path, int64_t seconds, long nanoseconds = 0)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Gives the offset from UTC in seconds that the C library applies at that instant, read from
// tm_gmtoff; it serves as the reference for the listing's offsets.
int32_t offset_by_localtime(int64_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm local;
    localtime_r(&t, &local);
    return static_cast<int32_t>(local.tm_gmtoff);
}

TEST(ListDirectory, EmptyFolderGivesNoEntries)
{
    TempTree tree;
    EXPECT_TRUE(list_or_fail(tree.root()).empty());
}

TEST(ListDirectory, ReportsEachItemsOwnStatusAndType)
{
    TempTree tree;
    tree.file("notes.txt", "hello");
    tree.file("x.tar.gz", "0123456789");
    tree.file(".profile", "export A=1\n");
    tree.file(".txt");
    tree.file("..txt");
    tree.file("README");
    tree.file("trailing.");
    tree.folder("sub");
    tree.folder("album.png");
    tree.symlink("sub", "link-to-sub");
    tree.symlink("notes.txt", "link-to-notes");
    tree.symlink("missing-target", "dangling");
    tree.symlink("notes.txt/x", "through-a-file");
    // A link to itself cannot be resolved, so it must list as broken.
    tree.symlink("loop", "loop");

    // None for plain items, Whole for links whose target resolves, Broken for links whose target
    // cannot be reached.
    enum class Link { None, Whole, Broken };
    struct Expected {
        const char* name;
        bool is_folder;
        std::optional<uint64_t> size;  // nullopt: a folder's own size, whatever the file system says
        const char* mime_type;
        Link link = Link::None;
    };
    const Expected expected[] = {
        {"notes.txt", false, 5, "text/plain"},
        {"x.tar.gz", false, 10, "application/gzip"},
        {".profile", false, 11, "application/octet-stream"},
        // A leading dot alone starts no extension; with a second dot the text after it is one.
        {".txt", false, 0, "application/octet-stream"},
        {"..txt", false, 0, "text/plain"},
        {"README", false, 0, "application/octet-stream"},
        {"trailing.", false, 0, "application/octet-stream"},
        {"sub", true, std::nullopt, "application/octet-stream"},
        {"album.png", true, std::nullopt, "image/png"},
        // A link's own size is the length of its target text; a link to a folder is listed as
        // the folder it opens.
        {"link-to-sub", true, 3, "application/octet-stream", Link::Whole},
        {"link-to-notes", false, 9, "application/octet-stream", Link::Whole},
        {"dangling", false, 14, "application/octet-stream", Link::Broken},
        {"through-a-file", false, 11, "application/octet-stream", Link::Broken},
        {"loop", false, 4, "application/octet-stream", Link::Broken},
    };

    EntryList entries = list_or_fail(tree.root());
    auto map = by_name(entries);
    EXPECT_EQ(entries.size(), std::size(expected)) << "no \".\" or \"..\", nothing dropped";
    for (const auto& row : expected) {
        SCOPED_TRACE(row.name);
        auto it = map.find(row.name);
        ASSERT_NE(it, map.end());
        const DirectoryEntry& e = it->second;
        // Each path is the listed folder joined with the name.
        EXPECT_EQ(e.path, tree.path(row.name));
        EXPECT_EQ(e.is_folder, row.is_folder);
        struct stat own;
        ASSERT_EQ(::lstat(tree.path(row.name).c_str(), &own), 0);
        // The expected size for a folder comes from lstat at the time of the check, so whatever
        // size the file system gives passes.
        EXPECT_EQ(e.size, row.size.value_or(static_cast<uint64_t>(own.st_size)));
        EXPECT_EQ(e.mime_type, row.mime_type);
        EXPECT_EQ(e.is_symlink, row.link != Link::None);
        EXPECT_EQ(e.is_broken_link, row.link == Link::Broken);
        EXPECT_TRUE(e.modified.has_value());
        // A plain listing must set none of the collaborative fields.
        EXPECT_FALSE(e.availability || e.metadata || e.share || e.history || e.content_hash || e.record_id
                     || e.sync_state);
    }
}

// A silent refresh redraws only when the new list differs, so losing a link's target must show
// in the list although the link itself is unchanged.
TEST(ListDirectory, ALinkWhoseTargetGoesAwayListsAsBroken)
{
    TempTree tree;
    tree.file("target.txt", "x");
    tree.symlink("target.txt", "link");
    // at() throws if the name is missing, so an absent link fails the test by exception.
    DirectoryEntry before = by_name(list_or_fail(tree.root())).at("link");
    EXPECT_TRUE(before.is_symlink);
    EXPECT_FALSE(before.is_broken_link);

    std::filesystem::remove(tree.path("target.txt"));
    EntryList after = list_or_fail(tree.root());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].is_broken_link);
    // The whole entry must differ, not just the flag, since list comparison uses the entries' ==.
    EXPECT_NE(after[0], before);
}

TEST(ListDirectory, InvalidUtf8NameIsShownLossilyButThePathKeepsTheBytes)
{
    TempTree tree;
    // Two invalid bytes in the middle of a name. A second file has only an invalid byte after its
    // dot, as its extension.
    const std::string raw = "bad\xFF\xFEname.txt";
    tree.file(raw, "still reachable");
    tree.file("odd.\xFF", "x");

    auto map = by_name(list_or_fail(tree.root()));
    // Each of the two invalid bytes is a sequence of its own.
    auto it = map.find("bad\xEF\xBF\xBD\xEF\xBF\xBD" "name.txt");
    ASSERT_NE(it, map.end());
    // The path keeps the raw bytes, so opening it below reaches the file even though the shown
    // name lost them.
    EXPECT_EQ(it->second.path.native(), (tree.root() / raw).native());
    EXPECT_EQ(it->second.mime_type, "text/plain");

    int fd = ::open(it->second.path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buffer[32] = {};
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // A failed read leaves n at -1, which the length guard turns into an empty string.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "still reachable");

    auto odd = map.find("odd.\xEF\xBF\xBD");
    ASSERT_NE(odd, map.end());
    EXPECT_EQ(odd->second.mime_type, "application/octet-stream") << "an extension that is not UTF-8 gives no type";
}

TEST(ListDirectory, ModifiedTimeCarriesNanosecondsAndTheLocalOffsetAtThatInstant)
{
    // One spring and one autumn switch each: Berlin switches on the hour in UTC, Lord Howe by half
    // an hour at half past, so one hour of UTC holds two offsets there.
    struct Switch {
        const char* zone;
        int64_t at;  // first second of the new offset
        int32_t before;
        int32_t after;
    };
    const Switch switches[] = {
        {"Europe/Berlin", 1711846800, 3600, 7200},
        {"Europe/Berlin", 1729990800, 7200, 3600},
        {"Australia/Lord_Howe", 1712415600, 39600, 37800},
        {"Australia/Lord_Howe", 1728142200, 37800, 39600},
    };
    // Seconds around each switch; negative values fall before it, zero and positive values on or
    // after it.
    const int64_t around[] = {-7200, -3600, -1801, -1800, -60, -1, 0, 1, 59, 1799, 1800, 3599, 3600, 7200};

    for (const auto& s : switches) {
        SCOPED_TRACE(std::string(s.zone) + " at " + std::to_string(s.at));
        ZoneScope zone(s.zone);
        // These checks first confirm, through localtime_r, that the system's zone data puts the
        // switch at exactly that second.
        ASSERT_EQ(offset_by_localtime(s.at - 1), s.before) << "zone data missing?";
        ASSERT_EQ(offset_by_localtime(s.at), s.after);

        TempTree tree;
        for (size_t i = 0; i < std::size(around); ++i)
            set_mtime(tree.file("t" + std::to_string(i)), s.at + around[i], 123456789);

        auto map = by_name(list_or_fail(tree.root()));
        for (size_t i = 0; i < std::size(around); ++i) {
            SCOPED_TRACE("offset from switch " + std::to_string(around[i]));
            const auto& modified = map.at("t" + std::to_string(i)).modified;
            ASSERT_TRUE(modified.has_value());
            EXPECT_EQ(modified->unix_seconds, s.at + around[i]);
            EXPECT_EQ(modified->nanoseconds, 123456789u);
            // Worked example: -1 takes the old offset and 0 the new one; -1801 and -1800 both fall
            // before the switch, 1799 and 1800 after it.
            EXPECT_EQ(modified->utc_offset_seconds, around[i] < 0 ? s.before : s.after);
        }
    }
}

TEST(ListDirectory, LocalCivilTimeFollowsTheOffset)
{
    ZoneScope zone("Europe/Berlin");
    TempTree tree;
    // The last second before the switch used above, and its first second.
    set_mtime(tree.file("before"), 1711846799);
    set_mtime(tree.file("after"), 1711846800);
    auto map = by_name(list_or_fail(tree.root()));

    auto before = map.at("before").modified->local();
    auto after = map.at("after").modified->local();
    EXPECT_EQ(before.year, 2024);
    EXPECT_EQ(before.month, 3u);
    EXPECT_EQ(before.day, 31u);
    // The second before the switch reads 01:59:59 local under the old offset.
    EXPECT_EQ(before.seconds_of_day, 1 * 3600u + 59 * 60u + 59u);
    EXPECT_EQ(after.seconds_of_day, 3 * 3600u) << "02:00 local does not exist that night";
}

TEST(ListDirectory, FailsWithTheSystemTextWhenTheFolderCannotBeOpened)
{
    TempTree tree;
    tree.file("plain-file");
    struct Row {
        const char* name;
        const char* expected;
    };
    // A missing path and a path naming a regular file must give the system's texts for ENOENT and
    // ENOTDIR.
    const Row rows[] = {
        {"vanished", "No such file or directory"},
        {"plain-file", "Not a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto listed = list_directory(tree.path(row.name), false);
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error(), row.expected);
    }
}

// Permission checks only bite without root, so the listings run in a child that dropped it.
TEST(ListDirectory, UnprivilegedUserGetsTheErrorOrNamesWithoutStatus)
{
    TempTree tree;
    // Lets the child reach the three folders after it drops root, so only the folders' own modes
    // decide each outcome.
    tree.open_to_everyone();
    tree.file("readable/inside");
    tree.file("locked/inside");
    tree.file("names-only/file", "content");
    tree.folder("names-only/folder");
    ::chmod(tree.path("readable").c_str(), 0755);
    ::chmod(tree.path("locked").c_str(), 0000);
    // Readable but not searchable: the names can be enumerated, their statuses not.
    ::chmod(tree.path("names-only").c_str(), 0444);

    // Turns a result into one line of text, ordered by name through the map so enumeration order
    // does not matter; errors carry their text.
    auto describe = [](const std::expected<EntryList, std::string>& listed) {
        if (!listed)
            return "error: " + listed.error();
        std::map<std::string, std::string> lines;
        for (const auto& e : *listed)
            lines[e.name] = e.name + (e.is_folder ? " folder " : " file ") + std::to_string(e.size)
                + (e.modified ? " timed" : " untimed");
        std::string text;
        for (const auto& [name, line] : lines)
            text += line + "; ";
        return text;
    };
    // The lambda runs in the unprivileged child, and its text comes back as the outcome; an empty
    // optional means the child never ran.
    auto outcome = kavo_testing::run_unprivileged_text([&] {
        return describe(list_directory(tree.path("readable"), false)) + "| "
            + describe(list_directory(tree.path("locked"), false)) + " | "
            + describe(list_directory(tree.path("names-only"), false));
    });
    ASSERT_TRUE(outcome.has_value()) << "the unprivileged child did not run";
    // The readable sibling shows that the child reaches the tree, so the failure is the folder's.
    EXPECT_EQ(*outcome,
              "inside file 0 timed; | error: Permission denied | "
              "file file 0 untimed; folder file 0 untimed; ");
}

// Big enough that the listing reads statuses on two threads.
TEST(ListDirectory, LargeFolderListsEveryItemOnceWithItsOwnStatus)
{
    TempTree tree;
    constexpr int k_items = 6000;
    for (int i = 0; i < k_items; ++i) {
        // Every tenth name starts with a dot and every fiftieth item is a folder. Files hold i % 7
        // bytes; item 13, for example, holds 6.
        std::string name = (i % 10 == 0 ? "." : "") + std::string("item-") + std::to_string(i) + ".txt";
        if (i % 50 == 0)
            tree.folder(name);
        else
            tree.file(name, std::string(static_cast<size_t>(i % 7), 'x'));
    }

    // The collaborative flag is tried both ways, and each listing must hold the same entries.
    for (bool collaborative : {false, true}) {
        SCOPED_TRACE(collaborative ? "collaborative" : "plain");
        EntryList entries = list_or_fail(tree.root(), collaborative);
        ASSERT_EQ(entries.size(), static_cast<size_t>(k_items));
        auto map = by_name(entries);
        ASSERT_EQ(map.size(), static_cast<size_t>(k_items)) << "a name came twice";
        for (int i = 0; i < k_items; ++i) {
            std::string name = (i % 10 == 0 ? "." : "") + std::string("item-") + std::to_string(i) + ".txt";
            auto it = map.find(name);
            ASSERT_NE(it, map.end()) << name;
            const DirectoryEntry& e = it->second;
            ASSERT_EQ(e.path, tree.path(name));
            ASSERT_EQ(e.is_folder, i % 50 == 0) << name;
            if (!e.is_folder) {
                ASSERT_EQ(e.size, static_cast<uint64_t>(i % 7)) << name;
            }
            // Every name ends in .txt, folders and dotted names included, so all of them map to
            // text/plain.
            ASSERT_EQ(e.mime_type, "text/plain") << name;
            ASSERT_TRUE(e.modified.has_value()) << name;
            // Readers of the collaborative attributes do not exist yet; nothing may appear.
            ASSERT_FALSE(e.availability || e.metadata || e.share || e.history || e.content_hash || e.record_id
                         || e.sync_state);
        }
    }
}

std::vector<std::string> names_of(const EntryList& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

// Files b, A and a and a folder Z: the case tie between A and a keeps the order in which the
// system enumerated them, which the test reads from the unsorted listing.
TEST(ListDirectory, SortedListingKeepsEnumerationOrderForCaseTies)
{
    using files::model::SortBy;
    using files::model::SortOrder;
    TempTree tree;
    tree.file("b");
    tree.file("A");
    tree.file("a");
    tree.folder("Z");
    tree.file(".hidden");

    EntryList listed = list_or_fail(tree.root());
    // Drops .hidden so four names remain; the tie order is read only after that.
    files::model::remove_hidden(listed);
    auto unsorted = names_of(listed);
    ASSERT_EQ(unsorted.size(), 4u);
    // Whether A came before a in enumeration sets the expected order inside the tie.
    bool upper_first = std::find(unsorted.begin(), unsorted.end(), "A") < std::find(unsorted.begin(), unsorted.end(), "a");
    std::vector<std::string> tie = upper_first ? std::vector<std::string> {"A", "a"} : std::vector<std::string> {"a", "A"};

    EntryList ascending = listed;
    files::model::sort_entries(ascending, SortBy::Name, SortOrder::Ascending);
    // Ascending: the folder Z first, then the A and a tie in enumeration order, then b.
    EXPECT_EQ(names_of(ascending), (std::vector<std::string> {"Z", tie[0], tie[1], "b"}));

    EntryList descending = listed;
    files::model::sort_entries(descending, SortBy::Name, SortOrder::Descending);
    // Descending keeps the folder first and puts b before the tie, yet the tie itself keeps its
    // enumeration order.
    EXPECT_EQ(names_of(descending), (std::vector<std::string> {"Z", "b", tie[0], tie[1]}));
}

// Big enough for the two-thread paths, with case ties, equal sizes and times, hidden names and
// names that are not UTF-8: the sorted listing must be exactly the listing followed by the sort.
TEST(ListDirectory, SortedListingIsTheListingFollowedByTheSort)
{
    using files::model::HiddenNames;
    using files::model::SortBy;
    using files::model::SortOrder;
    TempTree tree;
    // U+FFFD, which stands for a byte that is not UTF-8, sorts before the emoji; the raw byte
    // would sort after it.
    const char* stems[] = {"alpha", "Alpha", "ALPHA", ".alpha", "beta", "\xff" "beta", ".\xfe",
                           "\xc3\xa4rger", "\xc3\x84rger", "\xf0\x9f\x98\x80"};
    const char* extensions[] = {"", ".txt", ".TXT", ".png", ".tar.gz", ".\xff"};
    // 3000 items: stems repeat every 10 and extensions every 6, and every thirteenth item is a
    // folder. Files get sizes 0 to 2 and five whole-second times, half of them with 500 ns added,
    // so ties occur under every sort key.
    for (int i = 0; i < 3000; ++i) {
        std::string name = std::string(stems[i % std::size(stems)]) + std::to_string(i % 40) + "-" + std::to_string(i)
            + extensions[i % std::size(extensions)];
        if (i % 13 == 0) {
            tree.folder(name);
        } else {
            auto path = tree.file(name, std::string(static_cast<size_t>(i % 3), 'x'));
            set_mtime(path, 1'700'000'000 + i % 5, (i % 2) * 500);
        }
    }

    // All 16 combinations of key, order and hidden handling are checked.
    for (SortBy sort_by : {SortBy::Name, SortBy::Size, SortBy::Modified, SortBy::Type}) {
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            for (HiddenNames hidden : {HiddenNames::Keep, HiddenNames::Drop}) {
                SCOPED_TRACE(std::string(files::model::to_string(sort_by)) + " " + files::model::to_string(order)
                             + (hidden == HiddenNames::Drop ? " without hidden names" : ""));
                // The reference listing is made anew for each combination and sorted with
                // sort_entries; its hidden names are noted in enumeration order.
                EntryList expected = list_or_fail(tree.root());
                std::vector<std::string> hidden_names;
                for (const auto& e : expected) {
                    if (files::model::is_hidden_name(e.name))
                        hidden_names.push_back(e.name);
                }
                files::model::sort_entries(expected, sort_by, order, hidden);

                auto sorted = files::model::list_directory_sorted(tree.root(), false, sort_by, order, hidden);
                ASSERT_TRUE(sorted.has_value());
                ASSERT_EQ(sorted->entries.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(sorted->entries[i], expected[i]) << "position " << i << ": " << sorted->entries[i].path
                                                               << " instead of " << expected[i].path;
                // When hidden names are dropped, dropped_names must list them in the same order
                // the plain listing gave them.
                EXPECT_EQ(sorted->dropped_names,
                          hidden == HiddenNames::Drop ? hidden_names : std::vector<std::string> {});
            }
        }
    }
}

// An item that keeps changing between file and folder while a big folder is listed: the order by
// name is made before the statuses are read, from the kinds the enumeration gave, so an item that
// changed in between must not end up among the wrong group.
TEST(ListDirectory, SortedListingPutsAnItemThatChangedKindWhereItsStatusSays)
{
    using files::model::HiddenNames;
    using files::model::SortBy;
    using files::model::SortOrder;
    TempTree tree;
    const auto folder = tree.folder("listed");
    for (int i = 0; i < 3000; ++i) {
        if (i % 10 == 0)
            tree.folder("listed/folder-" + std::to_string(i));
        else
            tree.file("listed/file-" + std::to_string(i));
    }
    // flipping is a folder and other-kind a file, so each exchange flips the kind found under the
    // name flipping.
    const auto flipping = tree.folder("listed/flipping");
    const auto other = tree.file("other-kind");

    std::atomic<bool> stop = false;
    std::atomic<int> flips = 0;
    std::jthread flipper([&] {
        while (!stop) {
            // RENAME_EXCHANGE swaps both names in one step, so flipping always exists and only its
            // kind changes.
            if (::renameat2(AT_FDCWD, flipping.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
                ADD_FAILURE() << "could not exchange: " << std::strerror(errno);
                return;
            }
            ++flips;
        }
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto sorted = files::model::list_directory_sorted(folder, false, SortBy::Name, SortOrder::Ascending,
                                                          HiddenNames::Drop);
        ASSERT_TRUE(sorted.has_value());
        // 3000 numbered items plus flipping.
        ASSERT_EQ(sorted->entries.size(), 3001u);
        // Folders come first, so the first file splits the list: nothing after it may be a folder,
        // and each part must be in name order.
        auto first_file = std::find_if(sorted->entries.begin(), sorted->entries.end(),
                                       [](const DirectoryEntry& e) { return !e.is_folder; });
        EXPECT_TRUE(std::none_of(first_file, sorted->entries.end(), [](const DirectoryEntry& e) { return e.is_folder; }));
        auto by_name = [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; };
        EXPECT_TRUE(std::is_sorted(sorted->entries.begin(), first_file, by_name));
        EXPECT_TRUE(std::is_sorted(first_file, sorted->entries.end(), by_name));
    }
    stop = true;
    flipper.join();
    // Checks that the swaps actually ran while the listings were being made.
    EXPECT_GT(flips, 20);
}

TEST(ListDirectory, SortedListingFailsLikeTheListing)
{
    TempTree tree;
    auto sorted = files::model::list_directory_sorted(tree.path("missing"), false, files::model::SortBy::Name,
                                                      files::model::SortOrder::Ascending,
                                                      files::model::HiddenNames::Drop);
    ASSERT_FALSE(sorted.has_value());
    // Besides both failing, the sorted listing's error text must match the plain listing's.
    EXPECT_EQ(sorted.error().text, list_directory(tree.path("missing"), false).error().text);
}

}
