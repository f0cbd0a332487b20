/*
 * Checks sort_entries, which orders a list of directory entries with folders first and then by
 * name, size, modification time or MIME type, keeps entries with equal keys in listing order in
 * both directions, and can drop hidden names. Names compare after full Unicode lower-casing, and
 * the tests hold that lower-casing to ICU's. Entries are built from small Item descriptions, and
 * the larger tests compare the result with reference_sort, a plain stable sort with the comparison
 * written out. Related helpers are checked against the same orders: sorted_place for inserting one
 * entry into a sorted list, lower_case for the folding, and remove_hidden for the filter.
 */
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"

#include <gtest/gtest.h>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using files::model::DirectoryEntry;
using files::model::EntryList;
using files::model::HiddenNames;
using files::model::LocalDateTime;
using files::model::sort_entries;
using files::model::SortBy;
using files::model::SortOrder;

// Defaults give a file of size zero with no modification time and a generic type, so each helper
// below sets only the field its case is about.
struct Item {
    std::string name;
    bool is_folder = false;
    uint64_t size = 0;
    std::optional<LocalDateTime> modified;
    std::string mime_type = "application/octet-stream";
};

// The path is made from the name, so entries with equal names also get equal paths unless the
// caller changes them.
EntryList make_entries(const std::vector<Item>& items)
{
    EntryList entries;
    for (const auto& item : items) {
        DirectoryEntry e;
        e.name = item.name;
        e.path = "/folder/" + item.name;
        e.is_folder = item.is_folder;
        e.size = item.size;
        e.modified = item.modified;
        e.mime_type = item.mime_type;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<std::string> names_of(const EntryList& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

Item file(std::string name)
{
    Item item;
    item.name = std::move(name);
    return item;
}
Item folder(std::string name)
{
    Item item = file(std::move(name));
    item.is_folder = true;
    return item;
}
Item sized(std::string name, uint64_t size, bool is_folder = false)
{
    Item item = file(std::move(name));
    item.size = size;
    item.is_folder = is_folder;
    return item;
}
Item timed(std::string name, std::optional<LocalDateTime> t)
{
    Item item = file(std::move(name));
    item.modified = t;
    return item;
}
Item typed(std::string name, std::string mime)
{
    Item item = file(std::move(name));
    item.mime_type = std::move(mime);
    return item;
}
// Builds a time from seconds since the epoch, nanoseconds and a zone offset in seconds.
LocalDateTime at(int64_t seconds, uint32_t nanoseconds = 0, int32_t offset = 0) { return {seconds, nanoseconds, offset}; }

struct Case {
    const char* name;
    std::vector<Item> items;  // in listing order
    SortBy sort_by;
    SortOrder order;
    std::vector<std::string> expected;
};

TEST(SortEntries, OrdersByKeyWithFoldersFirstAndTiesInListingOrder)
{
    constexpr auto Asc = SortOrder::Ascending;
    constexpr auto Desc = SortOrder::Descending;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {"files b, A, a and folder Z, ascending", {file("b"), file("A"), folder("Z"), file("a")}, SortBy::Name, Asc,
         {"Z", "A", "a", "b"}},
        {"files b, A, a and folder Z, descending", {file("b"), file("A"), folder("Z"), file("a")}, SortBy::Name, Desc,
         {"Z", "b", "A", "a"}},
        {"the case tie follows the listing, not the case", {file("b"), file("a"), folder("Z"), file("A")},
         SortBy::Name, Asc, {"Z", "a", "A", "b"}},
        {"folders first in both orders", {file("a.txt"), folder("Zeta"), file("b.txt"), folder("alpha")},
         SortBy::Name, Desc, {"Zeta", "alpha", "b.txt", "a.txt"}},
        {"digits are characters", {file("file2"), file("file10"), file("file1")}, SortBy::Name, Asc,
         {"file1", "file10", "file2"}},
        {"long names differing after sixteen bytes",
         {file("a-very-long-common-prefix-2"), file("A-VERY-LONG-COMMON-PREFIX-10"), file("a-very-long-common-prefix-1"),
          file("abcdefghijklmnopq"), file("ABCDEFGHIJKLMNOP"), file("abcdefghijklmnop")},
         SortBy::Name, Asc,
         {"a-very-long-common-prefix-1", "A-VERY-LONG-COMMON-PREFIX-10", "a-very-long-common-prefix-2",
          "ABCDEFGHIJKLMNOP", "abcdefghijklmnop", "abcdefghijklmnopq"}},
        // Full lower-case mapping of whole strings, then bytes.
        {"capital sharp s lowers to ß", {file("ßb"), file("ẞa")}, SortBy::Name, Asc, {"ẞa", "ßb"}},
        {"İ lowers to i and a combining dot", {file("İ"), file("iz")}, SortBy::Name, Asc, {"iz", "İ"}},
        {"umlauts fold with their base letter", {file("ÄB"), file("äa")}, SortBy::Name, Asc, {"äa", "ÄB"}},
        {"a final capital sigma lowers to ς, tying with ας", {file("ΑΣ"), file("ας")}, SortBy::Name, Asc,
         {"ΑΣ", "ας"}},
        {"the same tie the other way round", {file("ας"), file("ΑΣ")}, SortBy::Name, Asc, {"ας", "ΑΣ"}},
        {"sizes as unsigned numbers", {sized("max", max), sized("five", 5), sized("dir", 4096, true), sized("zero", 0)},
         SortBy::Size, Asc, {"dir", "zero", "five", "max"}},
        {"sizes descending keep ties in order", {sized("a", 7), sized("b", 9), sized("c", 7)}, SortBy::Size, Desc,
         {"b", "a", "c"}},
        {"absent times first ascending",
         {timed("late", at(100)), timed("none1", std::nullopt), timed("early", at(-5)), timed("none2", std::nullopt),
          timed("oldest", at(std::numeric_limits<int64_t>::min()))},
         SortBy::Modified, Asc, {"none1", "none2", "oldest", "early", "late"}},
        {"absent times last descending",
         {timed("none1", std::nullopt), timed("late", at(100)), timed("none2", std::nullopt), timed("early", at(-5))},
         SortBy::Modified, Desc, {"late", "early", "none1", "none2"}},
        {"nanoseconds order within a second; the offset does not count",
         {timed("b", at(100, 2)), timed("a", at(100, 1)), timed("same-instant-other-zone", at(100, 2, 3600))},
         SortBy::Modified, Asc, {"a", "b", "same-instant-other-zone"}},
        {"types byte for byte, case-sensitive",
         {typed("t", "text/plain"), typed("p", "application/pdf"), typed("T", "Text/plain"), typed("t2", "text/plain")},
         SortBy::Type, Asc, {"T", "p", "t", "t2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EntryList entries = make_entries(c.items);
        sort_entries(entries, c.sort_by, c.order);
        EXPECT_EQ(names_of(entries), c.expected);
    }
}

// Lower-cases UTF-8 text with ICU's full case mapping, with no options and no record of edits;
// this is the yardstick for the sort's own lower-casing.
std::string icu_lower(const std::string& s)
{
    std::string out;
    UErrorCode status = U_ZERO_ERROR;
    icu::StringByteSink<std::string> sink(&out);
    icu::CaseMap::utf8ToLower("", 0, s, sink, nullptr, status);
    return out;
}

// A plain stable sort with the comparison written out, lower-casing every name through ICU.
EntryList reference_sort(EntryList entries, SortBy sort_by, SortOrder order)
{
    auto lower = [](const std::string& s) { return icu_lower(s); };
    // Returns a three-way result so the caller can flip the direction by negating it.
    auto key_compare = [&](const DirectoryEntry& a, const DirectoryEntry& b) -> int {
        switch (sort_by) {
        case SortBy::Name: return lower(a.name).compare(lower(b.name));
        case SortBy::Size: return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
        case SortBy::Modified: {
            if (!a.modified || !b.modified)
                return int(a.modified.has_value()) - int(b.modified.has_value());
            // Only seconds and nanoseconds form the key; the zone offset is left out on purpose so
            // equal instants tie.
            auto ka = std::pair(a.modified->unix_seconds, a.modified->nanoseconds);
            auto kb = std::pair(b.modified->unix_seconds, b.modified->nanoseconds);
            return ka < kb ? -1 : kb < ka ? 1 : 0;
        }
        case SortBy::Type: return a.mime_type.compare(b.mime_type);
        }
        return 0;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const DirectoryEntry& a, const DirectoryEntry& b) {
        // Folders come first in both orders because this check runs before the direction is
        // applied.
        if (a.is_folder != b.is_folder)
            return a.is_folder;
        int c = key_compare(a, b);
        // Negating the result flips only real differences: a tie stays 0, so the stable sort keeps
        // ties in listing order when descending too.
        return (order == SortOrder::Descending ? -c : c) < 0;
    });
    return entries;
}

// Many entries with many ties, enough that the big-list path runs: every field must arrive with
// its entry, in the reference order; dropping hidden names on the way is the same as removing
// them first.
TEST(SortEntries, MatchesAPlainStableSortOnManyTies)
{
    // A fixed seed makes every run build the same four thousand entries.
    std::mt19937 random(20240331);
    // Pieces that differ only in case, and letters whose lower-case forms differ in length, make
    // many names that tie after lower-casing.
    const std::vector<std::string> pieces = {"a", "A", "b", "ä", "Ä", "ß", "ẞ", "İ", "i", "Σ", "σ", "-", "1", "10",
                                             "2", "long-shared-prefix-", "LONG-SHARED-PREFIX-", ".",
                                             // Names over a hundred bytes long, made apart from the others.
                                             std::string(100, 'Z') + "Ä"};
    // Types with NUL bytes: equal to "text/plain" in the first sixteen bytes once padded.
    const std::vector<std::string> types = {"text/plain", "image/png", "Text/plain", "application/octet-stream",
                                            std::string("text/plain\0\0", 12),
                                            std::string("text/plain\0\0\0\0\0\0x", 17)};
    std::vector<Item> items;
    for (int i = 0; i < 4000; ++i) {
        Item item;
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k)
            item.name += pieces[random() % pieces.size()];
        item.is_folder = random() % 5 == 0;
        // Sizes are either a few values near the top of the unsigned range or a few small ones,
        // giving ties and the extreme values together.
        item.size = random() % 4 == 0 ? std::numeric_limits<uint64_t>::max() - random() % 3 : random() % 5;
        if (random() % 3 != 0)
            item.modified = at(int64_t(random() % 5) - 2, random() % 2, int32_t(random() % 3) * 1800);
        item.mime_type = types[random() % types.size()];
        items.push_back(std::move(item));
    }
    EntryList original = make_entries(items);
    for (size_t i = 0; i < original.size(); ++i)
        original[i].path = "/folder/" + std::to_string(i);  // tells equal names apart
    EntryList visible = original;
    files::model::remove_hidden(visible);
    // Names starting with "." are likely among 4000 random names; this makes sure the hidden case
    // really drops something.
    ASSERT_LT(visible.size(), original.size());

    for (HiddenNames hidden : {HiddenNames::Keep, HiddenNames::Drop}) {
        for (SortBy sort_by : {SortBy::Name, SortBy::Size, SortBy::Modified, SortBy::Type}) {
            for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
                SCOPED_TRACE(std::string(files::model::to_string(sort_by)) + " " + files::model::to_string(order)
                             + (hidden == HiddenNames::Drop ? " without hidden names" : ""));
                EntryList sorted = original;
                sort_entries(sorted, sort_by, order, hidden);
                // The reference sorts a list with the hidden names already removed, so the test
                // shows that dropping them during the sort gives the same result.
                EntryList expected = reference_sort(hidden == HiddenNames::Drop ? visible : original, sort_by, order);
                ASSERT_EQ(sorted.size(), expected.size());
                for (size_t i = 0; i < sorted.size(); ++i)
                    ASSERT_EQ(sorted[i], expected[i]) << "position " << i << ": " << sorted[i].path << " instead of "
                                                      << expected[i].path;
            }
        }
    }
}

// Placing entries one by one into a sorted list gives the order a sort of the whole list gives,
// with ties after their equals (an item that appears later joins the end of its equals).
TEST(SortEntries, PlacingOneByOneMatchesSortingTheWhole)
{
    std::mt19937 random(20261214);
    const std::vector<std::string> pieces = {"a", "A", "b", "ä", "ß", "Σ", "σ", "1", "10", "2", "long-shared-prefix-"};
    std::vector<Item> items;
    for (int i = 0; i < 400; ++i) {
        Item item;
        for (int k = 0, n = 1 + int(random() % 3); k < n; ++k)
            item.name += pieces[random() % pieces.size()];
        item.is_folder = random() % 5 == 0;
        item.size = random() % 5;
        if (random() % 3 != 0)
            item.modified = at(int64_t(random() % 5) - 2, random() % 2, 0);
        item.mime_type = random() % 2 ? "text/plain" : "image/png";
        items.push_back(std::move(item));
    }
    EntryList original = make_entries(items);
    for (SortBy sort_by : {SortBy::Name, SortBy::Size, SortBy::Modified, SortBy::Type}) {
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            SCOPED_TRACE(std::string(files::model::to_string(sort_by)) + " " + files::model::to_string(order));
            EntryList placed;
            for (const auto& entry : original)
                placed.insert(placed.begin() + std::ptrdiff_t(files::model::sorted_place(placed, entry, sort_by, order)), entry);
            EntryList sorted = original;
            sort_entries(sorted, sort_by, order);
            ASSERT_EQ(names_of(placed), names_of(sorted));
            // Comparing whole entries as well as names shows that the entries sharing a name also
            // end up in the same order.
            ASSERT_EQ(placed, sorted);
        }
    }
}

