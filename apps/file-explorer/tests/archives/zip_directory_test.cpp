/*
 * Tests ZipDirectoryReader, which reads a ZIP's central directory from memory or from a file
 * descriptor and yields one ZipDirectoryEntry per call to next until the directory ends. Each
 * case's archive is listed by our reader both ways and by libarchive's seekable ZIP reader. Each
 * listing is reduced to sorted (name, kind, size, UTC time) tuples and the two are compared.
 * RawZip and the test_support helpers forge the archives, including damaged end records and odd
 * extra fields. Further tests check that names keep their exact bytes and that local header
 * offsets count data placed before the archive.
 */
#include "support/zone_scope.hpp"
#include "archives/utf8_names_scope.hpp"
#include "archives/zip_directory.hpp"
#include "model/entry_fields.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using files::fileops::ZipDirectoryEntry;
using files::fileops::ZipDirectoryReader;
using files::test_support::ZoneScope;
using files::test_support::crc32_of;
using files::test_support::forged_zip_end_record;
using files::test_support::le16;
using files::test_support::le32;
using files::test_support::le64;
using files::test_support::patch_zip_end_record;
using files::test_support::RawZip;
using kavo_testing::TempTree;

// One member as a listing shows it: name (a trailing "/" dropped), 'd', 'l' or 'f', size (0 for
// links, whose target libarchive reads as the size), modification time in UTC.
using Listed = std::tuple<std::string, char, uint64_t, int64_t>;
using Listing = std::vector<Listed>;

// What libarchive's seekable ZIP reader lists, sorted; names as libarchive gives them.
std::expected<Listing, std::string> listed_by_libarchive(const std::string& bytes)
{
    // Set before the reader is created and kept until return, so every header is read under it.
    files::fileops::Utf8NamesScope utf8_names;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    Listing listing;
    std::string error;
    // A failed open leaves the listing empty and keeps the message; the archive is still freed
    // below on every path.
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        error = archive_error_string(a);
    } else {
        struct archive_entry* e = nullptr;
        int status;
        // ARCHIVE_WARN still yields a usable header, so reading goes on. Any final status other
        // than ARCHIVE_EOF becomes the error, and any error discards the listing.
        while ((status = archive_read_next_header(a, &e)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            // archive_entry_pathname can return null; "(no name)" keeps the row, so the entry
            // counts still compare.
            std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "(no name)";
            if (name.ends_with('/'))
                name.pop_back();
            mode_t type = archive_entry_filetype(e);
            // Every type other than folder and link, a FIFO included, is folded into 'f', the same
            // three-way split that listed_by makes.
            char kind = type == AE_IFDIR ? 'd' : type == AE_IFLNK ? 'l' : 'f';
            listing.emplace_back(name, kind, kind == 'l' ? 0 : uint64_t(archive_entry_size(e)), archive_entry_mtime(e));
        }
        if (status != ARCHIVE_EOF)
            error = archive_error_string(a);
    }
    archive_read_free(a);
    if (!error.empty())
        return std::unexpected(error);
    // Both listings are sorted, so the comparison ignores the order in which the two readers walk
    // the directory.
    std::sort(listing.begin(), listing.end());
    return listing;
}

// next() yields an error, an empty optional at the end of the directory, or an entry. The first
// error ends the listing with its text, so a directory that fails partway lists nothing.
std::expected<Listing, std::string> listed_by(ZipDirectoryReader& reader)
{
    files::model::UtcOffsets offsets;
    Listing listing;
    for (;;) {
        auto entry = reader.next();
        if (!entry)
            return std::unexpected(entry.error().text);
        if (!*entry)
            break;
        const ZipDirectoryEntry& e = **entry;
        std::string name(e.name);
        if (name.ends_with('/'))
            name.pop_back();
        char kind = e.type == ZipDirectoryEntry::Type::Folder ? 'd' : e.type == ZipDirectoryEntry::Type::Link ? 'l' : 'f';
        // Without a Unix time, the DOS date and time are wall-clock fields with no zone.
        // dos_wall_clock_seconds turns them into seconds, and UtcOffsets maps that wall clock to
        // an instant in the zone in force, which the main test sets with ZoneScope.
        int64_t mtime = e.unix_mtime ? *e.unix_mtime : offsets.instant_of_wall_clock(files::fileops::dos_wall_clock_seconds(e.dos_datetime));
        listing.emplace_back(name, kind, kind == 'l' ? 0 : e.uncompressed_size, mtime);
    }
    std::sort(listing.begin(), listing.end());
    return listing;
}

