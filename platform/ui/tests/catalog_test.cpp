/*
 * Tests the Fluent parser and EmbeddedCatalog. Parsing keeps header comments and sections and
 * reports syntax errors by line. The catalog chooses plural variants by locale and falls back for
 * missing keys, variables and locales. Also covered are the pseudo-locale and the turning of POSIX
 * locale values into language tags.
 */
#include "kavo_ui/catalog.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;

namespace {

// Holds four messages. "#" lines before the first message are header comments, and the "##" line
// puts the messages after it into section "Counts". "exact" mixes a numeric key with plural
// categories, and "multi" spans two lines.
constexpr std::string_view k_en = R"(# Header line one.
# Header line two.

greeting = Hello, { $name }!

## Counts

item-count = { $count } { $count ->
        [one] item
       *[other] items
    }
exact = { $count ->
        [0] nothing
        [one] one thing
       *[other] { $count } things
    }
multi =
    First line
    second line
)";

constexpr std::string_view k_de = R"(# Kopf.

greeting = Hallo, { $name }!
item-count = { $count } { $count ->
        [one] Objekt
       *[other] Objekte
    }
)";

// The first locale named in the descriptor, en-US, is the one that unknown and invalid locales
// fall back to.
const CatalogSource k_sources[] = {{"en-US", k_en}, {"de-DE", k_de}};
CatalogDescriptor descriptor() { return {"en-US", k_sources}; }

}

TEST(Fluent, ParsesSectionsHeadersAndSelectors)
{
    auto resource = fluent::parse(k_en);
    ASSERT_TRUE(resource) << resource.error().line << ": " << resource.error().message;
    ASSERT_EQ(resource->messages.size(), 4u);
    EXPECT_EQ(resource->header_comments, (std::vector<std::string>{"Header line one.", "Header line two."}));
    EXPECT_EQ(resource->messages[0].section, "");
    EXPECT_EQ(resource->messages[1].section, "Counts");
    // Header lines are stored without their "# " prefix, and the first message, placed before any
    // "##", has an empty section.
    EXPECT_EQ(fluent::variables_of(resource->messages[1].pattern), std::vector<std::string>{"count"});
    // The "*" kept on "other" marks the default variant.
    EXPECT_EQ(fluent::selector_keys_of(resource->messages[1].pattern),
              (std::vector<std::vector<std::string>>{{"one", "*other"}}));
}

