/*
 * Checks list_archive_folder, which lists one folder level inside a ZIP or tar file without
 * extracting it. A table of archive and inner-folder pairs pins the children and their sizes. It
 * covers folders implied only by deeper members, loosely spelled paths, and links or special
 * members that are left out. Other tests check each child's path, type, MIME type and time, show
 * that ZIP names and times come from the central directory, and show that archives extraction
 * would refuse are refused here with the same error texts.
 */
#include "archives/archive_browse.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"

#include "kavo_services/mime.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using files::fileops::list_archive_folder;
using files::model::DirectoryEntry;
using files::model::EntryList;
using files::test_support::RawTar;
using files::test_support::RawZip;
using kavo_testing::TempTree;

// name → "folder" or the size, in listing order.
std::vector<std::pair<std::string, std::string>> shape(const EntryList& entries)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Sizes become decimal text so folders and files share one string column; for example, a
    // declared size of 0xFFFF'FFF0 reads "4294967280".
    for (const DirectoryEntry& e : entries)
        out.emplace_back(e.name, e.is_folder ? "folder" : std::to_string(e.size));
    return out;
}

using Shape = std::vector<std::pair<std::string, std::string>>;

// Members that each declare almost 4 GiB in both headers and hold one byte.
std::string four_gib_members(int count)
{
    RawZip zip;
    // Each member holds one byte but declares 0xFFFF'FFF0 = 4294967280 bytes in both the central
    // and the local header; five of them declare 21474836400 bytes in all.
    for (int i = 0; i < count; ++i)
        zip.add({.name = "part" + std::to_string(i), .data = "x", .central_size = 0xFFFF'FFF0, .local_size = 0xFFFF'FFF0});
    return zip.bytes();
}

class ArchiveBrowseTest : public testing::Test {
protected:
    EntryList list(const std::filesystem::path& archive, const std::filesystem::path& inner)
    {
        // A failed listing is reported with its error text and becomes an empty list, so the
        // caller's comparison still runs and shows what was missing.
        auto listed = list_archive_folder(archive, inner);
        EXPECT_TRUE(listed.has_value()) << (listed ? "" : listed.error().text);
        return listed ? *listed : EntryList {};
    }

    TempTree m_tree;
};

