/*
 * Checks the archive helpers of files::fileops through tables of inputs and expected results.
 * archive_kind maps a name to an ArchiveKind by its suffix, and sanitize_entry_path turns a member
 * name into a relative path or refuses it. ArchiveLimits counts admitted entries and declared
 * bytes against fixed caps. extraction_destination and zip_destination pick output names that are
 * not yet taken, and split_archive_path cuts a path at the archive file it runs through. Tests
 * that touch the disk build their files in a fresh TempTree, and each row runs under SCOPED_TRACE
 * so a failure names its input.
 */
#include "archives/archive_kind.hpp"
#include "archives/archive_limits.hpp"
#include "archives/archive_names.hpp"
#include "archives/archive_paths.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using files::fileops::ArchiveKind;
using kavo_testing::TempTree;

// The suffixes .zip, .tar.gz, .tgz and .tar map to kinds in any ASCII case, judged on the last
// component only: "x.zip/inner.txt" ends in inner.txt and maps to nothing. A suffix with nothing
// before it, as in ".zip", maps to nothing, as does a name ending only in ".gz" such as "tar.gz",
// or one ending in ".bz2" or ".txt".
TEST(ArchiveKindTest, ExtensionsDecideAsciiCaseInsensitively)
{
    struct Row {
        const char* name;
        std::optional<ArchiveKind> kind;
    } rows[] = {
        {"photos.zip", ArchiveKind::Zip},     {"PHOTOS.ZIP", ArchiveKind::Zip},  {"src.tar.gz", ArchiveKind::TarGz},
        {"src.TAR.Gz", ArchiveKind::TarGz},   {"data.tgz", ArchiveKind::TarGz},  {"backup.tar", ArchiveKind::Tar},
        {"dir/x.tar", ArchiveKind::Tar},      {"notes.gz", std::nullopt},        {"tar.gz", std::nullopt},
        {".zip", std::nullopt},               {"zip", std::nullopt},             {"a.zip.txt", std::nullopt},
        {"a.tar.bz2", std::nullopt},          {"x.zip/inner.txt", std::nullopt}, {"\xc3\x9c.ZIP", ArchiveKind::Zip},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(files::fileops::archive_kind(row.name), row.kind);
    }
}

