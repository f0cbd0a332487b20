/*
 * Checks that name sorting can compare runs of digits either as text or by their value, and checks
 * the byte keys that append_natural_key builds from names. The choice is a setting that
 * set_number_order changes outside any one sort, so the ByValue fixture turns value order on for
 * each of its tests and back to text order when the test ends. The fixture's sorted helper wraps
 * plain names into entries, sorts them by name and reads the names back out.
 */
#include "model/natural_order.hpp"
#include "model/sorting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace files::model;

namespace {

// Sorts by value for one test and puts the text order back afterwards.
class ByValue : public ::testing::Test {
protected:
    // The order is not held by the fixture object, so the destructor must restore text order or
    // every later test would sort by value.
    ByValue() { set_number_order(NumberOrder::ByValue); }
    ~ByValue() override { set_number_order(NumberOrder::AsText); }

    // Only the name decides the order here; the path is filled in so each entry looks like a real
    // listing entry.
    static std::vector<std::string> sorted(std::vector<std::string> names, SortOrder order = SortOrder::Ascending)
    {
        EntryList entries;
        for (auto& name : names) {
            DirectoryEntry e;
            e.name = name;
            e.path = "/x/" + name;
            entries.push_back(std::move(e));
        }
        sort_entries(entries, SortBy::Name, order);
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }
};

}

TEST_F(ByValue, NumbersInNamesCompareByTheirValue)
{
    struct Case {
        const char* label;
        std::vector<std::string> expected;  // also the order by value
    } cases[] = {
        {"a number after a prefix", {"f1", "f2", "f10", "f11", "f100"}},
        {"numbers inside names", {"img2-final.png", "img12-draft.png", "img12-final.png"}},
        {"a stem ends before a longer one", {"Grüe.txt", "Grüe 2.txt", "Grüe 10.txt"}},
        {"case does not count", {"File2", "file10", "FILE11"}},
        {"leading zeros keep the value", {"v1", "v002", "v03", "v10"}},
        {"digits before letters, as in text", {"1", "9", "10", "a", "b"}},
        {"versions", {"1.2.9", "1.2.10", "1.10.0"}},
        {"a run of more than 255 digits", {std::string(300, '1'), std::string(301, '1'), std::string(300, '1') + "2"}},
    };
    // A fixed seed keeps every run's shuffles the same, and one engine shared by all cases gives
    // each case a different permutation.
    std::mt19937 shuffle_seed(46);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto shuffled = c.expected;
        std::shuffle(shuffled.begin(), shuffled.end(), shuffle_seed);
        EXPECT_EQ(sorted(shuffled), c.expected);
        auto reversed = c.expected;
        std::reverse(reversed.begin(), reversed.end());
        // The descending result must be the exact reverse, which holds only because no expected
        // list contains two names that tie.
        EXPECT_EQ(sorted(shuffled, SortOrder::Descending), reversed);
    }
}

TEST_F(ByValue, TheTextOrderIsTheDefaultAndComesBack)
{
    EXPECT_EQ(sorted({"f10", "f2"}), (std::vector<std::string>{"f2", "f10"}));
    // With text order back, "f10" comes first because '1' sorts before '2' byte by byte.
    set_number_order(NumberOrder::AsText);
    EXPECT_EQ(sorted({"f2", "f10"}), (std::vector<std::string>{"f10", "f2"}));
}

TEST(NaturalKey, RunsOfDigitsAndDotsBecomeBytesThatCompareInOrder)
{
    auto key = [](std::string_view name) {
        std::string out;
        append_natural_key(out, name);
        return out;
    };
    // The leading zeros of "007" are gone from the key, so "v002" and "v03" sort by value among
    // the other versions.
    EXPECT_EQ(key("f007.txt"), std::string("f0\x01" "7\x01txt"));
    EXPECT_EQ(key("0"), std::string("0\x01" "0"));
    EXPECT_EQ(key("ab"), "ab");
    // A run of 256 digits comes out as a piece of 255 digits followed by a piece of one digit.
    EXPECT_EQ(key(std::string(256, '9')), "0\xff" + std::string(255, '9') + "0\x01" "9");
    // Even for an empty name the key holds no NUL byte.
    EXPECT_EQ(key("").find('\0'), std::string::npos);
}