TEST_F(ArchiveBrowseTest, ListsEachLevelWithImplicitFolders)
{
    // Folder records here come after the members inside them, and "./docs/./notes" is a loose
    // spelling of docs/notes. The zip-top row expects docs only once, children in order of first
    // appearance, and no entry for the symlink.
    auto zip = m_tree.file("x.zip", RawZip()
                                        .file("docs/readme.md", "12345")
                                        .file("docs/img/a.png", "png")
                                        .folder("docs/")
                                        .file("top.txt", "abc")
                                        .symlink("link", "/etc")
                                        .file("a/b/c/d.txt", "d")
                                        .folder("docs/img/")
                                        .file("./docs/./notes", "")
                                        .bytes());
    // Type '6' is the tar type for a FIFO; with the hard link and the symlink also left out, only
    // readme.md is expected under docs.
    auto tar = m_tree.file("x.tar", RawTar()
                                        .folder("./")
                                        .file("./docs/readme.md", "12345")
                                        .hard_link("docs/copy.md", "docs/readme.md")
                                        .symlink("docs/link", "readme.md")
                                        .add({.name = "docs/fifo", .type = '6'})
                                        .bytes());
    // Browsing reads headers only, so data that a header declares but the file lacks is never read.
    auto sparse = m_tree.file("sparse.zip", RawZip().add({.name = "big.iso", .data = "x", .central_size = 0xFFFF'FFF0, .local_size = 0xFFFF'FFF0}).bytes());
    // A folder with no members under it lists as empty rather than failing, as the
    // docs/img/nothing row shows.
    struct Row {
        const char* label;
        std::filesystem::path archive;
        const char* inner;
        Shape children;
    } rows[] = {
        {"zip top", zip, "", {{"docs", "folder"}, {"top.txt", "3"}, {"a", "folder"}}},
        {"zip folder", zip, "docs", {{"readme.md", "5"}, {"img", "folder"}, {"notes", "0"}}},
        {"zip folder, spelled loosely", zip, "./docs//", {{"readme.md", "5"}, {"img", "folder"}, {"notes", "0"}}},
        {"zip implicit folders", zip, "a/b", {{"c", "folder"}}},
        {"zip folder without members", zip, "docs/img/nothing", {}},
        {"tar folder: links and a fifo left out", tar, "docs", {{"readme.md", "5"}}},
        {"tar top", tar, "", {{"docs", "folder"}}},
        {"declared size", sparse, "", {{"big.iso", "4294967280"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(shape(list(row.archive, row.inner)), row.children);
    }
}

TEST_F(ArchiveBrowseTest, ChildrenCarryPathsTypesAndTimes)
{
    // The 2024/ folder record is added after the file inside it, yet the top level holds a single
    // 2024 entry that takes its time from that record.
    auto tar = m_tree.file("photos.tar", RawTar().file("2024/summer/beach.jpg", "jpeg").folder("2024/").bytes());
    EntryList top = list(tar, "");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].path, tar / "2024");
    EXPECT_TRUE(top[0].is_folder);
    EXPECT_EQ(top[0].size, 0u);
    ASSERT_TRUE(top[0].modified.has_value());  // from the folder's own member
    EXPECT_EQ(top[0].modified->unix_seconds, 1'735'689'600);

    EntryList summer = list(tar, "2024");
    ASSERT_EQ(summer.size(), 1u);
    EXPECT_EQ(summer[0].path, tar / "2024/summer");
    EXPECT_FALSE(summer[0].modified.has_value());  // a folder only implied by a deeper member

    // The inner path is rebuilt from the listed child's own path, the way a browser drills down
    // one level at a time.
    EntryList files = list(tar, summer[0].path.lexically_relative(tar));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "beach.jpg");
    EXPECT_EQ(files[0].path, tar / "2024/summer/beach.jpg");
    EXPECT_EQ(files[0].mime_type, kavo_services::mime_type_for_extension("jpg"));
    EXPECT_EQ(files[0].size, 4u);
    ASSERT_TRUE(files[0].modified.has_value());
    EXPECT_EQ(files[0].modified->unix_seconds, 1'735'689'600);
    // The entry's offset must match the local zone's offset at that same instant, found here
    // through localtime_r.
    time_t t = 1'735'689'600;
    struct tm local;
    ASSERT_TRUE(::localtime_r(&t, &local));
    EXPECT_EQ(files[0].modified->utc_offset_seconds, local.tm_gmtoff);
}

// A ZIP is listed from its central directory: names byte for byte (two spellings of one accent
// are two children), times from the extended timestamp or the DOS time in the local zone.
TEST_F(ArchiveBrowseTest, ZipChildrenComeFromTheCentralDirectory)
{
    // Both names are kept as their bytes and not normalised, so they must list as two separate
    // children with their own sizes.
    const std::string composed = "caf\xc3\xa9.txt";
    const std::string decomposed = "cafe\xcc\x81.txt";
    // The DOS date packs the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
    // in bits 9 up, so it holds year offset 45, month 7 and day 1. The DOS time puts 12 in the
    // hour bits. The noon struct below builds the same local time, with tm_mon 6 because tm months
    // count from zero.
    auto zip = m_tree.file("x.zip", RawZip()
                                        .add({.name = composed, .data = "1", .utf8_name = true})
                                        .add({.name = decomposed, .data = "22", .utf8_name = true})
                                        .add({.name = "stamped.txt", .central_extra = RawZip::extra(0x5455, "\x01" + files::test_support::le32(1'700'000'000))})
                                        .add({.name = "dos.txt", .dos_date = (45u << 9) | (7u << 5) | 1u, .dos_time = 12u << 11})
                                        .bytes());
    EntryList top = list(zip, "");
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].path, zip / composed);
    EXPECT_EQ(top[0].size, 1u);
    EXPECT_EQ(top[1].path, zip / decomposed);
    EXPECT_EQ(top[1].size, 2u);
    ASSERT_TRUE(top[2].modified && top[3].modified);
    EXPECT_EQ(top[2].modified->unix_seconds, 1'700'000'000);
    struct tm noon {};
    noon.tm_year = 2025 - 1900;
    noon.tm_mon = 6;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    // A tm_isdst of -1 lets mktime decide whether summer time applies; mktime also fills
    // tm_gmtoff, which is the offset the entry must carry.
    EXPECT_EQ(top[3].modified->unix_seconds, ::mktime(&noon));
    EXPECT_EQ(top[3].modified->utc_offset_seconds, noon.tm_gmtoff);
}

TEST_F(ArchiveBrowseTest, RefusesWhatExtractionRefuses)
{
    // The loop runs from 0 through 100'000 inclusive, so this archive holds 100'001 members.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i <= 100'000; ++i)
        many.emplace_back("f" + std::to_string(i), "");
    // A bad member fails the whole listing even when the requested folder does not hold it, as the
    // empty-name row asking for docs shows. The requested inner path is checked the same way as a
    // member name.
    struct Row {
        const char* label;
        const char* name;
        std::string bytes;
        const char* inner;
        std::string error;
    } rows[] = {
        {"a member climbing out", "x.zip", RawZip().file("ok").file("docs/../../x").bytes(), "", "archive entry escapes its destination"},
        {"an empty member name", "x.tar", RawTar().file("").bytes(), "docs", "empty archive entry"},
        {"an inner folder climbing out", "x.zip", RawZip().file("ok").bytes(), "../x", "archive entry escapes its destination"},
        {"too many members", "x.zip", files::test_support::libarchive_zip(many, "zip:compression=store"), "", "archive has too many entries"},
        {"declared sizes past the limit", "x.zip", four_gib_members(5), "", "archive expands beyond the safety limit"},
        {"not an archive", "x.zip", "plain text", "", "Unrecognized archive format"},
        {"a directory that holds none of the entries declared", "x.zip",
         files::test_support::patch_zip_end_record(RawZip().file("a").bytes(), 12, std::string(4, '\0')), "",
         "the archive holds fewer entries than it declares"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto listed = list_archive_folder(m_tree.file(row.name, row.bytes), row.inner);
        ASSERT_FALSE(listed.has_value());
        EXPECT_EQ(listed.error(), row.error);
    }
    // A missing archive fails with the system's error text alone, without its path.
    EXPECT_EQ(list_archive_folder(m_tree.path("missing.zip"), "").error(), "No such file or directory");
}

}