// "." components and empty ones are dropped, and a backslash is kept as an ordinary character. Two
// dots only count when they make a whole component, so "..a/b.." passes. A leading slash or a ".."
// that climbs out is refused as an escape, and "a/.." is refused as an escape rather than as
// empty. A name with no component left, like "././/", is refused as empty.
TEST(ArchivePathRuleTest, RebuildsOrRefusesEntryNames)
{
    const std::string escapes(files::fileops::k_entry_escapes);
    const std::string empty(files::fileops::k_empty_entry);
    struct Row {
        const char* name;
        const char* rebuilt;  // nullptr: refused with `error`
        std::string error;
    } rows[] = {
        {"a/b.txt", "a/b.txt", ""},   {"./a/./b", "a/b", ""},      {"a//b/", "a/b", ""},
        {"a\\b", "a\\b", ""},         {"..a/b..", "..a/b..", ""},  {"/etc/x", nullptr, escapes},
        {"//x", nullptr, escapes},    {"../x", nullptr, escapes},  {"a/../../x", nullptr, escapes},
        {"a/..", nullptr, escapes},   {"", nullptr, empty},        {".", nullptr, empty},
        {"./", nullptr, empty},       {"././/", nullptr, empty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = files::fileops::sanitize_entry_path(row.name);
        if (row.rebuilt) {
            // The streamed text is built only when the assertion fails, so error() is read only
            // when no path was produced; the refusal branch mirrors this with native().
            ASSERT_TRUE(path.has_value()) << path.error();
            EXPECT_EQ(path->native(), row.rebuilt);
            EXPECT_TRUE(path->is_relative());
        } else {
            ASSERT_FALSE(path.has_value()) << path->native();
            EXPECT_EQ(path.error(), row.error);
        }
    }
}

// Each admit call counts one entry and adds its declared size. A refused call changes neither
// total, which the byte and wrap cases check through declared_bytes and entries.
TEST(ArchiveLimitsTest, CountsEntriesAndDeclaredBytes)
{
    using files::fileops::ArchiveLimits;
    {
        SCOPED_TRACE("entry count");
        ArchiveLimits limits;
        for (uint64_t i = 0; i < files::fileops::k_max_archive_entries; ++i)
            ASSERT_TRUE(limits.admit(0).has_value()) << i;
        // After k_max_archive_entries zero-byte entries the next one is refused, so the cap itself
        // is still admitted.
        EXPECT_EQ(limits.admit(0).error(), files::fileops::k_too_many_entries);
    }
    {
        SCOPED_TRACE("exactly 16 GiB, then one byte more");
        ArchiveLimits limits;
        // k_max_expanded_bytes - 1 plus 1 reaches the cap exactly and is admitted; the third call
        // would go one byte past it.
        ASSERT_TRUE(limits.admit(files::fileops::k_max_expanded_bytes - 1).has_value());
        ASSERT_TRUE(limits.admit(1).has_value());
        EXPECT_EQ(limits.admit(1).error(), files::fileops::k_expands_too_far);
        EXPECT_EQ(limits.declared_bytes(), files::fileops::k_max_expanded_bytes);
    }
    {
        SCOPED_TRACE("a sum that wraps around 64 bits");
        ArchiveLimits limits;
        ASSERT_TRUE(limits.admit(1).has_value());
        // 1 + UINT64_MAX wraps to 0 in 64 bits, which would look far under the cap. The call is
        // refused as an overflow instead, and the entry count stays at 1.
        EXPECT_EQ(limits.admit(UINT64_MAX).error(), files::fileops::k_size_overflow);
        EXPECT_EQ(limits.entries(), 1u);
    }
}

// Suffixes are stripped repeatedly, so "a.tar.gz.gz" and "x.zip.tar.gz" both lose every suffix,
// while ".tgz" is left on. A name with nothing left once stripped, ".tar.gz", becomes "Archive".
TEST(ArchiveNamesTest, ExtractionDestinationStripsArchiveSuffixes)
{
    TempTree t;
    struct Row {
        const char* archive;
        const char* destination;
    } rows[] = {
        {"src.tar.gz", "src"},   {"photos.zip", "photos"},   {"data.tgz", "data.tgz"}, {"a.tar.gz.gz", "a"},
        {"x.zip.tar.gz", "x"},   {"backup.tar", "backup"},   {"notes.gz", "notes"},    {".tar.gz", "Archive"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        EXPECT_EQ(files::fileops::extraction_destination(t.path(row.archive)), t.path(row.destination));
    }
    // A relative archive path gives a relative destination, and a path with an empty file name
    // gives "Archive" in that folder.
    EXPECT_EQ(files::fileops::extraction_destination("photos.zip"), std::filesystem::path("photos"));
    EXPECT_EQ(files::fileops::extraction_destination(t.path() / ""), t.path("Archive"));
}

// A name counts as taken when anything exists under it. Numbering starts at " 2" and skips every
// taken number: here 2 is taken by the link and 3 by the file, so the answer is 4.
TEST(ArchiveNamesTest, TakenNamesAreNumbered)
{
    TempTree t;
    t.file("photos.zip");
    t.folder("photos");
    EXPECT_EQ(files::fileops::extraction_destination(t.path("photos.zip")), t.path("photos 2"));
    t.symlink("nowhere", "photos 2");  // a dangling link takes its name too
    t.file("photos 3");
    EXPECT_EQ(files::fileops::extraction_destination(t.path("photos.zip")), t.path("photos 4"));

    t.file("report.txt");
    // One item is named by its stem plus .zip. Several items, none, or the name holding byte \xff
    // give "Archive.zip". Once a name is taken it is numbered before the suffix, so "photos" gives
    // "photos 2.zip" because photos.zip exists in this tree.
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {t.path("report.txt")}), t.path("report.zip"));
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {t.path("a"), t.path("b")}), t.path("Archive.zip"));
    t.file("Archive.zip");
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {t.path("a"), t.path("b")}), t.path("Archive 2.zip"));
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {t.path("Archive")}), t.path("Archive 2.zip"));
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {t.path("photos")}), t.path("photos 2.zip"));
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {t.path("bad\xff.txt")}), t.path("Archive 2.zip"));
    EXPECT_EQ(files::fileops::zip_destination(t.path(), {}), t.path("Archive 2.zip"));
}

// A component with an archive suffix splits the path only when it exists as a file: the folder
// folder.zip is walked through to c.tar, and missing.zip splits nothing. The inner part drops
// empty components and is empty when the path names the archive itself. "notes.gz" is no archive
// kind, and the tree's own root gives no split.
TEST(ArchivePathRuleTest, SplitsAPathThatRunsThroughAnArchive)
{
    TempTree t;
    t.file("a.zip");
    t.file("b/Photos.TAR.GZ");
    t.folder("folder.zip/inner");
    t.file("folder.zip/inner/c.tar");
    t.file("notes.gz");
    struct Row {
        const char* path;
        const char* archive;  // nullptr: not inside an archive
        const char* inner;
    } rows[] = {
        {"a.zip", "a.zip", ""},
        {"a.zip/docs/img", "a.zip", "docs/img"},
        {"a.zip//docs", "a.zip", "docs"},
        {"b/Photos.TAR.GZ/x", "b/Photos.TAR.GZ", "x"},
        {"folder.zip/inner/c.tar/d", "folder.zip/inner/c.tar", "d"},
        {"folder.zip/inner", nullptr, nullptr},
        {"missing.zip/x", nullptr, nullptr},
        {"notes.gz/x", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto split = files::fileops::split_archive_path(t.path() / row.path);
        if (!row.archive) {
            EXPECT_FALSE(split.has_value());
            continue;
        }
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(split->first, t.path(row.archive));
        EXPECT_EQ(split->second, std::filesystem::path(row.inner));
    }
}

}
