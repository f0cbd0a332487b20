/*
 * Checks create_zip and zip_destination by building trees of files, folders, links and pipes in a
 * temporary folder, compressing them, and reading the result back three ways: libarchive's member
 * list with compression, the raw central directory bytes, and the app's own browsing and
 * extraction. The tests pin the default names, which members are stored or left out, and the error
 * texts. They also check that a failure leaves the folder as it was, with no ZIP and no part file,
 * and that part files left by other compressions stay untouched.
 */
#include "fileops/fileops_fixtures.hpp"
#include "archives/archive_browse.hpp"
#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "archives/archive_names.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace {

using files::test_support::name_set_in;

using files::fileops::create_zip;
using files::fileops::list_archive_folder;
using files::fileops::zip_destination;
using kavo_testing::TempTree;

std::string read_file(const std::filesystem::path& path)
{
    // Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Member names in archive order with their compression, as libarchive reads them back.
std::vector<std::string> members_of(const std::filesystem::path& zip)
{
    std::vector<std::string> members;
    struct archive* a = archive_read_new();
    // The seekable reader takes its members from the central directory, which is also what
    // browsing reads.
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, zip.c_str(), 65536) != ARCHIVE_OK) {
        ADD_FAILURE() << archive_error_string(a);
        archive_read_free(a);
        return members;
    }
    struct archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        // The format name is read after each header, and only regular files get the deflated tag,
        // so folders list bare, as in "project/".
        std::string format = archive_format_name(a);
        bool deflated = format.find("deflation") != std::string::npos;
        members.push_back(std::string(archive_entry_pathname(e)) + (archive_entry_filetype(e) == AE_IFREG && deflated ? " (deflated)" : ""));
    }
    archive_read_free(a);
    return members;
}

// Each central directory record's name bytes and whether it carries the UTF-8 flag (general
// purpose bit 11), read from the raw bytes so that no reader's conversion stands in between.
std::vector<std::pair<std::string, bool>> central_names(const std::filesystem::path& zip)
{
    std::string bytes = read_file(zip);
    auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::pair<std::string, bool>> names;
    if (bytes.size() < 22)
        return names;
    // The end record is taken as the last 22 bytes, which holds when the archive has no trailing
    // comment; its offset 10 holds the entry count and its offset 16 the start of the central
    // directory.
    size_t end_record = bytes.size() - 22;
    size_t at = u32(end_record + 16);
    // Each central record has 46 fixed bytes, so the loop stops at the declared count or when a
    // record would run into the end record, whichever comes first.
    for (size_t count = u16(end_record + 10); count > 0 && at + 46 <= end_record; --count) {
        size_t name_length = u16(at + 28);
        // Offset 28 holds the name length and offset 8 holds the general purpose flags, whose bit
        // 11 (0x0800) marks a UTF-8 name.
        names.emplace_back(bytes.substr(at + 46, name_length), (u16(at + 8) & 0x0800) != 0);
        // The next record starts after the fixed part, the name, the extra field (length at offset
        // 30) and the comment (length at offset 32).
        at += 46 + name_length + u16(at + 30) + u16(at + 32);
    }
    return names;
}

