/*
 * Checks the two embedded Fluent catalogs, en-US and de-DE, as text. They must parse in the order
 * the descriptor lists them, and the source locale's keys, header and sections must match exact
 * lists. The German file must mirror the English one message by message: same keys, sections,
 * variables and selector keys. Chosen messages must render to exact strings, and plural selectors
 * must pick one branch for 1 and a shared one for 0 and 2. German texts are also scanned for
 * spacing and wording rules. Helpers parse a source, find a message's first selector, flatten a
 * pattern to searchable text, and replace substrings.
 */
#include "i18n/catalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fluent = kavo_ui::fluent;

namespace {

// Positions in `descriptor().sources`. The first test pins English at 0 and German at 1.
constexpr size_t k_en = 0;
constexpr size_t k_de = 1;

// Parses one embedded source. A parse error is recorded as a non-fatal failure with the locale and
// line, and an empty resource is returned, so callers fail on counts rather than stop.
fluent::Resource parse_source(size_t index)
{
    const auto& source = files::i18n::descriptor().sources[index];
    auto resource = fluent::parse(source.source);
    if (!resource) {
        ADD_FAILURE() << source.locale << ".ftl line " << resource.error().line << ": " << resource.error().message;
        return {};
    }
    return std::move(*resource);
}

// Only the first selector in a pattern is returned. A pattern without one yields `nullptr`, and
// callers treat that as "not a plural message".
const fluent::Select* first_select(const fluent::Pattern& pattern)
{
    for (const auto& element : pattern.elements)
        if (auto* select = std::get_if<fluent::Select>(&element))
            return select;
    return nullptr;
}

// The pattern's own words, variables as "{}", each selector branch on a line of its own.
std::string literal_text(const fluent::Pattern& pattern)
{
    // Newlines around each branch keep the end of one branch from running into the start of the
    // next. A search for " …" or "z. B." therefore never matches across two branches.
    std::string text;
    for (const auto& element : pattern.elements) {
        if (auto* literal = std::get_if<std::string>(&element))
            text += *literal;
        else if (std::holds_alternative<fluent::VariableRef>(element))
            text += "{}";
        else
            for (const auto& variant : std::get<fluent::Select>(element).variants)
                text += "\n" + literal_text(*variant.value) + "\n";
    }
    return text;
}

// Searching resumes just past the inserted text, so a replacement that contains `from` is not
// matched again. For example, "12 of 12" with "12" becoming "#" gives "# of #".
std::string replace_all(std::string text, const std::string& from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}

TEST(CatalogContent, BothSourcesParseInDescriptorOrder)
{
    auto descriptor = files::i18n::descriptor();
    EXPECT_EQ(descriptor.fallback_locale, "en-US");
    ASSERT_EQ(descriptor.sources.size(), 2u);
    EXPECT_EQ(descriptor.sources[k_en].locale, "en-US");
    EXPECT_EQ(descriptor.sources[k_de].locale, "de-DE");
    // Parses each source directly rather than through `parse_source`, so that both parse errors
    // can be reported in one run.
    for (size_t i = 0; i < descriptor.sources.size(); ++i) {
        auto resource = fluent::parse(descriptor.sources[i].source);
        if (!resource)
            ADD_FAILURE() << descriptor.sources[i].locale << ".ftl line " << resource.error().line << ": "
                          << resource.error().message;
    }
}

TEST(CatalogContent, SourceLocaleHasItsKeysSectionsAndHeader)
{
    auto en = parse_source(k_en);
    EXPECT_EQ(en.header_comments, (std::vector<std::string>{
                                      "Files — source locale (en-US).",
                                      "Collaboration, availability, history and received-share surfaces are the",
                                      "first migrated tranche. Variables are data, never preformatted Fluent source.",
                                  }));
    // The count is fixed, and it equals the sum of the section counts below. Every added or
    // removed message must update both.
    ASSERT_EQ(en.messages.size(), 740u);
    EXPECT_EQ(en.messages.front().key, "files-time-unknown");

    std::set<std::string> keys;
    for (const auto& m : en.messages) {
        // Each key needs the `files-` prefix and must occur only once. The set insert returns
        // false on a repeat.
        EXPECT_TRUE(m.key.starts_with("files-")) << m.key;
        EXPECT_TRUE(keys.insert(m.key).second) << "duplicate " << m.key;
    }

    // Sections in source order with the number of keys each holds.
    const std::vector<std::pair<std::string, size_t>> expected_sections = {
        {"", 1},
        {"Keyboard shortcuts", 13},
        {"Availability actions and status", 32},
        {"Properties and availability sheet", 25},
        {"Sharing", 56},
        {"History and conflict resolution", 73},
        {"Accessible collaborative state", 15},
        {"Service and received-share errors/status", 40},
        {"Application chrome and navigation", 22},
        {"List, empty/error state and accessibility", 49},
        {"Properties", 34},
        {"Ordinary operation results", 32},
        {"Context, view and sort menus", 32},
        {"Archives", 15},
        {"File-operation validation", 39},
        {"Interrupted operations and failure details", 14},
        {"Background operations and undo history", 46},
        {"Open With", 12},
        {"Remote file accounts", 9},
        {"Nearby Send status and what waits", 14},
        {"Plain texts of refusals and states, as the window shows them", 41},
        {"Command line", 37},
        {"Remote file accounts: results, details and actions", 17},
        {"Sharing links", 1},
        {"Version history panel", 23},
        {"Undoing a restore", 2},
        {"Published actions and why they cannot run", 28},
        {"Quick preview", 15},
        {"Tabs", 3},
    };
    // Consecutive messages with the same section form one run. A section name that comes back
    // later opens a second run, so the comparison also checks that each section is contiguous and
    // in order.
    std::vector<std::pair<std::string, size_t>> sections;
    for (const auto& m : en.messages) {
        if (sections.empty() || sections.back().first != m.section)
            sections.push_back({m.section, 0});
        ++sections.back().second;
    }
    EXPECT_EQ(sections, expected_sections);
}

TEST(CatalogContent, GermanMatchesTheSourceStructurally)
{
    auto en = parse_source(k_en);
    auto de = parse_source(k_de);
    ASSERT_FALSE(de.header_comments.empty());
    EXPECT_NE(de.header_comments.front().find("en-US.ftl"), std::string::npos);
    // Messages are compared by position, so German must keep the English order. `ASSERT_EQ` on the
    // key stops at the first misaligned message instead of reporting every one after it.
    ASSERT_EQ(de.messages.size(), en.messages.size());
    for (size_t i = 0; i < en.messages.size(); ++i) {
        const auto& e = en.messages[i];
        const auto& d = de.messages[i];
        SCOPED_TRACE(e.key + " (de-DE.ftl line " + std::to_string(d.line) + ")");
        ASSERT_EQ(d.key, e.key);
        EXPECT_EQ(d.section, e.section);
        // Translations may reword freely but must use the same variables and the same selector
        // keys as English.
        EXPECT_EQ(fluent::variables_of(d.pattern), fluent::variables_of(e.pattern));
        EXPECT_EQ(fluent::selector_keys_of(d.pattern), fluent::selector_keys_of(e.pattern));
    }
}

TEST(CatalogContent, TellingRowsRenderExactly)
{
    using kavo_ui::CatalogArgs;
    using files::i18n::arg;
    using files::i18n::count_arg;
    struct Row {
        const char* locale;
        const char* key;
        CatalogArgs args;
        const char* expected;
    };
    const Row rows[] = {
        {"en-US", "files-app-title", {}, "Files"},
        {"en-US", "files-time-unknown", {}, "unknown time"},
        {"en-US", "files-item-count", {count_arg("count", 1)}, "1 item"},
        {"en-US", "files-item-count", {count_arg("count", 5)}, "5 items"},
        {"en-US", "files-selected-count", {arg("base", "5 items"), count_arg("count", 2)}, "5 items  ·  2 selected"},
        {"en-US", "files-empty-trash-summary", {count_arg("count", 1)}, "1 item will be removed from Trash."},
        {"en-US", "files-empty-trash-summary", {count_arg("count", 3)}, "All 3 items will be removed from Trash."},
        {"en-US", "files-undo-trash-restored", {count_arg("count", 1)}, "Restored 1 item"},
        {"en-US", "files-undo-trash-restored", {count_arg("count", 4)}, "Restored 4 items"},
        {"en-US", "files-archive-extracted", {count_arg("count", 1)}, "Extracted 1 file"},
        {"en-US", "files-archive-extracted", {count_arg("count", 2)}, "Extracted 2 files"},
        {"en-US", "files-share-invalid-uses", {}, "Share links require a use limit from 1 to 1,000"},
        {"en-US", "files-merge-review-checking-detail", {},
         "Kavo is comparing both changes with their shared base. Nothing is changed while this runs."},
        {"en-US", "files-a11y-panel-details", {arg("title", "Trash"), arg("summary", "3 items"), arg("details", "a. b")},
         "Trash. 3 items. a. b. Press Escape to close"},
        {"en-US", "files-place-favourites", {}, "Favourites"},
        {"en-US", "files-place-favorites", {}, "Favorites"},
        {"en-US", "files-menu-new-file", {}, "New File  ›"},
        {"en-US", "files-new-folder-default-name", {}, "New Folder"},
        {"de-DE", "files-new-folder-default-name", {}, "Neuer Ordner"},
        // Counts choose their noun's form wherever a noun follows them.
        {"en-US", "files-archive-extracted-partial", {count_arg("count", 1), arg("failures", "b.zip: bad")}, "Extracted 1 file; b.zip: bad"},
        {"en-US", "files-archive-extracted-partial", {count_arg("count", 3), arg("failures", "b.zip: bad")}, "Extracted 3 files; b.zip: bad"},
        {"de-DE", "files-archive-extracted-partial", {count_arg("count", 1), arg("failures", "b.zip: kaputt")}, "1 Datei entpackt; b.zip: kaputt"},
        {"de-DE", "files-archive-extracted-partial", {count_arg("count", 3), arg("failures", "b.zip: kaputt")}, "3 Dateien entpackt; b.zip: kaputt"},
        {"en-US", "files-drag-items", {count_arg("count", 1)}, "1 item"},
        {"de-DE", "files-drag-items", {count_arg("count", 2)}, "2 Objekte"},
        // One item to delete for good is named; several are counted.
        {"en-US", "files-permanent-delete-title", {count_arg("count", 1), arg("name", "notes.txt")}, "Permanently delete “notes.txt”?"},
        {"en-US", "files-permanent-delete-title", {count_arg("count", 2), arg("name", "notes.txt")}, "Permanently delete 2 items?"},
        {"de-DE", "files-permanent-delete-title", {count_arg("count", 1), arg("name", "notes.txt")}, "„notes.txt“ endgültig löschen?"},
        {"de-DE", "files-permanent-delete-title", {count_arg("count", 2), arg("name", "notes.txt")}, "2 Objekte endgültig löschen?"},
        {"en-US", "files-undo", {}, "Undo"},
        {"de-DE", "files-undo", {}, "Rückgängig"},
        {"de-DE", "files-share-choice-month", {}, "läuft nach 30\u00a0Tagen ab"},
        {"de-DE", "files-remote-running", {}, "Vorgang im Online-Speicher läuft\u00a0…"},
        // Undo and redo name their operation after a colon; "Wiederholen" is only redo.
        {"de-DE", "files-menu-undo", {arg("operation", "Umbenennen")}, "Rückgängig: Umbenennen"},
        {"de-DE", "files-menu-redo", {arg("operation", "Umbenennen")}, "Wiederholen: Umbenennen"},
        {"de-DE", "files-nearby-retry", {}, "Erneut versuchen"},
        {"de-DE", "files-close-running-confirm", {}, "Vorgänge abbrechen und schließen"},
        {"de-DE", "files-remote-menu-delete", {}, "Auf dem Server löschen"},
        // What failed is counted with its noun, in both languages.
        {"en-US", "files-pasted-with-failures", {count_arg("count", 0), count_arg("failed", 1)}, "Pasted 0 items (1 failed)"},
        {"en-US", "files-pasted-with-failures", {count_arg("count", 1), count_arg("failed", 1)}, "Pasted 1 item (1 failed)"},
        {"de-DE", "files-pasted-with-failures", {count_arg("count", 1), count_arg("failed", 2)}, "1 Objekt eingefügt (2 fehlgeschlagen)"},
        {"en-US", "files-moved-with-failures", {count_arg("moved", 3), arg("destination", "box"), count_arg("failed", 1)},
         "Moved 3 items to “box” (1 failed)"},
        {"de-DE", "files-moved-with-failures", {count_arg("moved", 1), arg("destination", "box"), count_arg("failed", 1)},
         "1 Objekt nach „box“ verschoben (1 fehlgeschlagen)"},
        // A submenu opens in place: its item promises no further question.
        {"en-US", "files-menu-open-with", {}, "Open With"},
        {"de-DE", "files-menu-send-nearby", {}, "Per Nahversand senden"},
    };
    // A fresh catalog is built for each row's locale, so rows of either language can be mixed in
    // any order.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.key);
        kavo_ui::EmbeddedCatalog catalog(files::i18n::descriptor(), row.locale);
        ASSERT_TRUE(catalog.has(row.key));
        // `count_arg` gives a number that drives plural selection, while `arg` gives plain text.
        // The 0-count row of `files-pasted-with-failures` therefore takes the "items" form.
        EXPECT_EQ(catalog.t_args(row.key, row.args), row.expected);
    }