// Orders that a sort with a poor choice of pivot splits badly, at lengths on either side of the
// sort's thresholds: ascending and descending runs, an organ pipe, a saw and long runs of ties.
TEST(SortEntries, KeyPatternsThatSplitBadlyStillSortCorrectly)
{
    using Pattern = uint64_t (*)(uint64_t i, uint64_t n);
    // Each pattern gives the size of the i-th of n entries; the names stay unique.
    const std::pair<const char*, Pattern> patterns[] = {
        {"ascending", [](uint64_t i, uint64_t) { return i; }},
        {"descending", [](uint64_t i, uint64_t n) { return n - i; }},
        {"organ pipe", [](uint64_t i, uint64_t n) { return i < n / 2 ? i : n - i; }},
        {"saw", [](uint64_t i, uint64_t) { return i % 97; }},
        {"few keys", [](uint64_t i, uint64_t) { return i % 3; }},
    };
    // The lengths fall on both sides of the sort's size thresholds, so the small-list and big-list
    // paths both run on every pattern.
    for (uint64_t n : {2, 24, 25, 129, 2047, 2048, 6001}) {
        for (auto [pattern_name, pattern] : patterns) {
            SCOPED_TRACE(std::string(pattern_name) + " of " + std::to_string(n));
            std::vector<Item> items(n);
            for (uint64_t i = 0; i < n; ++i)
                items[i].name = "n" + std::to_string(i), items[i].size = pattern(i, n);
            EntryList original = make_entries(items);
            for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
                EntryList sorted = original;
                sort_entries(sorted, SortBy::Size, order, HiddenNames::Keep);
                EXPECT_EQ(sorted, reference_sort(original, SortBy::Size, order)) << files::model::to_string(order);
            }
        }
    }
}