class ArchiveCreateTest : public testing::Test {
protected:
    // Builds a 50'000 byte file beside a project folder that holds two files, an empty folder, a
    // symlink and a named pipe; create_zip must leave out the link and the pipe.
    void make_project()
    {
        m_tree.file("report.txt", std::string(50'000, 'r'));
        m_tree.file("project/a.txt", "aaa");
        m_tree.file("project/sub/b.bin", std::string(1000, 'b'));
        m_tree.folder("project/empty");
        m_tree.symlink("a.txt", "project/link");
        // A failed ASSERT here returns only from this helper, so a test that calls it keeps
        // running.
        ASSERT_EQ(::mkfifo(m_tree.path("project/pipe").c_str(), 0644), 0);
    }

    TempTree m_tree;
};

TEST_F(ArchiveCreateTest, CompressesFoldersAndFilesAndListsThemBack)
{
    make_project();
    std::vector sources {m_tree.path("project"), m_tree.path("report.txt")};
    // With more than one source, the default name is Archive.zip in the given folder.
    auto zip = zip_destination(m_tree.path(), sources);
    EXPECT_EQ(zip, m_tree.path("Archive.zip"));
    auto created = create_zip(zip, sources);
    ASSERT_TRUE(created.has_value()) << created.error();
    // The six members are project/, project/a.txt, project/sub/, project/sub/b.bin, project/empty/
    // and report.txt.
    EXPECT_EQ(created->members, 6u);
    EXPECT_EQ(created->left_out, 2u) << "the link and the pipe inside the folder";
    EXPECT_FALSE(std::filesystem::exists(m_tree.path("Archive.zip.part")));
    // The 50'000 repeated bytes must shrink for the archive to stay under 10'000 bytes, which
    // shows the data was deflated.
    EXPECT_LT(std::filesystem::file_size(zip), 10'000u);

    std::vector<std::string> members = members_of(zip);
    std::multiset<std::string> member_set(members.begin(), members.end());
    EXPECT_EQ(member_set, (std::multiset<std::string> {"project/", "project/a.txt (deflated)", "project/sub/", "project/sub/b.bin (deflated)",
                                                        "project/empty/", "report.txt (deflated)"}));
    // Members follow the order of the sources, with each folder's own record before its contents.
    EXPECT_EQ(members.front(), "project/");
    EXPECT_EQ(members.back(), "report.txt (deflated)");

    auto top = list_archive_folder(zip, "");
    ASSERT_TRUE(top.has_value()) << top.error();
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ((*top)[0].path, zip / "project");
    EXPECT_TRUE((*top)[0].is_folder);
    EXPECT_EQ((*top)[1].name, "report.txt");
    EXPECT_EQ((*top)[1].size, 50'000u);
    auto inner = list_archive_folder(zip, "project/sub");
    ASSERT_TRUE(inner.has_value()) << inner.error();
    ASSERT_EQ(inner->size(), 1u);
    EXPECT_EQ((*inner)[0].name, "b.bin");
    EXPECT_EQ((*inner)[0].size, 1000u);

    auto extracted = files::fileops::extract_archive(zip, m_tree.path("back"));
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(extracted->size(), 3u);
    EXPECT_EQ(read_file(m_tree.path("back/project/sub/b.bin")), std::string(1000, 'b'));
    EXPECT_EQ(read_file(m_tree.path("back/report.txt")), std::string(50'000, 'r'));
    // Extraction recreates the empty folder but neither the link nor the pipe.
    EXPECT_EQ(name_set_in(m_tree.path("back/project")), (std::set<std::string> {"a.txt", "sub", "empty"}));

    auto second = zip_destination(m_tree.path(), sources);
    // Archive.zip now exists, so the next default name takes the number 2 instead of replacing it.
    EXPECT_EQ(second, m_tree.path("Archive 2.zip"));
    ASSERT_TRUE(create_zip(second, sources).has_value());
}

TEST_F(ArchiveCreateTest, OneFileIsNamedAfterIt)
{
    m_tree.file("report.txt", "quarterly");
    auto zip = zip_destination(m_tree.path(), {m_tree.path("report.txt")});
    // The archive of a single file takes that file's name without its extension.
    EXPECT_EQ(zip, m_tree.path("report.zip"));
    ASSERT_TRUE(create_zip(zip, {m_tree.path("report.txt")}).has_value());
    EXPECT_EQ(members_of(zip), std::vector<std::string> {"report.txt (deflated)"});
}

TEST_F(ArchiveCreateTest, FailuresLeaveNoPartFileAndReplaceNothing)
{
    m_tree.file("report.txt", "new");
    m_tree.file("taken.zip", "someone else's");
    m_tree.symlink("report.txt", "selected-link");
    // A taken final name is reported by its full path and a missing source only by its file name;
    // a path that ends in a separator has no file name to store.
    struct Row {
        const char* label;
        const char* zip;
        std::vector<std::filesystem::path> sources;
        std::string error;
    } rows[] = {
        {"final name taken", "taken.zip", {m_tree.path("report.txt")}, m_tree.path("taken.zip").native() + ": File exists"},
        {"source without a name", "noname.zip", {m_tree.path("report.txt"), m_tree.path() / ""}, "path has no file name"},
        {"missing source", "missing.zip", {m_tree.path("nothing-here")}, "nothing-here: No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::set<std::string> before = name_set_in(m_tree.path());
        auto created = create_zip(m_tree.path(row.zip), row.sources);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error(), row.error);
        // Comparing the folder's names before and after catches any ZIP or part file left behind.
        EXPECT_EQ(name_set_in(m_tree.path()), before);
    }
    // The existing ZIP keeps its content, because create_zip refuses the name rather than
    // overwriting it.
    EXPECT_EQ(read_file(m_tree.path("taken.zip")), "someone else's");
}

// A compression that was killed leaves its part file; one still running holds its part locked.
// Neither stands in the way of another compression of the same item, and neither is touched.
TEST_F(ArchiveCreateTest, PartFilesOfOthersNeverBlock)
{
    m_tree.file("many/a.txt", "a");
    m_tree.file("many.zip.part", "left by a compression that was killed");
    m_tree.file("many 2.zip.part", "being written");
    int live = ::open(m_tree.path("many 2.zip.part").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    // Neither stray part file moves the default name: it is still many.zip, right beside
    // many.zip.part.
    auto zip = zip_destination(m_tree.path(), {m_tree.path("many")});
    // The lock stays held through create_zip and is released only after it returns.
    auto created = create_zip(zip, {m_tree.path("many")});
    ::close(live);
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(name_set_in(m_tree.path()), (std::set<std::string> {"many", "many.zip", "many.zip.part", "many 2.zip.part"}));
    EXPECT_EQ(read_file(m_tree.path("many.zip.part")), "left by a compression that was killed");
    EXPECT_EQ(read_file(m_tree.path("many 2.zip.part")), "being written");
    EXPECT_EQ(members_of(zip), (std::vector<std::string> {"many/", "many/a.txt (deflated)"}));
}

// Links and special files are left out; a selection of nothing else would give an empty archive
// and a report of success, so it fails and leaves neither the ZIP nor its part file.
TEST_F(ArchiveCreateTest, NothingToStoreFailsAndLeavesNothing)
{
    ASSERT_EQ(::mkfifo(m_tree.path("myfifo").c_str(), 0644), 0);
    m_tree.file("report.txt", "r");
    m_tree.symlink("report.txt", "link");
    std::string nothing = "nothing to store (links and special files such as pipes, sockets and devices are left out)";
    struct Row {
        const char* label;
        std::vector<std::filesystem::path> sources;
    } rows[] = {
        {"a pipe", {m_tree.path("myfifo")}},
        {"a link", {m_tree.path("link")}},
        {"a pipe and a link", {m_tree.path("myfifo"), m_tree.path("link")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::set<std::string> before = name_set_in(m_tree.path());
        // Every row aims at the same myfifo.zip; since each row fails and leaves nothing, the next
        // row finds the name free.
        auto created = create_zip(m_tree.path("myfifo.zip"), row.sources);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error(), nothing);
        EXPECT_EQ(name_set_in(m_tree.path()), before);
    }

    // Links and pipes beside a regular file no longer fail the archive; they are only counted as
    // left out.
    auto mixed = create_zip(m_tree.path("mixed.zip"), {m_tree.path("myfifo"), m_tree.path("report.txt"), m_tree.path("link")});
    ASSERT_TRUE(mixed.has_value()) << mixed.error();
    EXPECT_EQ(mixed->members, 1u);
    EXPECT_EQ(mixed->left_out, 2u);
    EXPECT_EQ(members_of(m_tree.path("mixed.zip")), std::vector<std::string> {"report.txt (deflated)"});
}

// Names are stored as their bytes: one that is not UTF-8 comes back as the same bytes from
// browsing and extraction, and only names that are UTF-8 (and not plain ASCII) say so.
TEST_F(ArchiveCreateTest, NamesKeepTheirBytes)
{
    const std::string odd = "bad\xff\xfename.txt";
    const std::string odd_folder = "dir\xfe";
    const std::string umlaut = "\xc3\x9c" "bersicht.txt";
    m_tree.file(odd, "odd");
    m_tree.file(odd_folder + "/in\xff.txt", "inner");
    m_tree.file(umlaut, "u");
    m_tree.file("plain.txt", "p");
    auto zip = m_tree.path("names.zip");
    auto created = create_zip(zip, {m_tree.path(odd), m_tree.path(odd_folder), m_tree.path(umlaut), m_tree.path("plain.txt")});
    ASSERT_TRUE(created.has_value()) << created.error();

    // Only the umlaut name carries the UTF-8 flag: the odd bytes are not UTF-8 and plain.txt is
    // plain ASCII. The odd folder's record comes before its inner file.
    EXPECT_EQ(central_names(zip), (std::vector<std::pair<std::string, bool>> {{odd, false},
                                                                               {odd_folder + "/", false},
                                                                               {odd_folder + "/in\xff.txt", false},
                                                                               {umlaut, true},
                                                                               {"plain.txt", false}}));

    auto top = list_archive_folder(zip, "");
    ASSERT_TRUE(top.has_value()) << top.error();
    std::set<std::filesystem::path> listed;
    for (const auto& entry : *top)
        listed.insert(entry.path);
    // Browsing lists the odd folder as one child, under its raw bytes, beside the three files.
    EXPECT_EQ(listed, (std::set<std::filesystem::path> {zip / odd, zip / odd_folder, zip / umlaut, zip / "plain.txt"}));

    auto extracted = files::fileops::extract_archive(zip, m_tree.path("back"));
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(name_set_in(m_tree.path("back")), (std::set<std::string> {odd, odd_folder, umlaut, "plain.txt"}));
    EXPECT_EQ(read_file(m_tree.path("back") / odd), "odd");
    EXPECT_EQ(read_file(m_tree.path("back") / odd_folder / "in\xff.txt"), "inner");
}

TEST_F(ArchiveCreateTest, UnreadableSourceLeavesNoPartFile)
{
    m_tree.file("docs/open.txt", "open");
    m_tree.file("docs/secret.txt", "secret");
    m_tree.folder("out");
    ::chmod(m_tree.path("docs/secret.txt").c_str(), 0);
    ::chmod(m_tree.path("out").c_str(), 0777);
    // secret.txt was set to mode 0 so a user without privileges cannot read it, and out was set to
    // 0777 so such a user could still write a part file there.
    m_tree.open_to_everyone();
    auto error = kavo_testing::run_unprivileged_text([&] {
        auto created = create_zip(m_tree.path("out/docs.zip"), {m_tree.path("docs")});
        return created ? std::string("created") : created.error();
    });
    ASSERT_TRUE(error.has_value());
    // The error names the failing file relative to the selected source's parent folder.
    EXPECT_EQ(*error, "docs/secret.txt: Permission denied");
    // Nothing remains in out: neither docs.zip nor its part file.
    EXPECT_TRUE(name_set_in(m_tree.path("out")).empty());
}

}