    kavo_ui::EmbeddedCatalog en(files::i18n::descriptor(), "en-US");
    // Only the start of this long message is pinned.
    EXPECT_TRUE(en.t("files-merge-review-guard").starts_with("Kavo rechecks the exact base and both revisions"));

    // The extracted-files message is nothing but its selector.
    auto resource = parse_source(k_en);
    for (const auto& m : resource.messages)
        if (m.key == "files-archive-extracted") {
            // The message must consist of a single element, and that element must be the selector,
            // with no text outside it.
            ASSERT_EQ(m.pattern.elements.size(), 1u);
            EXPECT_TRUE(std::holds_alternative<fluent::Select>(m.pattern.elements.front()));
        }
}

// For every plural message of both locales, 1 takes its own branch while 0 and 2 share the
// default one; the item count is checked against its branch texts word for word.
TEST(CatalogContent, PluralBranchesFollowTheCountInBothLocales)
{
    // Both passes must get back the locale they asked for. A silent fallback to en-US would make
    // the German pass test English again.
    for (size_t index : {k_en, k_de}) {
        std::string locale(files::i18n::descriptor().sources[index].locale);
        kavo_ui::EmbeddedCatalog catalog(files::i18n::descriptor(), locale);
        ASSERT_EQ(catalog.text_locale(), locale);
        auto resource = parse_source(index);
        size_t plural_messages = 0;
        for (const auto& m : resource.messages) {
            const auto* select = first_select(m.pattern);
            if (!select)
                continue;
            ++plural_messages;
            SCOPED_TRACE(locale + " " + m.key);
            // Renders with the selector's own variable set to `n`, then turns the digits of `n`
            // into "#". For example, "0 items" and "2 items" both become "# items", while 1 gives
            // "# item".
            auto render = [&](int64_t n) {
                return replace_all(catalog.t_args(m.key, {{select->variable, n}}), std::to_string(n), "#");
            };
            // A message whose text also contains the digits of `n` elsewhere would be changed by
            // the replacement as well. These checks assume the count is the only such number.
            EXPECT_EQ(render(0), render(2));
            EXPECT_NE(render(1), render(2));

            if (m.key == "files-item-count") {
                // Returns the branch text only when the branch is a single literal. Otherwise it
                // returns a marker string that cannot equal a rendering, so the check fails with a
                // readable value.
                auto branch = [&](std::string_view key) {
                    for (const auto& v : select->variants)
                        if (v.key == key && v.value->elements.size() == 1)
                            return std::get<std::string>(v.value->elements.front());
                    return std::string("(no plain branch ") + std::string(key) + ")";
                };
                // The rendering must be the number, one space, and then the branch text exactly.
                EXPECT_EQ(catalog.t_args(m.key, {files::i18n::count_arg("count", 1)}), "1 " + branch("one"));
                EXPECT_EQ(catalog.t_args(m.key, {files::i18n::count_arg("count", 0)}), "0 " + branch("other"));
                EXPECT_EQ(catalog.t_args(m.key, {files::i18n::count_arg("count", 2)}), "2 " + branch("other"));
            }
        }
        EXPECT_GT(plural_messages, 0u);
    }
}

