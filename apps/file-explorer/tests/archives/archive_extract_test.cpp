/*
 * Tests archive extraction from start to finish: whole archives extracted into a named destination
 * or beside the archive, selected members copied out, and the lower-level reader and extraction
 * folder used directly. Each case builds an archive in memory with the raw ZIP and TAR builders,
 * sometimes patching header bytes afterwards. It writes the archive into a temporary tree, runs
 * the operation and compares the resulting tree, as read back by tree_of, with the expected one.
 * Cases that go through the fixture's extract helper also snapshot the whole tree before and
 * after. Most tests are tables of rows run in a loop under SCOPED_TRACE, and they remove what each
 * row wrote before the next row.
 */
#include "archives/archive_extract.hpp"
#include "archives/archive_names.hpp"
#include "archives/archive_reader.hpp"
#include "archives/extraction_folder.hpp"
#include "fileops/transfer_engine.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "jobs/tree_print.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using files::fileops::extract_archive;
using files::test_support::crc32_of;
using files::test_support::gzip;
using files::test_support::le16;
using files::test_support::le32;
using files::test_support::patch_zip_end_record;
using files::test_support::RawTar;
using files::test_support::RawZip;
using kavo_testing::TempTree;
using Tree = std::map<std::string, std::string>;

// Everything below `root`: files with their contents, folders as "name/", links as "name@".
Tree tree_of(const std::filesystem::path& root)
{
    // Keys are paths relative to root, and the map keeps them sorted, so two trees compare equal
    // whatever order the walk visits them in. Every call takes the error_code overloads, so a
    // missing root ends the walk quietly and yields an empty tree instead of throwing.
    Tree tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        std::string relative = std::filesystem::relative(it->path(), root).native();
        // The link test must come before the folder test: is_directory follows links, so a link to
        // a folder would otherwise be recorded and compared as a folder. The iterator's default
        // options do not descend through links either, so nothing behind a link is listed.
        if (it->is_symlink()) {
            tree[relative + "@"] = "";
        } else if (it->is_directory()) {
            tree[relative + "/"] = "";
        } else {
            // Read in binary so that contents compare byte for byte, zero bytes of sparse members
            // included.
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            tree[relative] = content.str();
        }
    }
    return tree;
}

// Temporary extraction folders carry ".extracting-" in their names (see the prefix built in
// TemporaryFolderNamesAreReservedNotShared), so any such name anywhere in the tree means one was
// left behind.
bool has_leftovers(const Tree& tree)
{
    for (const auto& [name, content] : tree) {
        if (name.find(".extracting-") != std::string::npos)
            return true;
    }
    return false;
}

// Archives go under in/ and results under out/. destination() is out/dest, which has to be absent
// beforehand because extraction refuses a destination that already exists.
class ArchiveExtractTest : public testing::Test {
protected:
    // out/ exists from the start so that out/dest always has a parent.
    void SetUp() override { m_tree.folder("out"); }

    std::filesystem::path archive(const std::string& name, const std::string& bytes) { return m_tree.file("in/" + name, bytes); }

    // Extracts into out/dest and checks that a failure leaves the whole tree as it was.
    std::expected<std::vector<std::filesystem::path>, std::string> extract(const std::filesystem::path& archive_path)
    {
        // The snapshot covers the whole tree, in/ included, so a failed run that touched the
        // archive or any sibling of the destination also shows up as a difference.
        Tree before = tree_of(m_tree.root());
        auto extracted = extract_archive(archive_path, destination());
        Tree after = tree_of(m_tree.root());
        // Checked on success and on failure alike: the temporary folder must be gone either way.
        EXPECT_FALSE(has_leftovers(after));
        if (!extracted) {
            EXPECT_EQ(after, before) << "a failed extraction changed the tree";
        } else {
            // Only the destination is new.
            for (const auto& [name, content] : before)
                EXPECT_EQ(after.count(name), 1u) << name;
            // Together with the loop above, this checks that nothing that existed was removed and
            // that every new name lies under out/dest/. So nothing was written beside the
            // destination, and nothing was written elsewhere through a link.
            for (const auto& [name, content] : after)
                EXPECT_TRUE(before.count(name) || name.starts_with("out/dest/")) << name;
        }
        return extracted;
    }

    std::filesystem::path destination() const { return m_tree.path("out/dest"); }

    // Copies the members out into out/ and describes each outcome: the new item's name there, or
    // "error: " and the failure.
    std::vector<std::string> copy_out(const std::filesystem::path& archive_path, const std::vector<std::string>& items)
    {
        // extract_members gives one outcome per requested item, in request order, so the described
        // vector lines up with items. A success is described by its path relative to out/, for
        // example "a 2.txt" when "a.txt" was already taken there.
        std::vector<std::filesystem::path> members(items.begin(), items.end());
        auto outcomes = files::fileops::extract_members(archive_path, members, m_tree.path("out"));
        EXPECT_FALSE(has_leftovers(tree_of(m_tree.root())));
        std::vector<std::string> described;
        for (const auto& outcome : outcomes)
            described.push_back(outcome ? outcome->lexically_relative(m_tree.path("out")).native() : "error: " + outcome.error());
        return described;
    }

    TempTree m_tree;
};

// Lower-case hex without leading zeros, the form in which the expected CRC message spells its two
// values.
std::string hex(uint32_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// The 110-byte payload that the size rows measure against: the central directory claims 5000 or 50
// bytes where 110 are stored.
std::string hundred_and_ten() { return std::string(110, 'h'); }

// Data of a few megabytes, different at every offset and for every seed, so that a run of it
// written in the wrong place or into the wrong file shows.
std::string several_megabytes(uint32_t seed)
{
    // Seed 1 gives 2,621,440 + 4,099 = 2,625,539 bytes and seed 2 gives 2,629,638, so members of
    // different seeds also differ in length.
    std::string data((size_t(5) << 20) / 2 + seed * 4099, '\0');
    // The starting state depends on the seed, so two seeds never produce the same run at the same
    // offset.
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : data) {
        state = state * 1664525u + 1013904223u;
        // Each byte is the top eight bits of the 32-bit state, which advances once per byte, so
        // neighbouring offsets hold different values.
        c = char(state >> 24);
    }
    return data;
}