// Every character up to U+00FF, alone and between others, lower-cases as ICU does it; so do
// names with characters beyond that.
TEST(SortEntries, LowerCaseOfEveryLatin1CharacterIsIcus)
{
    // Two bytes are enough for any character up to U+00FF, so no longer UTF-8 forms are needed.
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    };
    // Alone, between others, and at the end of a run of eight ASCII bytes, which are lower-cased
    // at once.
    for (char32_t c = 1; c <= 0xFF; ++c) {
        // Each character is tried alone, between a capital and a two-byte letter, doubled, and
        // right after a run of ASCII, so each context the lower-casing handles differently is
        // covered.
        for (const std::string& name : {utf8(c), "A" + utf8(c) + "\xc3\x89z", utf8(c) + utf8(c),
                                        "@AZ[`az" + utf8(c) + "QUICK_Brown{Fox}"})
            EXPECT_EQ(files::model::lower_case(name), icu_lower(name)) << "U+" << std::hex << uint32_t(c);
    }
    // These names hold characters beyond U+00FF as well, so the wider mapping is checked against
    // ICU too.
    for (std::string name : {"\xc3\x84\xce\xa3\xce\x91\xce\xa3", "\xc4\xb0stanbul", "\xe1\xba\x9e\xc3\x9f"})
        EXPECT_EQ(files::model::lower_case(name), icu_lower(name)) << name;
}

// Small lists go through the same filter: a single hidden entry leaves nothing.
TEST(SortEntries, DroppingHiddenNamesOfShortLists)
{
    // A list holding only a hidden name ends up empty.
    EntryList one = make_entries({file(".only")});
    sort_entries(one, SortBy::Name, SortOrder::Ascending, HiddenNames::Drop);
    EXPECT_TRUE(one.empty());

    EntryList few = make_entries({file("b"), file(".a"), folder(".z"), folder("y"), file("A")});
    sort_entries(few, SortBy::Name, SortOrder::Descending, HiddenNames::Drop);
    // The hidden folder ".z" is dropped as well as the hidden file, then folder "y" leads and the
    // files follow in descending order.
    EXPECT_EQ(names_of(few), (std::vector<std::string> {"y", "b", "A"}));
}

}
