#include "i18n/catalog.hpp"
#include "i18n/plain_texts.hpp"

#include <gtest/gtest.h>

namespace {

using files::i18n::shown_text;

struct LocaleScope {
    explicit LocaleScope(const char* tag) { files::i18n::use_locale(tag); }
    ~LocaleScope() { files::i18n::use_locale(kavo_ui::current_locale()); }
};

// The English of the window is the plain English callers read, word for word, and every plain
// text has its German.
TEST(PlainTexts, EnglishIsTheCallersTextAndGermanExists)
{
    kavo_ui::EmbeddedCatalog en(files::i18n::descriptor(), "en-US");
    kavo_ui::EmbeddedCatalog de(files::i18n::descriptor(), "de-DE");
    for (const auto& plain : files::i18n::plain_text_table()) {
        SCOPED_TRACE(plain.key);
        EXPECT_EQ(en.t(plain.key), plain.english);
        ASSERT_TRUE(de.has(plain.key));
        if (plain.english != "Offline") {  // the same word in German
            EXPECT_NE(de.t(plain.key), plain.english) << "not translated";
        }
    }
}

TEST(PlainTexts, ShownTextsAreLocalisedAloneAsTailsAndAsHeads)
{
    LocaleScope german("de-DE");
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"another file operation is still running", "ein anderer Dateivorgang läuft noch"},
        {"Could not open “a.txt”: the application is no longer installed", "Could not open “a.txt”: die Anwendung ist nicht mehr installiert"},
        {"Historical content unavailable: the history is unavailable", "Früherer Inhalt nicht verfügbar: der Verlauf ist nicht verfügbar"},
        {"Offline", "Offline"},
        {"Sign-in required", "Anmeldung erforderlich"},
        // A short state word is a state only when it stands alone; a file may be called so.
        {"Could not open: Disabled", "Could not open: Disabled"},
        {"Report.txt", "Report.txt"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_text(c.text), c.shown) << c.text;
}

}
