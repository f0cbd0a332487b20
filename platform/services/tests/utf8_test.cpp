#include "kavo_services/utf8.hpp"
#include "kavo_services/utf8_edit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kavo_services::is_valid_utf8;
using kavo_services::lossy_utf8;

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(LossyUtf8, ReplacesEachInvalidSequenceWithOneReplacementCharacter)
{
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ascii passes through", "plain.txt", "plain.txt"},
        {"valid multi-byte passes through", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"empty", "", ""},
        {"lone continuation byte", "a\x80" "b", "a" + r + "b"},
        {"two continuation bytes", "\x80\xBF", r + r},
        {"Latin-1 byte", "caf\xE9", "caf" + r},
        {"overlong two-byte lead C0", "\xC0\xAF", r + r},
        {"overlong two-byte lead C1", "\xC1\x81", r + r},
        {"truncated two-byte at end", "x\xC3", "x" + r},
        {"truncated three-byte at end", "x\xE2\x82", "x" + r},
        {"truncated four-byte at end", "x\xF0\x9F\x98", "x" + r},
        {"truncated sequence before ascii", "\xE2\x82" "a", r + "a"},
        {"truncated sequence before a valid one", "\xE2\xC3\xA4", r + "\xC3\xA4"},
        {"lead bytes above F4", "\xF5\xFF\xFE", r + r + r},
        {"embedded NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = lossy_utf8(std::string_view(c.input));
        EXPECT_EQ(text, c.expected);
        EXPECT_TRUE(is_valid_utf8(text));
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
    }
}

TEST(LossyUtf8, RejectsOverlongSurrogateAndOutOfRangeForms)
{
    const char* invalid[] = {
        "\xE0\x80\xAF",      // overlong three-byte "/"
        "\xF0\x80\x80\xAF",  // overlong four-byte "/"
        "\xED\xA0\x80",      // UTF-16 surrogate U+D800
        "\xED\xBF\xBF",      // UTF-16 surrogate U+DFFF
        "\xF4\x90\x80\x80",  // above U+10FFFF
    };
    for (const char* bytes : invalid) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
        EXPECT_FALSE(is_valid_utf8(bytes));
        std::string text = lossy_utf8(std::string_view(bytes));
        EXPECT_TRUE(is_valid_utf8(text));
        EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

}

TEST(ApplyTextEdit, KeepsTheBytesOfWhatWasNotEdited)
{
    const std::string r = "\xEF\xBF\xBD";
    struct EditCase {
        const char* name;
        std::string bytes;
        std::string edited;
        std::string expected;
    };
    const EditCase cases[] = {
        {"no edit keeps every byte", "bad\xFF\xFEname.txt", "bad" + r + r + "name.txt", "bad\xFF\xFEname.txt"},
        {"an edited extension", "bad\xFF\xFEname.txt", "bad" + r + r + "name.md", "bad\xFF\xFEname.md"},
        {"an edited start", "caf\xE9.txt", "Le caf" + r + ".txt", "Le caf\xE9.txt"},
        {"text typed over the invalid part", "caf\xE9.txt", "cafe.txt", "cafe.txt"},
        {"everything replaced", "\xFF", "new", "new"},
        {"valid names are plain text", "notes.txt", "notes 2.txt", "notes 2.txt"},
        {"a replacement character typed by the user stays one", "a.txt", "a" + r + ".txt", "a" + r + ".txt"},
        {"an edit between two invalid parts", "\xFF-x-\xFE", r + "-yy-" + r, "\xFF-yy-\xFE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavo_services::apply_text_edit(c.bytes, c.edited), c.expected) << c.name;
}

TEST(Utf8Prefix, CutsAtACharacterBoundaryCountingWhatLossyUtf8Shows)
{
    struct PrefixCase {
        const char* name;
        std::string text;
        size_t max_characters;
        std::string expected;
    } cases[] = {
        {"shorter text stays whole", "abc", 5, "abc"},
        {"exactly the limit", "abc", 3, "abc"},
        {"ascii is cut", "abcdef", 4, "abcd"},
        {"zero keeps nothing", "abc", 0, ""},
        {"a two-byte character is never split", "\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},
        {"four-byte characters count once", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81x", 2, "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},
        {"an invalid byte is one character", "\xFF\xFE" "ab", 3, "\xFF\xFE" "a"},
        {"a truncated sequence is one character", "\xE2\x82" "ab", 2, "\xE2\x82" "a"},
        {"a truncated sequence at the end is kept whole", "ab\xE2\x82", 3, "ab\xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view prefix = kavo_services::utf8_prefix(c.text, c.max_characters);
        EXPECT_EQ(prefix, c.expected);
        EXPECT_EQ(prefix.data(), c.text.data()) << "a view of the text itself";
    }
    const std::string long_status(600, 'x');
    EXPECT_EQ(kavo_services::utf8_prefix(long_status + "\xC3\xA4", 512).size(), 512u);
}
