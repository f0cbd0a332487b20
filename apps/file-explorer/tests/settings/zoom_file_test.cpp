/*
 * Tests the zoom setting kept in a "zoom" file inside a config folder. read_zoom trims the text
 * and reads an optionally signed whole number, clamps it to the steps -2 through 6, and reads
 * anything else, any missing folder or file, and any special or oversized file as 0. write_zoom
 * writes the bare decimal text, and zoom_factor turns a step into a scale.
 */
#include "kavo_testing/temp_tree.hpp"
#include "settings/zoom_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace files::settings;
using kavo_testing::TempTree;

TEST(ZoomFile, ReadsTrimmedSignedNumbersClampedToTheSteps)
{
    TempTree config;
    const std::pair<const char*, int> cases[] = {
        {"0", 0},   {"3", 3},     {" 2\n", 2},  {"+4", 4},  {"-1", -1},   {"-2", -2},   {"-9", -2},   {"42", 6},
        {"abc", 0}, {"", 0},      {"1.5", 0},   {"--1", 0}, {"3 4", 0},   {"+", 0},     {"99999999999999999999999", 6},
    };
    // Worked cases: "-9" clamps up to -2, "42" and the 23-digit value clamp down to 6 instead of
    // failing, and "1.5", "--1", "3 4" and "+" are all rejected as 0.
    for (auto [text, step] : cases) {
        SCOPED_TRACE(text);
        config.file("zoom", text);
        EXPECT_EQ(read_zoom(config.path()), step);
    }
    EXPECT_EQ(read_zoom(config.path("missing")), 0);
    EXPECT_EQ(read_zoom(std::nullopt), 0);
}

TEST(ZoomFile, AnythingButASmallRegularFileReadsAsZeroAtOnce)
{
    TempTree config;
    ::mkfifo(config.path("zoom").c_str(), 0600);
    EXPECT_EQ(read_zoom(config.path()), 0) << "a pipe in place of the file is not waited on";
    std::filesystem::remove(config.path("zoom"));
    config.folder("zoom");
    EXPECT_EQ(read_zoom(config.path()), 0);
    std::filesystem::remove(config.path("zoom"));
    // Trimmed, this text would be "3", but at 101 bytes the whole file is refused before it is
    // parsed.
    config.file("zoom", std::string(100, ' ') + "3");
    EXPECT_EQ(read_zoom(config.path()), 0) << "longer than any zoom file";
}

TEST(ZoomFile, WritesDecimalTextWithoutANewline)
{
    TempTree tree;
    auto config = tree.path("new/config");
    write_zoom(config, -2);
    std::ifstream in(config / "zoom");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "-2");
    EXPECT_EQ(read_zoom(config), -2);
    write_zoom(config, 5);
    EXPECT_EQ(read_zoom(config), 5);
    // A count of 1 shows the write leaves no temporary or backup file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config), {}), 1) << "nothing left beside it";
    // The two extremes: step 6 is a factor of 1.9 and step -2 is 0.7.
    EXPECT_FLOAT_EQ(zoom_factor(6), 1.9f);
    EXPECT_FLOAT_EQ(zoom_factor(-2), 0.7f);
}