// What our reader lists from memory; the same archive read from a file must list the same.
std::expected<Listing, std::string> listed_by_our_reader(const std::string& bytes, TempTree& tree)
{
    // The same bytes go through both open paths. The memory listing is returned, and the file
    // listing must equal it, error text included, since both are std::expected values.
    auto span = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    auto from_memory = ZipDirectoryReader::open(span);
    std::expected<Listing, std::string> listed = from_memory ? listed_by(*from_memory) : std::unexpected(from_memory.error().text);

    auto path = tree.file("archive.zip", bytes);
    // The descriptor is closed only after the listing has been taken from it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto from_file = ZipDirectoryReader::open(fd);
    std::expected<Listing, std::string> listed_from_file = from_file ? listed_by(*from_file) : std::unexpected(from_file.error().text);
    ::close(fd);
    EXPECT_EQ(listed, listed_from_file) << "memory and file disagree";
    return listed;
}

// Packs a DOS date: years since 1980 from bit 9, the month from bit 5 and the day in the low 5
// bits. For example, 2024-07-01 gives 44<<9 | 7<<5 | 1 = 22753. Out-of-range months and days are
// packed unchecked, which the DOS time rows rely on.
uint32_t dos_date_value(unsigned year, unsigned month, unsigned day) { return ((year - 1980) << 9) | (month << 5) | day; }
// Packs a DOS time in two-second steps, so odd seconds round down: 12:30:10 gives 12<<11 | 30<<5 |
// 5 = 25541. In the hour-31 row, 0xFFFF unpacks to hour 31, minute 63 and second 62.
uint32_t dos_time_value(unsigned hour, unsigned minute, unsigned second) { return (hour << 11) | (minute << 5) | (second / 2); }

// Builds an extra field with ID 0x7075 holding a version byte 1, the CRC-32 of the stored name and
// the replacement name. A CRC taken over a name other than the stored one makes the field stale,
// which the "renamed.txt" row uses.
std::string unicode_path(std::string_view stored, std::string_view unicode)
{
    return RawZip::extra(0x7075, "\x01" + le32(crc32_of(stored)) + std::string(unicode));
}

// Builds an extra field with ID 0x5455 holding flag byte 1 and one 32-bit little-endian seconds
// value. 0xF000'0000 lies beyond the signed 32-bit range, so it only reads right as unsigned.
std::string unix_time(uint32_t seconds) { return RawZip::extra(0x5455, "\x01" + le32(seconds)); }

// Gives each test a fresh TempTree, where listed_by_our_reader writes archive.zip for the
// file-descriptor path.
class ZipDirectoryTest : public testing::Test {
protected:
    TempTree m_tree;
};

