/*
 * Checks that trim_ascii_space strips only the six ASCII white-space characters, and only at both
 * ends. Inner spaces, non-ASCII bytes, invalid bytes and NUL all stay, and the function also works
 * at compile time.
 */
#include "kavo_services/text.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(TrimAsciiSpace, DropsAsciiWhiteSpaceAtBothEndsOnly)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"nothing to trim", "/tmp", "/tmp"},
        {"every ASCII white space", " \t\n\v\f\r/tmp \t\n\v\f\r", "/tmp"},
        {"inner space stays", "  a b  ", "a b"},
        {"only white space", " \t\r\n ", ""},
        {"empty", "", ""},
        {"no-break space is not ASCII white space", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
        {"invalid bytes stay", "\xFF \xFE", "\xFF \xFE"},
        {"NUL is no white space", "\0 a"s, "\0 a"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavo_services::trim_ascii_space(c.text), c.expected) << c.name;
    // Compile-time use: if the function stops being constexpr, the build fails rather than the
    // test.
    static_assert(kavo_services::trim_ascii_space("  zoom\n") == "zoom");
}