TEST(Fluent, SyntaxErrorsNameTheLine)
{
    struct Case {
        const char* source;
        size_t line;
    } cases[] = {
        {"ok = fine\nbroken\n", 2},
        {"a = { $x \n", 1},
        {"a = x\nb = { $n ->\n    [one] one\n    [other] many\n  }\n", 5},  // no default variant, found at the "}"
        {"a = x\na = y\n", 2},
        {"a = one } two\n", 1},
        {"a = { -term }\n", 1},
        {"  indented = x\n", 1},
        {"a =\n\nb = x\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = fluent::parse(c.source);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().line, c.line) << r.error().message;
    }
}

TEST(EmbeddedCatalog, PluralsFollowTheLocale)
{
    for (const char* locale : {"en-US", "de-DE"}) {
        SCOPED_TRACE(locale);
        EmbeddedCatalog catalog(descriptor(), locale);
        bool de = std::string_view(locale) == "de-DE";
        EXPECT_EQ(catalog.t_args("item-count", {{"count", int64_t(1)}}), de ? "1 Objekt" : "1 item");
        EXPECT_EQ(catalog.t_args("item-count", {{"count", int64_t(0)}}), de ? "0 Objekte" : "0 items");
        EXPECT_EQ(catalog.t_args("item-count", {{"count", int64_t(2)}}), de ? "2 Objekte" : "2 items");
        // 1234 is grouped by the locale: "1.234" in de-DE and "1,234" in en-US.
        EXPECT_EQ(catalog.t_args("item-count", {{"count", int64_t(1234)}}), de ? "1.234 Objekte" : "1,234 items");
    }
}

TEST(EmbeddedCatalog, ExactKeysWinAndMultilineBodiesKeepTheirLines)
{
    EmbeddedCatalog catalog(descriptor(), "en-US");
    // The exact key [0] wins over the plural category that 0 would otherwise take; 7 matches no
    // key and takes the default, which prints the count.
    EXPECT_EQ(catalog.t_args("exact", {{"count", int64_t(0)}}), "nothing");
    EXPECT_EQ(catalog.t_args("exact", {{"count", int64_t(1)}}), "one thing");
    EXPECT_EQ(catalog.t_args("exact", {{"count", int64_t(7)}}), "7 things");
    EXPECT_EQ(catalog.t("multi"), "First line\nsecond line");
}

TEST(EmbeddedCatalog, MissingKeysAndVariablesNeverFail)
{
    EmbeddedCatalog catalog(descriptor(), "en-US");
    EXPECT_EQ(catalog.t("no-such-key"), "no-such-key");
    // A missing key returns the key itself, and a missing variable is written as "{$name}" without
    // the spaces of the source.
    EXPECT_EQ(catalog.t("greeting"), "Hello, {$name}!");
    // A selector without its variable takes the default branch.
    EXPECT_EQ(catalog.t("item-count"), "{$count} items");
}

TEST(EmbeddedCatalog, UnknownLocalesUseFallbackTextsButTheirOwnNumbers)
{
    EmbeddedCatalog fr(descriptor(), "fr-FR");
    EXPECT_EQ(fr.text_locale(), "en-US");
    EXPECT_EQ(fr.locale(), "fr-FR");
    // Texts come from en-US, but grouping follows fr-FR and uses U+202F between the thousands.
    EXPECT_EQ(fr.t_args("item-count", {{"count", int64_t(1234)}}), "1\u202f234 items");

    EmbeddedCatalog at(descriptor(), "de-AT");
    // de-AT has no texts of its own and takes de-DE's by matching the language.
    EXPECT_EQ(at.text_locale(), "de-DE");

    for (const char* bad : {"", "!!", "x"}) {
        SCOPED_TRACE(bad);
        EmbeddedCatalog c(descriptor(), bad);
        EXPECT_EQ(c.locale(), "en-US");
        EXPECT_EQ(c.text_locale(), "en-US");
    }
}

// The pseudo-locale marks every text it gives, selectors and variables inside the marks, and
// makes it a third longer; numbers and a missing key stay as the fallback has them, so that a
// text without marks is one that never went through the catalog.
TEST(EmbeddedCatalog, PseudoLocaleMarksAndLengthensEveryText)
{
    for (const char* tag : {"x-pseudo", "X-Pseudo"}) {
        SCOPED_TRACE(tag);
        EmbeddedCatalog pseudo(descriptor(), tag);
        EXPECT_EQ(pseudo.text_locale(), "x-pseudo");
        EXPECT_EQ(pseudo.locale(), "en-US");
        // The tildes add length/3, rounded up: "Hello, Ana!" has 11 characters and gets 4, "1
        // item" has 6 and gets 2. The number keeps en-US grouping because locale() stays en-US.
        EXPECT_EQ(pseudo.t_args("greeting", {{"name", std::string("Ana")}}), "\u27E6Hello, Ana!~~~~\u27E7");
        EXPECT_EQ(pseudo.t_args("item-count", {{"count", int64_t(1234)}}), "\u27E61,234 items~~~~\u27E7");
        EXPECT_EQ(pseudo.t_args("item-count", {{"count", int64_t(1)}}), "\u27E61 item~~\u27E7");
        EXPECT_EQ(pseudo.t("no-such-key"), "no-such-key");
    }
    // Lengthened by characters, not bytes: "Grüße" is five of them.
    EXPECT_EQ(pseudo_text("Grüße"), "\u27E6Grüße~~\u27E7");
    EXPECT_EQ(pseudo_text(""), "\u27E6\u27E7");
}

TEST(Locale, PosixValuesBecomeLanguageTags)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de-DE"}, {"fr_FR", "fr-FR"}, {"en_US.UTF-8@euro", "en-US"}, {"de", "de"},
        {"C", ""},           {"POSIX", ""},       {"C.UTF-8", ""},           {"de-DE", "de-DE"},
        {"x-pseudo", "x-pseudo"},
    };
    for (auto [posix, tag] : cases) {
        SCOPED_TRACE(posix);
        // Codeset and modifier are dropped, "_" becomes "-", C, POSIX and C.UTF-8 give an empty
        // tag, and a value that is already a tag passes through unchanged.
        EXPECT_EQ(locale_tag_from_posix(posix), tag);
    }
}
