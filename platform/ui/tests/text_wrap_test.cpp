#include "kavo_ui/text.hpp"

#include <gtest/gtest.h>

using kavo_ui::TextStyle;
using kavo_ui::wrap_text;

TEST(WrapText, TwoLinesThenAnEllipsisAtTheEnd)
{
    const TextStyle style{13};
    auto fitting = [&](const char* line) { return kavo_ui::text_width(line, style) + 1; };
    const float width = fitting("Sunset over the");
    struct Case {
        const char* name;
        std::string text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits on one line", "notes.txt", width, {"notes.txt"}},
        {"breaks at a space", "Sunset over the bay.png", width, {"Sunset over the", "bay.png"}},
        {"breaks after a dash", "Sunset-over-the-bay.png", fitting("Sunset-over-the-"), {"Sunset-over-the-", "bay.png"}},
        {"breaks after an underscore", "Sunset_over_the_bay.png", fitting("Sunset_over_the_b"), {"Sunset_over_the_", "bay.png"}},
        {"empty", "", width, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap_text(c.text, style, c.width, 2), c.lines) << c.name;

    auto long_name = wrap_text("Sunset over the bay at the end of a long summer day in the south.png", style, width, 2);
    ASSERT_EQ(long_name.size(), 2u);
    EXPECT_EQ(long_name[0], "Sunset over the");
    EXPECT_TRUE(long_name[1].starts_with("bay")) << long_name[1];
    EXPECT_TRUE(long_name[1].ends_with("…")) << "the cut is at the end, never in the middle: " << long_name[1];

    // A name without any break still fills the first line, whole characters only.
    auto unbroken = wrap_text("Sonnenuntergangüberderbucht_Ä́ndern.png", style, kavo_ui::text_width("Sonnenunter", style), 2);
    ASSERT_EQ(unbroken.size(), 2u);
    EXPECT_TRUE(std::string("Sonnenuntergangüberderbucht_Ä́ndern.png").starts_with(unbroken[0]));
    EXPECT_LE(kavo_ui::text_width(unbroken[0], style), kavo_ui::text_width("Sonnenunter", style));
    for (const auto& line : long_name)
        EXPECT_LE(kavo_ui::text_width(line, style), width) << line;

    EXPECT_EQ(wrap_text("Sunset over the bay.png", style, width, 1).size(), 1u);
    EXPECT_TRUE(wrap_text("abc", style, 0.5f, 3).size() <= 3u) << "narrower than a character still ends";
}