// German as a German reader needs it: a no-break space keeps "…" and the parts of "z. B." and of
// a number with its unit together, and the words that read as something else stay out.
TEST(CatalogContent, GermanTypographyAndTerms)
{
    auto de = parse_source(k_de);
    // Each phrase is searched for as a plain substring of the flattened text, so it also matches
    // inside longer words.
    const std::string misleading[] = {
        "Automatische Speicherung",  // reads as autosave; the storage location is managed
        "Die Sicherheit",            // reads as a security check; it is about safe copies
        "Sichere Zusammenführung",   // reads as backing up
        "In Dateien",                // "in files": the app's name is no place
        "angeheftet", "Anheftung",   // kept offline has one name
        "Kollaboration",             // collaborative has one name
        "geteilter Link", "Link zur", "Senden in der Nähe",
        "Replik",                    // a copy is a "Kopie"
        "Entfernte", "entfernten",   // reads as "removed": remote is "auf dem Server", "Online-Speicher"
    };
    for (const auto& m : de.messages) {
        SCOPED_TRACE(m.key + " (de-DE.ftl line " + std::to_string(m.line) + ")");
        std::string text = literal_text(m.pattern);
        // Each check looks for the plain-space form. The no-break form passes because it is a
        // different byte sequence.
        EXPECT_EQ(text.find(" …"), std::string::npos) << "a plain space before …";
        EXPECT_EQ(text.find("z. B."), std::string::npos) << "a plain space inside z. B.";
        // The digit must sit directly before the unit. " Tag" and " Woche" also catch longer forms
        // such as "Tagen", while " Objekt " and " Datei " need a space after the noun. Digits that
        // come from variables are already "{}" and are never checked.
        for (const char* unit : {" Tag", " Woche", " Objekt ", " Datei "})
            for (char digit = '0'; digit <= '9'; ++digit)
                EXPECT_EQ(text.find(digit + std::string(unit)), std::string::npos) << "a plain space after a number before" << unit;
        for (const auto& word : misleading)
            EXPECT_EQ(text.find(word), std::string::npos) << word;
        // Retrying is "erneut versuchen": "wiederholen" is kept for redo.
        if (m.key.find("retry") != std::string::npos) {
            // "iederhol" covers both "Wiederholen" and "wiederholen".
            EXPECT_EQ(text.find("iederhol"), std::string::npos) << "retry as redo";
        }
    }
}