// The ZIP with the name length of the local header at `offset` set to `length`.
std::string with_local_name_length(std::string zip, uint32_t length, size_t offset)
{
    // Offset 26 in a ZIP local file header holds the two-byte file name length. A length that
    // disagrees with the stored name makes the reader take the name, and the data after it, from
    // shifted positions.
    zip.replace(offset + 26, 2, le16(length));
    return zip;
}

// The ZIP with the local header offset of central directory record `index` set to `offset`.
std::string with_central_offset(std::string zip, size_t index, uint32_t offset)
{
    // Central directory records are found by their "PK\x01\x02" signature, counting from the
    // first. Offset 42 inside such a record holds the four-byte offset of its local header.
    size_t record = zip.find(std::string("PK\x01\x02", 4));
    for (size_t i = 0; i < index; ++i)
        record = zip.find(std::string("PK\x01\x02", 4), record + 4);
    zip.replace(record + 42, 4, le32(offset));
    return zip;
}

TEST_F(ArchiveExtractTest, HostileArchivesFailAndLeaveNothingBehind)
{
    // Both archives are complete and valid. The truncation and patching rows below cut them short
    // or alter them.
    std::string zip_of_two = RawZip().file("a.txt", hundred_and_ten()).file("b.txt", "b").bytes();
    // a.txt's 2000 bytes fill four 512-byte TAR blocks, that is 2048 bytes, the figure the
    // truncated-tar message expects.
    std::string tar_of_two = RawTar().file("a.txt", std::string(2000, 'a')).file("b.txt", "b").bytes();
    std::string tgz;
    {
        // Three 200,000-byte members with varied bytes give a gzip stream long enough to cut in
        // the middle. Each member's data fills 391 blocks of 512, that is 200,192 bytes, the size
        // the two truncated-gzip rows expect to be missing.
        RawTar big;
        for (int i = 0; i < 3; ++i) {
            std::string data(200'000, '\0');
            for (size_t k = 0; k < data.size(); ++k)
                data[k] = char((k * 7919 + size_t(i) * 104729) >> 5);
            big.file("f" + std::to_string(i), data);
        }
        tgz = gzip(big.bytes());
    }
    // label names the case in SCOPED_TRACE, name is the file name the archive is written under,
    // bytes is the archive and error is the exact expected message.
    struct Row {
        const char* label;
        const char* name;
        std::string bytes;
        std::string error;
    } rows[] = {
        {"absolute zip name", "x.zip", RawZip().file("ok.txt").file("/etc/x").bytes(), "archive entry escapes its destination"},
        {"parent zip name", "x.zip", RawZip().file("ok.txt").file("../x").bytes(), "archive entry escapes its destination"},
        {"climbing zip name", "x.zip", RawZip().file("a/b").file("a/../../x").bytes(), "archive entry escapes its destination"},
        {"absolute tar name", "x.tar", RawTar().file("ok.txt").file("/etc/x").bytes(), "archive entry escapes its destination"},
        {"parent tar folder", "x.tar", RawTar().folder("../x/").bytes(), "archive entry escapes its destination"},
        {"parent name of a fifo", "x.tar", RawTar().add({.name = "../fifo", .type = '6'}).bytes(),
         "archive entry escapes its destination"},
        {"empty zip name", "x.zip", RawZip().file("ok.txt").file("").bytes(), "empty archive entry"},
        {"empty tar name", "x.tar", RawTar().file("").bytes(), "empty archive entry"},
        {"file named as the top folder", "x.tar", RawTar().file(".").bytes(), "empty archive entry"},
        {"duplicate file", "x.zip", RawZip().file("a/b", "1").file("a/b", "2").bytes(), "a/b: File exists"},
        // Members are read ahead of the writing; the first failure in member order is the one.
        {"duplicate file, then damaged data", "x.zip",
         RawZip().file("a/b", "1").file("a/b", "2").add({.name = "c", .data = "hello", .wrong_crc = true}).bytes(), "a/b: File exists"},
        {"duplicate of a file of several megabytes", "x.zip", RawZip().file("big", std::string(3 << 20, 'b')).file("big", "2").bytes(),
         "big: File exists"},
        {"folder over a file", "x.tar", RawTar().file("x").folder("x/").bytes(), "x: Not a directory"},
        {"file over a folder", "x.zip", RawZip().folder("x/").file("x").bytes(), "x: File exists"},
        // The second member claims exactly 16 GiB, which alone would pass; its data is not there.
        {"declared sizes past 16 GiB", "x.tar",
         RawTar().file("one", "1").add({.name = "big", .type = '0', .data = "", .link = "", .declared_size = uint64_t(16) << 30}).bytes(false),
         "archive expands beyond the safety limit"},
        {"one member past 16 GiB", "x.tar", RawTar().add({.name = "big", .declared_size = uint64_t(17) << 30}).bytes(false),
         "archive expands beyond the safety limit"},
        {"central directory claims more", "x.zip",
         RawZip().add({.name = "f.txt", .data = hundred_and_ten(), .central_size = 5000, .data_descriptor = true}).bytes(),
         "truncated ZIP entry"},
        {"central directory claims less", "x.zip",
         RawZip().add({.name = "f.txt", .data = hundred_and_ten(), .central_size = 50, .data_descriptor = true}).bytes(),
         "truncated ZIP entry"},
        {"central directory and local header disagree", "x.zip",
         RawZip().add({.name = "f.txt", .data = hundred_and_ten(), .central_size = 5000}).bytes(),
         "Inconsistent uncompressed size: 5000 in central directory, 110 in local header"},
        {"damaged member data", "x.zip", RawZip().add({.name = "f.txt", .data = "hello", .wrong_crc = true}).bytes(),
         "ZIP bad CRC: 0x" + hex(crc32_of("hello")) + " should be 0x" + hex(crc32_of("hello") ^ 1)},
        {"truncated zip", "x.zip", zip_of_two.substr(0, zip_of_two.size() - 10), "Unrecognized archive format"},
        // A TAR is read once for its headers before anything is written, so that a cut-off one
        // fails there.
        {"truncated tar", "x.tar", tar_of_two.substr(0, 1024), "Truncated input file (needed 2048 bytes, only 512 available)"},
        {"gzip stream ends early", "x.tar.gz", tgz.substr(0, tgz.size() * 6 / 10),
         "Truncated input file (needed 200192 bytes, only 0 available)"},
        {"gzip stream without its trailer", "x.tgz", tgz.substr(0, tgz.size() - 4),
         "Truncated input file (needed 200192 bytes, only 0 available)"},
        {"password-protected member", "x.zip",
         files::test_support::libarchive_zip({{"secret.txt", "hello"}}, "zip:encryption=traditional", "secret"),
         "Passphrase required for this entry"},
        {"tar that is not a tar", "x.tar", "just some text", "Unrecognized archive format"},
        // libarchive finds no member at all in these, which must not pass for an empty archive.
        {"directory that holds none of the entries declared", "x.zip",
         patch_zip_end_record(patch_zip_end_record(zip_of_two, 12, le32(0)), 16, le32(uint32_t(zip_of_two.size() - 22))),
         "the archive holds fewer entries than it declares"},
        {"local header name length off by one", "x.zip", with_local_name_length(zip_of_two, 6, 0), "ZIP bad CRC: 0x" + hex(crc32_of(std::string(110, 'h').substr(1) + "P")) + " should be 0x" + hex(crc32_of(hundred_and_ten()))},
        {"two entries share one local header", "x.zip", with_central_offset(zip_of_two, 1, 0), "two entries of the ZIP archive share one local header"},
    };
    // Worked example for "truncated tar": the first 1024 bytes hold a.txt's header and the first
    // of its four data blocks, so the reader needs 2048 bytes and finds only 512. For "declared
    // sizes past 16 GiB", the 1-byte member plus exactly 16 GiB goes one byte over the limit,
    // although neither member would on its own.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // For "directory that holds none of the entries declared": offset 12 of the end record is
        // the central directory's size and offset 16 is its start. Setting the size to 0 and the
        // start to the end record's own position (22 bytes before the end, since there is no
        // comment) leaves an empty directory while the entry count still says two.
        auto extracted = extract(archive(row.name, row.bytes));
        ASSERT_FALSE(extracted.has_value());
        EXPECT_EQ(extracted.error(), row.error);
        // Besides the helper's comparison of the whole tree, the destination itself must be absent
        // after every refusal.
        EXPECT_FALSE(std::filesystem::exists(destination()));
    }
}