// Our reader lists what libarchive lists, where libarchive gets it right; where it does not, the
// row says what we do instead. Times are compared in a zone with summer time.
TEST_F(ZipDirectoryTest, ListsWhatLibarchiveLists)
{
    // Kept for the whole test, so both readers turn every row's DOS times into instants under the
    // same zone rules.
    ZoneScope zone("Europe/Berlin");
    std::vector<std::pair<std::string, std::string>> many;
    // 70,000 empty files spread over 50 folders, more entries than a 16-bit count can hold, so the
    // writer must emit ZIP64 records.
    for (int i = 0; i < 70'000; ++i)
        many.emplace_back("d" + std::to_string(i % 50) + "/f" + std::to_string(i), "");
    std::string zip64 = files::test_support::libarchive_zip(many, "zip:compression=store");
    // With no archive comment, the last 22 bytes are the end record and the 20 bytes before them
    // the ZIP64 end locator, so the locator's signature starts 42 bytes from the end.
    ASSERT_EQ(zip64.substr(zip64.size() - 42, 4), std::string("PK\x06\x07", 4)) << "the writer made no ZIP64 end record";

    std::string plain = RawZip().file("a.txt", "aaa").folder("docs/").file("docs/b.txt", "b").bytes();
    // 0xFFFF'FFFF in a 32-bit size field defers the real size to the ZIP64 extra field, here 5 <<
    // 30 = 5,368,709,120 bytes.
    uint32_t five_gib_marker = 0xFFFF'FFFF;
    std::string five_gib = RawZip::extra(0x0001, le64(uint64_t(5) << 30));
    // end_of_plain and plain_directory_offset mark the end record and the first central directory
    // record, so the directory fills the bytes between them.
    size_t end_of_plain = plain.rfind(std::string("PK\x05\x06", 4));
    uint32_t plain_directory_offset = uint32_t(plain.find(std::string("PK\x01\x02", 4)));

    struct Row {
        const char* label;
        std::string bytes;
        // Compared with libarchive's listing of this archive instead, where libarchive is led
        // astray by the archive itself.
        std::optional<std::string> libarchive_lists_as {};
        // The patched positions are end record fields: 4 is the disk number, 8 the two entry
        // counts, 12 the directory size and 16 the directory offset. A size of end_of_plain -
        // plain_directory_offset - 1 leaves the directory one byte short. Counts of 2 and 2 fall
        // under the 3 records held. Size 0 at offset end_of_plain declares 3 entries over an empty
        // directory.
        std::optional<std::string> error {};
    } rows[] = {
        {"ZIP64 with more than 65,535 entries", zip64},
        {"UTF-8 flag and not", RawZip()
                                   .add({.name = "\xc3\x9c" "bersicht.txt", .data = "u", .utf8_name = true})
                                   .add({.name = "raw\xff.txt", .data = "r"})
                                   .file("ascii.txt")
                                   .bytes()},
        {"Unicode path field, current and stale",
         RawZip()
             .add({.name = "un.txt", .central_extra = unicode_path("un.txt", "\xc3\xbcn\xc3\xaf.txt"),
                   .local_extra = unicode_path("un.txt", "\xc3\xbcn\xc3\xaf.txt")})
             .add({.name = "renamed.txt", .central_extra = unicode_path("old.txt", "old.txt"), .local_extra = unicode_path("old.txt", "old.txt")})
             .bytes()},
        {"extended timestamps", RawZip()
                                    .add({.name = "ut.txt", .central_extra = unix_time(1'700'000'000), .local_extra = unix_time(1'700'000'000)})
                                    .add({.name = "after-2038.txt", .central_extra = unix_time(0xF000'0000), .local_extra = unix_time(0xF000'0000)})
                                    .file("dos.txt")
                                    .bytes()},
        {"folders implied only by paths", RawZip().file("a/b/c.txt", "c").file("a/d.txt", "dd").bytes()},
        {"types from the attributes of each system", RawZip()
                                                         .add({.name = "dos-folder", .system = 0, .external_attributes = 0x10})
                                                         .add({.name = "dos-file", .system = 0, .external_attributes = 0x20})
                                                         .add({.name = "ntfs", .system = 10, .external_attributes = 0x10})
                                                         .add({.name = "slash-wins/", .unix_mode = S_IFLNK | 0777})
                                                         .add({.name = "fifo", .unix_mode = S_IFIFO | 0644})
                                                         .add({.name = "no-mode", .unix_mode = 0})
                                                         .symlink("link", "target")
                                                         .bytes()},
        {"DOS times in summer, in winter and out of range",
         RawZip()
             .add({.name = "summer", .dos_date = dos_date_value(2024, 7, 1), .dos_time = dos_time_value(12, 30, 10)})
             .add({.name = "winter", .dos_date = dos_date_value(2024, 1, 15), .dos_time = dos_time_value(8, 0, 0)})
             .add({.name = "month-0", .dos_date = dos_date_value(2024, 0, 10), .dos_time = dos_time_value(9, 0, 0)})
             .add({.name = "month-13", .dos_date = dos_date_value(2023, 13, 31), .dos_time = dos_time_value(23, 59, 58)})
             .add({.name = "day-0", .dos_date = dos_date_value(2024, 3, 0), .dos_time = 0})
             .add({.name = "hour-31", .dos_date = dos_date_value(2024, 5, 5), .dos_time = 0xFFFF})
             .add({.name = "zero", .dos_date = 0, .dos_time = 0})
             .bytes()},
        {"ZIP64 size in its extra field",
         RawZip()
             .add({.name = "big.iso", .central_size = five_gib_marker, .local_size = five_gib_marker, .central_extra = five_gib, .local_extra = five_gib})
             .bytes()},
        {"data prepended, as in a self-extractor", RawZip().prefix("#!/bin/sh\nexit 0\n" + std::string(100, '#')).file("a.txt", "aaa").file("b.txt").bytes()},
        // libarchive goes by the last end record it finds, and refuses the archive when that one
        // is forged; we pass over a record whose directory is not where it says.
        {"an end record in the comment that points past itself", RawZip().file("a.txt").comment("note " + forged_zip_end_record(1, 0xFFFF'FF00, 0)).bytes(),
         RawZip().file("a.txt").bytes()},
        {"a plausible end record forged in the comment", RawZip().file("a.txt").file("b.txt").comment("note " + forged_zip_end_record(1, 46, 0)).bytes(),
         RawZip().file("a.txt").file("b.txt").bytes()},
        // libarchive reads on to the end record whatever the size says.
        {"directory shorter than its records", patch_zip_end_record(plain, 12, le32(uint32_t(end_of_plain - plain_directory_offset - 1))), {},
         "truncated ZIP central directory"},
        {"cut off inside the directory", plain.substr(0, plain_directory_offset + 30), {}, "Unrecognized archive format"},
        {"end record points outside the file", patch_zip_end_record(plain, 16, le32(0x7FFF'0000)), {}, "Unrecognized archive format"},
        // libarchive lists nothing at all.
        {"declares entries it does not hold", patch_zip_end_record(patch_zip_end_record(plain, 12, le32(0)), 16, le32(uint32_t(end_of_plain))), {},
         "the archive holds fewer entries than it declares"},
        {"holds entries it does not declare", patch_zip_end_record(plain, 8, le16(2) + le16(2)), {}, "the archive holds more entries than it declares"},
        {"a part of a multi-disk archive", patch_zip_end_record(plain, 4, le16(1)), {}, "Support for multi-disk files is not implemented"},
        {"extra field longer than the room for it", RawZip().add({.name = "a.txt", .central_extra = le16(0x1234) + le16(10) + "abc"}).bytes(), {},
         "Extra data overflow: Need 10 bytes but only found 3 bytes"},
        {"ZIP64 size missing from its field",
         RawZip().add({.name = "big.iso", .central_size = five_gib_marker, .central_extra = RawZip::extra(0x0001, "abcd")}).bytes(), {},
         "Malformed 64-bit uncompressed size"},
        {"a record without its signature", patch_zip_end_record(plain, 0, "PK\x05\x06").replace(plain.rfind(std::string("PK\x01\x02", 4)), 4, "PK\x01\x03"), {},
         "Invalid central directory signature"},
        {"not a ZIP", "just some text that is long enough to hold an end record", {}, "Unrecognized archive format"},
    };
    // A row with an error is checked against our reader alone, and the message must match exactly.
    // Any other row must list as libarchive lists the same bytes, or the libarchive_lists_as bytes
    // when those are given.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto ours = listed_by_our_reader(row.bytes, m_tree);
        if (row.error) {
            ASSERT_FALSE(ours.has_value());
            EXPECT_EQ(ours.error(), *row.error);
            continue;
        }
        ASSERT_TRUE(ours.has_value()) << ours.error();
        auto theirs = listed_by_libarchive(row.libarchive_lists_as.value_or(row.bytes));
        ASSERT_TRUE(theirs.has_value()) << theirs.error();
        EXPECT_EQ(*ours, *theirs);
    }
}

// libarchive recomposes names flagged as UTF-8; two names that differ only in that way are two
// different names, and a name flagged as UTF-8 that is not keeps its bytes too.
TEST_F(ZipDirectoryTest, NamesKeepTheirBytes)
{
    // Two byte strings for one name; both must stay listed, each as stored.
    const std::string composed = "caf\xc3\xa9.txt";
    const std::string decomposed = "cafe\xcc\x81.txt";
    auto listing = listed_by_our_reader(RawZip()
                                            .add({.name = composed, .utf8_name = true})
                                            .add({.name = decomposed, .utf8_name = true})
                                            .add({.name = "bad\xff.txt", .utf8_name = true})
                                            .add({.name = std::string("nul\0.txt", 8)})
                                            .bytes(),
                                        m_tree);
    ASSERT_TRUE(listing.has_value()) << listing.error();
    std::vector<std::string> names;
    for (const auto& [name, kind, size, mtime] : *listing)
        names.push_back(name);
    // The expected order is plain byte order, since char_traits<char> compares chars as unsigned:
    // "cafe" sorts before "caf" followed by 0xc3 because 'e' is 0x65. The name with an embedded
    // NUL is listed as "nul", ending at that byte.
    EXPECT_EQ(names, (std::vector<std::string> {"bad\xff.txt", decomposed, composed, "nul"}));
}

TEST_F(ZipDirectoryTest, OffsetsAccountForPrependedData)
{
    // The same two files, with and without 333 bytes placed before them.
    std::string archive = RawZip().file("a.txt", "aaa").file("b.txt").bytes();
    std::string prefix(333, '#');
    std::string both = RawZip().prefix(prefix).file("a.txt", "aaa").file("b.txt").bytes();
    for (const std::string* bytes : {&archive, &both}) {
        auto reader = ZipDirectoryReader::open(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(reader.has_value()) << reader.error();
        // Offsets are positions in the whole file. Each must land on a local header signature, so
        // with the prefix every offset moves by its 333 bytes.
        uint64_t shift = bytes == &both ? prefix.size() : 0;
        std::vector<uint64_t> offsets;
        // The loop also stops on a failed call, since an error makes the expected false, as well
        // as at the empty optional that ends the directory.
        while (auto entry = reader->next()) {
            if (!*entry)
                break;
            offsets.push_back((*entry)->local_header_offset);
            EXPECT_EQ(bytes->substr((*entry)->local_header_offset, 4), std::string("PK\x03\x04", 4));
        }
        // b.txt's header follows a.txt's 30-byte fixed header, 5-byte name and 3 stored data
        // bytes, so it sits 38 bytes after the first.
        EXPECT_EQ(offsets, (std::vector<uint64_t> {shift, shift + 30 + 5 + 3}));
    }
}

}
