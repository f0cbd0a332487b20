/*
 * Tests locale-dependent formatting: byte sizes, date-times with their own offset, epoch
 * milliseconds in the process time zone, catalog fallback, and the size and type column texts of
 * directory entries. The `Formatting` fixture switches the active locale and the `TZ` variable
 * through `use`. Its `TearDown` sets the locale back to en-US and removes `TZ`, so each test
 * starts from the same state.
 */
#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"
#include "model/column_texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace files;

namespace {

// Switches locale and time zone for one test and restores both.
class Formatting : public ::testing::Test {
protected:
    // `tzset` runs after `setenv` so that the C library rereads the zone before the next
    // local-time conversion.
    void use(const char* locale, const char* tz = "UTC")
    {
        i18n::use_locale(locale);
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override
    {
        i18n::use_locale("en-US");
        unsetenv("TZ");
        tzset();
    }
};

// Builds a date-time from Unix seconds and a UTC offset in seconds. The middle field is always 0
// here.
model::LocalDateTime at(int64_t unix_seconds, int32_t offset = 0) { return {unix_seconds, 0, offset}; }

}

TEST_F(Formatting, ByteCountsRoundInDecimalUnits)
{
    // Sizes use powers of 1000 and one decimal. 1049 bytes is 1.049 kB, shown as "1" with the ".0"
    // dropped, while 1050 rounds up to 1.1. 999960 bytes rounds to 1,000 kB and stays in kB. The
    // largest `uint64_t` gives 18.4 EB.
    const struct {
        uint64_t bytes;
        const char* en;
        const char* de;
    } cases[] = {
        {0, "0\u00a0B", "0\u00a0B"},
        {999, "999\u00a0B", "999\u00a0B"},
        {1000, "1\u00a0kB", "1\u00a0kB"},
        {1049, "1\u00a0kB", "1\u00a0kB"},
        {1050, "1.1\u00a0kB", "1,1\u00a0kB"},
        {1500, "1.5\u00a0kB", "1,5\u00a0kB"},
        {999960, "1,000\u00a0kB", "1.000\u00a0kB"},
        {2000000, "2\u00a0MB", "2\u00a0MB"},
        {1000000000000000000ull, "1\u00a0EB", "1\u00a0EB"},
        {18446744073709551615ull, "18.4\u00a0EB", "18,4\u00a0EB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        use("en-US");
        EXPECT_EQ(i18n::format_bytes(c.bytes), c.en);
        use("de-DE");
        EXPECT_EQ(i18n::format_bytes(c.bytes), c.de);
    }
}

TEST_F(Formatting, TimesFollowTheLocaleAndTheirOwnOffset)
{
    use("en-US");
    // 2024-03-05 14:07:00 UTC, shown at an offset of +01:00.
    EXPECT_EQ(i18n::format_time(at(1709647620, 3600)), "Mar 5, 2024, 3:07\u202fPM");
    use("de-DE");
    EXPECT_EQ(i18n::format_time(at(1709647620, 3600)), "05.03.2024, 15:07");
    EXPECT_EQ(i18n::format_time_fallback(at(1709647620, 3600)), "2024-03-05 15:07");
    // Before 1970 still formats.
    EXPECT_EQ(i18n::format_modified(at(-86400 * 365)), "01.01.1969, 00:00");
    EXPECT_EQ(i18n::format_modified(std::nullopt), "—");
}

TEST_F(Formatting, EpochMillisecondsUseTheCurrentZone)
{
    use("en-US", "Europe/Berlin");
    EXPECT_EQ(i18n::format_epoch_ms(-1), "unknown time");
    // Both values render the fixed "unknown time" text instead of a date.
    EXPECT_EQ(i18n::format_epoch_ms(253402300800000), "unknown time");
    EXPECT_EQ(i18n::format_epoch_ms(0), "Jan 1, 1970, 1:00\u202fAM");
    EXPECT_EQ(i18n::format_epoch_ms(1720000000000), "Jul 3, 2024, 11:46\u202fAM") << "summer time";
    use("en-US", "America/New_York");
    // Epoch 0 in New York falls on the previous evening. This shows that each call uses the `TZ`
    // set just before it.
    EXPECT_EQ(i18n::format_epoch_ms(0), "Dec 31, 1969, 7:00\u202fPM") << "the zone is looked up afresh";
}

TEST_F(Formatting, UnknownLocalesFormatNumbersTheirOwnWay)
{
    // A locale with no catalog still gets its own number separators: a comma for decimals and a
    // narrow no-break space for grouping.
    use("fr-FR");
    EXPECT_EQ(i18n::format_bytes(1500), "1,5\u00a0kB");
    EXPECT_EQ(i18n::format_bytes(999960), "1\u202f000\u00a0kB");
    EXPECT_EQ(i18n::t("files-app-title"), "Files") << "texts fall back to en-US";
}

TEST_F(Formatting, ColumnTexts)
{
    use("en-US");
    model::DirectoryEntry folder;
    folder.is_folder = true;
    folder.size = 4096;
    model::DirectoryEntry file;
    file.size = 1500;
    // Without a count, a folder's size shows "—" even though its `size` field is 4096, and a file
    // with no modification time shows "—".
    EXPECT_EQ(model::size_text(folder), "—");
    EXPECT_EQ(model::size_text(file), "1.5\u00a0kB");
    EXPECT_EQ(model::modified_text(file), "—");
    EXPECT_EQ(model::size_text(file, 3), "1.5\u00a0kB") << "a file's size is its bytes";
    EXPECT_EQ(model::size_text(folder, 1), "1 item");
    // With a count, a folder shows items, pluralised and grouped by the locale.
    EXPECT_EQ(model::size_text(folder, 12000), "12,000 items");
    use("de-DE");
    EXPECT_EQ(model::size_text(folder, 1), "1 Objekt");
    EXPECT_EQ(model::size_text(folder, 2), "2 Objekte");
}

TEST_F(Formatting, TypeColumnNamesTheKindOfEachEntry)
{
    struct Case {
        const char* name;
        const char* mime;
        bool folder;
        const char* en;
        const char* de;
    } cases[] = {
        {"Photos", "", true, "Folder", "Ordner"},
        {"a.png", "image/png", false, "PNG image", "PNG-Bild"},
        {"logo.svg", "image/svg+xml", false, "SVG image", "SVG-Bild"},
        {"notes.txt", "text/plain", false, "Plain text", "Reiner Text"},
        {"page.html", "text/html", false, "HTML text", "HTML-Text"},
        {"song.mp3", "audio/mpeg", false, "MPEG audio", "MPEG-Audio"},
        {"backup.tar", "application/x-tar", false, "TAR archive", "TAR-Archiv"},
        {"report.pdf", "application/pdf", false, "PDF document", "PDF-Dokument"},
        // A long or vendor's subtype gives way to the name's extension.
        {"letter.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, "DOCX document",
         "DOCX-Dokument"},
        {"run.sh", "application/x-shellscript", false, "SH document", "SH-Dokument"},
        // Without either, the type as it is; without a type, nothing to say.
        {"Makefile", "text/x-makefile", false, "text/x-makefile", "text/x-makefile"},
        {"blob", "application/octet-stream", false, "—", "—"},
        {"blob2", "", false, "—", "—"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::DirectoryEntry e;
        e.name = c.name;
        e.mime_type = c.mime;
        e.is_folder = c.folder;
        use("en-US");
        EXPECT_EQ(model::type_text(e), c.en);
        use("de-DE");
        EXPECT_EQ(model::type_text(e), c.de);
    }
}