TEST_F(ArchiveExtractTest, WritesOnlyPlainFilesAndFoldersInside)
{
    // A folder outside that a planted link points at; nothing may arrive there.
    m_tree.folder("victim");
    // The path of an existing folder outside the destination, used as the target of links in the
    // archives. The last check of each row confirms that nothing reached it.
    std::string victim = m_tree.path("victim").native();
    // written is the expected tree inside the destination. files lists the returned file paths in
    // archive order, folders excluded.
    struct Row {
        const char* label;
        const char* name;
        std::string bytes;
        Tree written;
        std::vector<std::string> files;  // in archive order
    } rows[] = {
        {"dot components in zip", "x.zip", RawZip().file("./a/./b").bytes(), {{"a/", ""}, {"a/b", "x"}}, {"a/b"}},
        {"dot components in tar", "x.tar", RawTar().file("./a/./b").bytes(), {{"a/", ""}, {"a/b", "x"}}, {"a/b"}},
        {"gzip-compressed tar", "x.tar.gz", gzip(RawTar().folder("./").folder("./d/").file("./d/f", "data").bytes()),
         {{"d/", ""}, {"d/f", "data"}}, {"d/f"}},
        {"zip link, then a file through it", "x.zip", RawZip().symlink("link", victim).file("link/x", "mine").bytes(),
         {{"link/", ""}, {"link/x", "mine"}}, {"link/x"}},
        {"tar link, then a file through it", "x.tgz", gzip(RawTar().symlink("link", victim).file("link/x", "mine").bytes()),
         {{"link/", ""}, {"link/x", "mine"}}, {"link/x"}},
        {"tar link climbing out", "x.tar", RawTar().symlink("up", "../..").file("up/x").bytes(), {{"up/", ""}, {"up/x", "x"}}, {"up/x"}},
        {"links and special files", "x.tar",
         RawTar()
             .file("a", "content")
             .hard_link("b", "a")
             .hard_link("c", victim + "/x")
             .symlink("d", "a")
             .add({.name = "fifo", .type = '6'})
             .add({.name = "device", .type = '3'})
             .bytes(),
         {{"a", "content"}},
         {"a"}},
        {"sparse tar member ending in a hole", "x.tar", RawTar().sparse("disk.img", "dataDATA", {{4096, 4}, {8000, 4}}, 20'000).bytes(),
         {{"disk.img", std::string(4096, '\0') + "data" + std::string(3900, '\0') + "DATA" + std::string(11'996, '\0')}}, {"disk.img"}},
        {"members of several megabytes", "x.zip", RawZip().file("one", several_megabytes(1)).file("d/two", several_megabytes(2)).file("three", "3").bytes(),
         {{"one", several_megabytes(1)}, {"d/", ""}, {"d/two", several_megabytes(2)}, {"three", "3"}}, {"one", "d/two", "three"}},
        {"backslashes are part of a tar name", "x.tar", RawTar().file("back\\slash").bytes(), {{"back\\slash", "x"}}, {"back\\slash"}},
        {"UTF-8 zip name", "x.zip", RawZip().add({.name = "\xc3\x9c" "bersicht.txt", .data = "u", .utf8_name = true}).bytes(),
         {{"\xc3\x9c" "bersicht.txt", "u"}}, {"\xc3\x9c" "bersicht.txt"}},
        {"deflated zip", "x.zip", files::test_support::libarchive_zip({{"docs/a.txt", std::string(10'000, 'a')}, {"b.txt", ""}}),
         {{"docs/", ""}, {"docs/a.txt", std::string(10'000, 'a')}, {"b.txt", ""}}, {"docs/a.txt", "b.txt"}},
        {"names that differ only in how the accent is written", "x.zip",
         RawZip().add({.name = "caf\xc3\xa9.txt", .data = "composed", .utf8_name = true}).add({.name = "cafe\xcc\x81.txt", .data = "decomposed", .utf8_name = true}).bytes(),
         {{"caf\xc3\xa9.txt", "composed"}, {"cafe\xcc\x81.txt", "decomposed"}}, {"caf\xc3\xa9.txt", "cafe\xcc\x81.txt"}},
        {"a name flagged as UTF-8 that is not", "x.zip", RawZip().add({.name = "bad\xff.txt", .data = "b", .utf8_name = true}).bytes(),
         {{"bad\xff.txt", "b"}}, {"bad\xff.txt"}},
        // Read in the order of the data, each under the name its directory record gives.
        {"members listed out of their order in the file", "x.zip", with_central_offset(with_central_offset(RawZip().file("a").file("b").bytes(), 0, 32), 1, 0),
         {{"a", "x"}, {"b", "x"}}, {"b", "a"}},
        {"an end record forged in the comment", "x.zip",
         RawZip().file("a.txt", "a").comment("see " + files::test_support::forged_zip_end_record(1, 0xFFFF'FF00, 0)).bytes(), {{"a.txt", "a"}}, {"a.txt"}},
        {"data prepended to the archive", "x.zip", RawZip().prefix(std::string(500, '#')).file("a.txt", "a").bytes(), {{"a.txt", "a"}}, {"a.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto extracted = extract(archive(row.name, row.bytes));
        ASSERT_TRUE(extracted.has_value()) << extracted.error();
        // Sparse example: holes read back as zeros, so 4096 zeros, then "data", then 3900 zeros up
        // to offset 8000, then "DATA", then 11,996 zeros to reach the declared 20,000 bytes, the
        // trailing hole included.
        EXPECT_EQ(tree_of(destination()), row.written);
        std::vector<std::filesystem::path> expected;
        for (const std::string& file : row.files)
            expected.push_back(destination() / file);
        // For "members listed out of their order", each local record is 30 + 1 + 1 = 32 bytes.
        // Record 0 ("a") now points at 32 and record 1 ("b") at 0. Reading in data order gives
        // record 1's name first, hence the order b, a.
        EXPECT_EQ(*extracted, expected);
        // Links in the archive are never created, so a member written "through" one lands in a
        // real folder inside the destination, and the victim stays empty.
        EXPECT_TRUE(tree_of(m_tree.path("victim")).empty());
        // Cleared so that the next row's destination does not already exist.
        std::filesystem::remove_all(destination());
    }
}

// A member whose data runs on past its declared size (a bomb hiding behind small headers) is cut
// off before the excess is written, not found out afterwards.
TEST_F(ArchiveExtractTest, AMemberNeverGrowsPastItsDeclaredSize)
{
    // The central directory declares 50 bytes while 100,000 bytes of data follow.
    auto zip = archive("x.zip", RawZip().add({.name = "f", .data = std::string(100'000, 'z'), .central_size = 50, .data_descriptor = true}).bytes());
    auto reader = files::fileops::ArchiveReader::open(zip);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    // next() returns an outer expected for read errors wrapping an optional member. Both layers
    // are checked before the member is used.
    auto member = (*reader)->next();
    ASSERT_TRUE(member.has_value() && member->has_value());
    EXPECT_EQ((*member)->declared_size, 50u);
    auto out = m_tree.file("out/copy");
    // copy_data_to writes to a raw descriptor, so the output file is opened directly.
    int fd = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto copied = (*reader)->copy_data_to(fd);
    ::close(fd);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error(), "truncated ZIP entry");
    // At most the declared 50 bytes reach the file: the excess is refused while copying, not
    // discovered after it has been written.
    EXPECT_LE(std::filesystem::file_size(out), 50u);
}

TEST_F(ArchiveExtractTest, EntryCountIsBounded)
{
    // Members that write nothing count as well: the same folder 100,000 times, then one more.
    std::vector<std::pair<std::string, std::string>> folders(100'000, {"d/", ""});
    // 100,000 identical folder entries plus this one make 100,001, one more than the second half
    // of the test shows is accepted.
    folders.emplace_back("one-more", "");
    auto refused = extract(archive("too-many.zip", files::test_support::libarchive_zip(folders, "zip:compression=store")));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "archive has too many entries");

    // Exactly 100,000 files spread over 100 implied folders. Only files are returned, so the
    // result holds 100,000 paths.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 100'000; ++i)
        files.emplace_back("d" + std::to_string(i % 100) + "/f" + std::to_string(i), "");
    auto extracted = extract_archive(archive("many.zip", files::test_support::libarchive_zip(files, "zip:compression=store")),
                                     destination());
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(extracted->size(), 100'000u);
    // Paths come back in archive order. The last one, i = 99,999, lands in d99 because 99,999 %
    // 100 = 99.
    EXPECT_EQ(extracted->back(), destination() / "d99/f99999");
    struct stat st {};
    // lstat proves the last file exists as a real entry on disk, not merely in the returned list.
    EXPECT_EQ(::lstat(extracted->back().c_str(), &st), 0);
}

// An archive that breaks a limit or the path rule anywhere is refused from its headers before
// anything is written, not after writing every member before the one that breaks it: not even
// the extraction folder appears.
TEST_F(ArchiveExtractTest, RefusalsComeBeforeAnythingIsWritten)
{
    // i runs from 0 to 100,000 inclusive, which gives 100,001 entries in each archive, one past
    // the count allowed.
    std::vector<std::pair<std::string, std::string>> files;
    RawTar tar;
    for (int i = 0; i <= 100'000; ++i) {
        files.emplace_back("d" + std::to_string(i % 100) + "/f" + std::to_string(i), "");
        tar.folder("d" + std::to_string(i) + "/");
    }
    // first.txt carries 100,000 real bytes. It is followed by five parts that each declare
    // 0xFFFF'FFF0 bytes, about 4 GiB, in both headers, so the total passes 16 GiB only several
    // members after the first.
    RawZip four_gib_at_the_end;
    four_gib_at_the_end.file("first.txt", std::string(100'000, 'a'));
    for (int i = 0; i < 5; ++i)
        four_gib_at_the_end.add({.name = "part" + std::to_string(i), .data = "x", .central_size = 0xFFFF'FFF0, .local_size = 0xFFFF'FFF0});
    struct Row {
        const char* label;
        const char* name;
        std::string bytes;
        std::string error;
    } rows[] = {
        {"ZIP of 100,001 members", "many.zip", files::test_support::libarchive_zip(files, "zip:compression=store"), "archive has too many entries"},
        {"TAR of 100,001 members", "many.tar.gz", gzip(tar.bytes()), "archive has too many entries"},
        {"ZIP declaring more than 16 GiB at the end", "big.zip", four_gib_at_the_end.bytes(), "archive expands beyond the safety limit"},
        {"ZIP climbing out at the end", "climb.zip", RawZip().file("a.txt", std::string(100'000, 'a')).file("../x").bytes(),
         "archive entry escapes its destination"},
        {"TAR climbing out at the end", "climb.tar", RawTar().file("a.txt", std::string(100'000, 'a')).file("../x").bytes(),
         "archive entry escapes its destination"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto path = archive(row.name, row.bytes);
        // The watch reports the names that appear under out/ while the operation runs, the
        // temporary folder included, so an empty list means nothing was created even briefly.
        files::test_support::AppearanceWatch watch(m_tree.path("out"));
        auto extracted = extract_archive(path, destination());
        ASSERT_FALSE(extracted.has_value());
        EXPECT_EQ(extracted.error(), row.error);
        EXPECT_TRUE(watch.names().empty());
        // Copying members out of the same archive fails every item with the archive's error, even
        // a.txt, which exists, and again nothing appears.
        EXPECT_EQ(copy_out(path, {"d1", "a.txt"}), (std::vector<std::string> {"error: " + row.error, "error: " + row.error}));
        EXPECT_TRUE(watch.names().empty());
    }
}

TEST_F(ArchiveExtractTest, DestinationRules)
{
    auto zip = archive("x.zip", RawZip().file("a").bytes());
    m_tree.folder("out/dest");
    EXPECT_EQ(extract(zip).error(), "the destination already exists");
    std::filesystem::remove(destination());
    // A dangling link under the destination's name also counts as existing, although nothing
    // exists at its target.
    m_tree.symlink("nowhere", "out/dest");
    EXPECT_EQ(extract(zip).error(), "the destination already exists");

    // A bare relative name has no parent folder to extract beside.
    EXPECT_EQ(extract_archive(zip, "relative-name").error(), "destination has no parent");
    // A trailing slash leaves the path with an empty file name.
    EXPECT_EQ(extract_archive(zip, m_tree.path("out/new/")).error(), "destination has no name");

    // Missing ancestors of the destination are created, as the tree of missing/ shows.
    auto deep = extract_archive(zip, m_tree.path("missing/ancestors/dest"));
    ASSERT_TRUE(deep.has_value()) << deep.error();
    EXPECT_EQ(tree_of(m_tree.path("missing")), (Tree {{"ancestors/", ""}, {"ancestors/dest/", ""}, {"ancestors/dest/a", "x"}}));
}

TEST_F(ArchiveExtractTest, UnwritableParentFailsCleanly)
{
    auto zip = archive("x.zip", RawZip().file("a").bytes());
    ::chmod(m_tree.path("out").c_str(), 0555);
    m_tree.open_to_everyone();
    ::chmod(m_tree.path("in").c_str(), 0755);
    ::chmod(zip.c_str(), 0644);
    // The lambda's text comes back from the unprivileged run: the error, or "extracted" if it
    // unexpectedly succeeded.
    auto error = kavo_testing::run_unprivileged_text([&] {
        auto extracted = extract_archive(zip, destination());
        return extracted ? std::string("extracted") : extracted.error();
    });
    ASSERT_TRUE(error.has_value());
    // The failure names the parent that could not be written, and out/ stays empty.
    EXPECT_EQ(*error, m_tree.path("out").native() + ": Permission denied");
    EXPECT_TRUE(tree_of(m_tree.path("out")).empty());
}

TEST_F(ArchiveExtractTest, TemporaryFolderNamesAreReservedNotShared)
{
    auto zip = archive("x.zip", RawZip().file("a").bytes());
    // Temporary names take the form "." + destination name + ".extracting-" + process id + "-" +
    // number. The test builds the same names to occupy them.
    std::string prefix = ".dest.extracting-" + std::to_string(::getpid()) + "-";
    // Someone else's half-done extraction keeps its folder and its contents.
    m_tree.file("out/" + prefix + "0/theirs", "keep");
    auto extracted = extract_archive(zip, destination());
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(tree_of(m_tree.path("out")),
              (Tree {{prefix + "0/", ""}, {prefix + "0/theirs", "keep"}, {"dest/", ""}, {"dest/a", "x"}}));

    std::filesystem::remove_all(destination());
    // With suffix 0 still present, every number from 0 to 999 is now taken, and reservation gives
    // up.
    for (int n = 1; n < 1000; ++n)
        m_tree.folder("out/" + prefix + std::to_string(n));
    EXPECT_EQ(extract_archive(zip, destination()).error(), "could not reserve a temporary extraction folder");
    EXPECT_FALSE(std::filesystem::exists(destination()));
}

// The step that makes the extraction visible must not replace a folder that appeared under the
// final name meanwhile, not even an empty one.
TEST_F(ArchiveExtractTest, PublishingNeverReplacesAFolderCreatedMeanwhile)
{
    m_tree.folder("out");
    {
        auto folder = files::fileops::ExtractionFolder::reserve(m_tree.path("out"), "dest");
        ASSERT_TRUE(folder.has_value()) << folder.error();
        auto file = (*folder)->create_file("sub/a.txt");
        ASSERT_TRUE(file.has_value()) << file.error();
        ASSERT_EQ(::write(file->get(), "mine", 4), 4);
        // A folder appears under the final name after writing and before publishing.
        m_tree.folder("out/dest");
        auto published = (*folder)->publish();
        ASSERT_FALSE(published.has_value());
        EXPECT_EQ(published.error(), "the destination already exists");
    }
    // When the inner scope ends the ExtractionFolder is destroyed and its temporary folder,
    // sub/a.txt included, is gone. Only the empty dest made by someone else remains.
    EXPECT_EQ(tree_of(m_tree.path("out")), (Tree {{"dest/", ""}}));
}

TEST_F(ArchiveExtractTest, AFolderPlantedAsALinkIsNotFollowed)
{
    m_tree.folder("victim");
    m_tree.folder("out");
    auto folder = files::fileops::ExtractionFolder::reserve(m_tree.path("out"), "dest");
    ASSERT_TRUE(folder.has_value()) << folder.error();
    // A link to victim is planted as sub inside the reserved temporary folder before any file is
    // created there.
    m_tree.symlink(m_tree.path("victim"), "out/" + (*folder)->temporary_name() + "/sub");
    auto file = (*folder)->create_file("sub/a.txt");
    ASSERT_FALSE(file.has_value());
    // The planted link is refused as a folder instead of being followed.
    EXPECT_EQ(file.error(), "sub: Not a directory");
    // Destroying the folder object removes the temporary folder, leaving out/ empty and victim
    // untouched.
    folder->reset();
    EXPECT_TRUE(tree_of(m_tree.path("victim")).empty());
    EXPECT_TRUE(tree_of(m_tree.path("out")).empty());
}

TEST_F(ArchiveExtractTest, ArchiveNextToItsFolderNameExtractsNumbered)
{
    auto zip = m_tree.file("photos.zip", RawZip().file("img.jpg", "jpeg").bytes());
    m_tree.file("photos/old.jpg", "old");
    // photos already exists beside photos.zip, so the destination is numbered "photos 2" and the
    // old folder keeps only its own file.
    auto destination = files::fileops::extraction_destination(zip);
    EXPECT_EQ(destination, m_tree.path("photos 2"));
    auto extracted = extract_archive(zip, destination);
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(*extracted, std::vector {m_tree.path("photos 2/img.jpg")});
    EXPECT_EQ(tree_of(m_tree.path("photos")), (Tree {{"old.jpg", "old"}}));
}

}

namespace {

TEST_F(ArchiveExtractTest, CopiesSelectedMembersOut)
{
    m_tree.folder("victim");
    std::string victim = m_tree.path("victim").native();
    // docs/link points at victim and docs/link/x follows it. Copying docs/link must produce a real
    // folder holding x, never a link.
    auto zip = archive("docs.zip", RawZip()
                                       .folder("docs/")
                                       .file("docs/a.txt", "a")
                                       .file("docs/sub/b.txt", "b")
                                       .file("top.txt", "t")
                                       .file("docs/sub/deeper/c.txt", "c")
                                       .file("docs/other.txt", "o")
                                       .symlink("docs/link", victim)
                                       .file("docs/link/x", "through the link")
                                       .bytes());
    // The tgz names a.txt with a leading "./", has no entry for the folder docs itself, and holds
    // a fifo, a link and a folder whose only member is a pipe.
    auto tgz = archive("docs.tgz", gzip(RawTar()
                                            .file("./docs/a.txt", "a")
                                            .add({.name = "docs/sub/fifo", .type = '6'})
                                            .symlink("docs/sub/up", "../a.txt")
                                            .file("docs/sub/b.txt", "b")
                                            .add({.name = "pipes/only", .type = '6'})
                                            .bytes()));
    // there_before is placed under out/ before copying. outcomes holds one description per
    // requested item, and after is the whole of out/ afterwards.
    struct Row {
        const char* label;
        std::filesystem::path archive;
        std::vector<std::string> items;
        Tree there_before;
        std::vector<std::string> outcomes;
        Tree after;
    } rows[] = {
        {"a file and a folder with everything below it", zip, {"docs/a.txt", "docs/sub"}, {},
         {"a.txt", "sub"},
         {{"a.txt", "a"}, {"sub/", ""}, {"sub/b.txt", "b"}, {"sub/deeper/", ""}, {"sub/deeper/c.txt", "c"}}},
        {"taken names are numbered, nothing replaced", zip, {"docs/a.txt", "docs/sub", "top.txt"},
         {{"a.txt", "mine"}, {"sub/", ""}, {"sub/b.txt", "mine too"}},
         {"a 2.txt", "sub 2", "top.txt"},
         {{"a.txt", "mine"}, {"sub/", ""}, {"sub/b.txt", "mine too"}, {"a 2.txt", "a"}, {"sub 2/", ""}, {"sub 2/b.txt", "b"},
          {"sub 2/deeper/", ""}, {"sub 2/deeper/c.txt", "c"}, {"top.txt", "t"}}},
        {"a link is never made, a member through it lands in a real folder", zip, {"docs/link"}, {},
         {"link"},
         {{"link/", ""}, {"link/x", "through the link"}}},
        {"an implicit folder from a tar.gz, without its links and pipes", tgz, {"docs"}, {},
         {"docs"},
         {{"docs/", ""}, {"docs/a.txt", "a"}, {"docs/sub/", ""}, {"docs/sub/b.txt", "b"}}},
        {"a folder that holds only a pipe", tgz, {"pipes"}, {}, {"pipes"}, {{"pipes/", ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const auto& [name, content] : row.there_before) {
            if (name.ends_with('/'))
                m_tree.folder("out/" + name);
            else
                m_tree.file("out/" + name, content);
        }
        // A taken name gets a number before its extension, so "a.txt" becomes "a 2.txt" and "sub"
        // becomes "sub 2", and the existing items keep their contents.
        EXPECT_EQ(copy_out(row.archive, row.items), row.outcomes);
        EXPECT_EQ(tree_of(m_tree.path("out")), row.after);
        EXPECT_TRUE(tree_of(m_tree.path("victim")).empty());
        // out/ is recreated empty so that each row starts from the same state.
        std::filesystem::remove_all(m_tree.path("out"));
        m_tree.folder("out");
    }
}

// Each item arrives whole or not at all: a member that cannot be written fails its own item and
// leaves the others, while an archive that breaks a rule anywhere, in members not selected too,
// fails them all.
TEST_F(ArchiveExtractTest, CopyFailuresStayWithTheirItemUnlessTheArchiveFails)
{
    // dup/x appears twice, so copying the item dup fails on its second copy, while ok.txt, a
    // separate item, still succeeds.
    auto zip = archive("x.zip", RawZip().file("dup/x", "1").file("ok.txt", "k").file("dup/x", "2").file("dup/y", "y").bytes());
    // Outcomes follow the request: dup fails on the duplicate, ok.txt succeeds, "missing" is not
    // in the archive and "../x" is refused by the path rule.
    EXPECT_EQ(copy_out(zip, {"dup", "ok.txt", "missing", "../x"}),
              (std::vector<std::string> {"error: dup/x: File exists", "ok.txt", "error: not found in the archive",
                                         "error: archive entry escapes its destination"}));
    // The failed dup item leaves nothing behind, not even dup/x from its first copy: each item
    // arrives whole or not at all.
    EXPECT_EQ(tree_of(m_tree.path("out")), (Tree {{"ok.txt", "k"}}));
    std::filesystem::remove(m_tree.path("out/ok.txt"));

    struct Row {
        const char* label;
        std::filesystem::path archive;
        std::string error;
    } rows[] = {
        {"a member elsewhere climbs out", archive("climb.zip", RawZip().file("ok.txt").file("a/../../x").bytes()),
         "archive entry escapes its destination"},
        {"a member elsewhere is cut short", archive("short.tar", RawTar().file("ok.txt").file("b.txt", std::string(2000, 'b')).bytes().substr(0, 1536)),
         "Truncated input file (needed 2048 bytes, only 0 available)"},
        {"no archive", m_tree.path("in/missing.zip"), "No such file or directory"},
    };
    // For "a member elsewhere is cut short": ok.txt takes 1024 bytes (a header and a data block),
    // b.txt's header fills bytes 1024 to 1536, and none of its 2048 data bytes remain. Neither
    // ok.txt nor the missing "other" is copied.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(copy_out(row.archive, {"ok.txt", "other"}), (std::vector<std::string> {"error: " + row.error, "error: " + row.error}));
        EXPECT_TRUE(tree_of(m_tree.path("out")).empty());
    }
}

}

namespace {

using files::fileops::remove_path;

// Extracting beside the archive gives one new item: an archive whose members all lie in one top
// folder gives that folder as it is (numbered when its name is taken), not a folder named after
// the archive around it; any other archive gives the folder named after the archive. Removing
// the item, as undo does, leaves the folder as it was before. The undo record made while writing
// is exactly the print of the tree read back afterwards, so that undo recognises the item.
TEST_F(ArchiveExtractTest, BesideItsArchiveOneTopFolderIsExtractedAsItIs)
{
    // item is the expected new name under out/ and inside is its expected contents. there_before
    // is created under out/ first, to take names.
    struct Row {
        const char* label;
        std::string name;
        std::string bytes;
        Tree there_before;
        std::string item;
        Tree inside;
    } rows[] = {
        {"one top folder", "old2020.zip", RawZip().folder("old/").file("old/a.txt", "a").file("old/sub/b.txt", "b").bytes(), {},
         "old", {{"a.txt", "a"}, {"sub/", ""}, {"sub/b.txt", "b"}}},
        {"one top folder named only by its members", "old2020.tar", RawTar().file("old/a.txt", "a").file("old/b.txt", "b").bytes(), {},
         "old", {{"a.txt", "a"}, {"b.txt", "b"}}},
        {"one top folder after ./, as tar writes it", "old2020.tgz",
         gzip(RawTar().folder("./").folder("./old/").file("./old/a.txt", "a").bytes()), {}, "old", {{"a.txt", "a"}}},
        {"one top folder whose name is taken", "old2020.zip", RawZip().folder("old/").file("old/a.txt", "new").bytes(),
         {{"old/", ""}, {"old/a.txt", "mine"}}, "old 2", {{"a.txt", "new"}}},
        {"one top folder and a link beside it, which is never made", "old2020.zip",
         RawZip().file("old/a.txt", "a").symlink("latest", "old").bytes(), {}, "old", {{"a.txt", "a"}}},
        {"several top items", "old2020.zip", RawZip().file("old/a.txt", "a").file("readme.txt", "r").bytes(), {}, "old2020",
         {{"old/", ""}, {"old/a.txt", "a"}, {"readme.txt", "r"}}},
        {"several top items, the archive's name taken", "old2020.tar.gz", gzip(RawTar().file("a.txt", "a").file("b.txt", "b").bytes()),
         {{"old2020/", ""}}, "old2020 2", {{"a.txt", "a"}, {"b.txt", "b"}}},
        {"a single file", "notes.zip", RawZip().file("notes.txt", "n").bytes(), {}, "notes", {{"notes.txt", "n"}}},
        {"nothing", "empty.tar", RawTar().bytes(), {}, "empty", {}},
        {"names in another order as whole paths than folder by folder", "order.zip",
         RawZip().folder("top/").file("top/a-b", "1").file("top/a/c", "2").folder("top/a/e/").file("top/a.d", "3").file("top/B", "4").bytes(),
         {}, "top", {{"B", "4"}, {"a-b", "1"}, {"a.d", "3"}, {"a/", ""}, {"a/c", "2"}, {"a/e/", ""}}},
        {"folders only implied, several levels", "deep.tar", RawTar().file("x/y/z/f", "f").file("x/g", "g").file("h", "h").bytes(), {},
         "deep", {{"h", "h"}, {"x/", ""}, {"x/g", "g"}, {"x/y/", ""}, {"x/y/z/", ""}, {"x/y/z/f", "f"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto archive_path = m_tree.file("out/" + row.name, row.bytes);
        for (const auto& [name, content] : row.there_before) {
            if (name.ends_with('/'))
                m_tree.folder("out/" + name);
            else
                m_tree.file("out/" + name, content);
        }
        Tree before = tree_of(m_tree.path("out"));
        // Called with the archive alone, extraction goes beside it and returns the new item, the
        // files written and the undo print made while writing.
        auto extracted = extract_archive(archive_path);
        ASSERT_TRUE(extracted.has_value()) << extracted.error();
        EXPECT_EQ(extracted->item, m_tree.path("out") / row.item);
        EXPECT_EQ(tree_of(extracted->item), row.inside);
        auto read_back = files::jobs::print_tree(extracted->item);
        ASSERT_TRUE(read_back.has_value());
        ASSERT_TRUE(extracted->print.has_value());
        // The print recorded during writing must equal a fresh print of the tree on disk, so that
        // undo later recognises the item as unchanged.
        EXPECT_EQ(*extracted->print, *read_back);
        // The item itself counts as one entry, so "nothing" gives 1, and "one top folder" gives
        // its three inner entries plus one.
        EXPECT_EQ(extracted->print->entries, row.inside.size() + 1);
        std::vector<std::filesystem::path> files;
        for (const auto& [name, content] : row.inside)
            if (!name.ends_with('/'))
                files.push_back(extracted->item / name);
        // Both lists are sorted because the returned files follow archive order while the Tree
        // iterates in sorted order.
        std::sort(files.begin(), files.end());
        std::sort(extracted->files.begin(), extracted->files.end());
        EXPECT_EQ(extracted->files, files);

        // Removing the item, as undo does, restores out/ exactly, archive and pre-existing items
        // included.
        ASSERT_TRUE(remove_path(extracted->item));
        EXPECT_EQ(tree_of(m_tree.path("out")), before);
        std::filesystem::remove_all(m_tree.path("out"));
        m_tree.folder("out");
    }
}

// An archive's permission bits are kept without the set-ID and sticky bits and through the
// umask; a folder stays open to its owner, and a member that records no mode gets the usual one.
TEST_F(ArchiveExtractTest, RecordedModesLoseSetIdBitsAndPassThroughTheUmask)
{
    // Folder members end in "/" and get no data. Every other member gets one byte.
    auto member = [](std::string name, uint32_t unix_mode) {
        std::string data = name.ends_with('/') ? "" : "x";
        return RawZip::Member {.name = std::move(name), .data = std::move(data), .unix_mode = unix_mode};
    };
    RawZip zip;
    zip.add(member("set-id", S_IFREG | 06755))
        .add(member("sticky/", S_IFDIR | 01777))
        .add(member("read-only/", S_IFDIR | 0555))
        .add(member("closed/", S_IFDIR | 0000))
        .add(member("private", S_IFREG | 0600))
        .add(member("everyone", S_IFREG | 0777))
        .add(member("no-mode", 0))
        .add({.name = "from-dos", .data = "x", .system = 0, .external_attributes = 0x20});
    auto archive_path = archive("modes.zip", zip.bytes());
    // Worked numbers: 06755 loses the set-ID bits and gives 0755, then 0750 under umask 027. A
    // read-only 0555 folder keeps the owner's write bit and becomes 0755. A closed 0000 folder
    // becomes 0700. A missing mode starts from 0666, which gives 0644 or 0640.
    struct Row {
        const char* name;
        mode_t mode;  // under umask 022, and 027
        mode_t under_027;
    } rows[] = {
        {"set-id", 0755, 0750}, {"sticky", 0755, 0750}, {"read-only", 0755, 0750}, {"closed", 0700, 0700},
        {"private", 0600, 0600}, {"everyone", 0755, 0750}, {"no-mode", 0644, 0640}, {"from-dos", 0644, 0640},
    };
    for (mode_t mask : {mode_t(022), mode_t(027)}) {
        SCOPED_TRACE(mask);
        // The previous umask is restored straight after extracting, so later rows and tests run
        // under their usual one.
        mode_t old = ::umask(mask);
        auto extracted = extract(archive_path);
        ::umask(old);
        ASSERT_TRUE(extracted.has_value()) << extracted.error();
        for (const Row& row : rows)
            EXPECT_EQ(files::test_support::mode_of(destination() / row.name), mask == 022 ? row.mode : row.under_027) << row.name;
        std::filesystem::remove_all(destination());
    }
}

// An archive's read-only folder does not stop its owner from removing what was extracted, as
// undoing the extraction does.
TEST_F(ArchiveExtractTest, WhatWasExtractedCanBeRemovedByItsOwner)
{
    // Read-only folders holding a read-only file. Removing them needs write access to each folder,
    // which the recorded modes alone would deny.
    auto zip = m_tree.file("shared/locked.zip", RawZip()
                                                    .add({.name = "locked/", .data = "", .unix_mode = S_IFDIR | 0555})
                                                    .add({.name = "locked/inner/", .data = "", .unix_mode = S_IFDIR | 0500})
                                                    .add({.name = "locked/inner/f", .data = "f", .unix_mode = S_IFREG | 0444})
                                                    .bytes());
    m_tree.open_to_everyone();
    // shared/ belongs to the unprivileged user, so that user may create the extraction beside the
    // archive.
    ASSERT_EQ(::chown(m_tree.path("shared").c_str(), kavo_testing::k_unprivileged_id, kavo_testing::k_unprivileged_id), 0);
    ASSERT_EQ(::chmod(zip.c_str(), 0644), 0);
    auto outcome = kavo_testing::run_unprivileged_text([&] {
        auto extracted = extract_archive(zip);
        if (!extracted)
            return "extract: " + extracted.error().text;
        if (auto removed = remove_path(extracted->item); !removed)
            return "remove: " + removed.error();
        return std::string("removed");
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, "removed");
    // After removal only the archive remains in shared/: the extracted folder came out removable
    // by its owner.
    EXPECT_EQ(files::test_support::names_in(m_tree.path("shared")), std::vector<std::string> {"locked.zip"});
}

}
