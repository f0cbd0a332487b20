#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "fileops/transfer_engine.hpp"
#include "fileops_fixtures.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

using namespace files::fileops;
using namespace files::test_support;
using Attributes = std::map<std::string, std::string>;

// One item of the tree that every operation below carries somewhere: a folder "old" holding a
// script, a read-only file, a file with an attribute of the platform's own and a private folder,
// each with its own mode, time (with nanoseconds) and user attributes.
struct Item {
    std::string path;
    bool folder = false;
    mode_t mode = 0;
    struct timespec modified {};
    std::string content {};
    Attributes attributes {};
};

const std::vector<Item>& items()
{
    static const std::vector<Item> all = {
        {"old", true, 0750, {1'557'126'489, 500'000'000}, {}, {{"user.tag", "top"}}},
        {"old/run.sh", false, 0755, {1'577'934'245, 123'456'789}, "#!/bin/sh\necho run\n", {{"user.origin", "camera"}}},
        {"old/read-only.txt", false, 0444, {1'600'000'000, 1}, "fixed", {{"user.note", "read-only"}}},
        {"old/notes.txt", false, 0640, {1'610'000'000, 0}, "notes", {{"user.note", "kept"}, {"user.kavo.sync", "local"}}},
        {"old/sub", true, 0700, {1'520'000'000, 250}, {}, {}},
        {"old/sub/deep.txt", false, 0600, {1'500'000'000, 999'999'999}, "deep", {}},
    };
    return all;
}

// The tree as it is on disk under `parent`: the times go on last, folders after everything in
// them, as they would be on a tree that has been left alone.
void make_tree(const std::filesystem::path& parent)
{
    for (const Item& item : items()) {
        auto path = parent / item.path;
        if (item.folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        } else {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0) << path;
            ASSERT_EQ(::write(fd, item.content.data(), item.content.size()), ssize_t(item.content.size()));
            ::close(fd);
        }
        for (const auto& [name, value] : item.attributes)
            ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
                << "the temporary folder's file system must hold user attributes: " << path;
        ASSERT_EQ(::chmod(path.c_str(), item.mode), 0);
    }
    for (auto item = items().rbegin(); item != items().rend(); ++item) {
        const struct timespec times[2] = {item->modified, item->modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, (parent / item->path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

// A pax TAR of the same tree, with the attributes as pax records.
std::string pax_tar_of_items()
{
    std::string out;
    struct archive* a = archive_write_new();
    files::test_support::detail::check(a, archive_write_set_format_pax(a));
    files::test_support::detail::check(a, archive_write_set_bytes_in_last_block(a, 1));
    files::test_support::detail::check(a, archive_write_open(a, &out, nullptr, files::test_support::detail::append_to_string, nullptr));
    for (const Item& item : items()) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.path.c_str());
        archive_entry_set_filetype(e, item.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, item.mode);
        archive_entry_set_mtime(e, item.modified.tv_sec, item.modified.tv_nsec);
        archive_entry_set_size(e, la_int64_t(item.content.size()));
        for (const auto& [name, value] : item.attributes)
            archive_entry_xattr_add_entry(e, name.c_str(), value.data(), value.size());
        files::test_support::detail::check(a, archive_write_header(a, e));
        if (!item.folder)
            archive_write_data(a, item.content.data(), item.content.size());
        archive_entry_free(e);
    }
    files::test_support::detail::check(a, archive_write_close(a));
    archive_write_free(a);
    return out;
}

Attributes user_attributes(const std::filesystem::path& path)
{
    Attributes found;
    char names[4096];
    ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
        std::string name(names + at);
        char value[4096];
        ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        if (name.starts_with("user.") && size >= 0)
            found[name] = std::string(value, size_t(size));
    }
    return found;
}

mode_t current_umask()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// What an operation keeps: times to the nanosecond or to the second, modes as they are or as an
// extraction gives them, and which attributes.
enum class Times { Exact, Seconds };
enum class Modes { Exact, Extracted };
enum class Kept { All, Travelling, None };

struct Operation {
    const char* label;
    // Carries the tree's top folder "old" from `source` (which holds it) into `destination`
    // and returns where it is now.
    std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& source,
                                                                    const std::filesystem::path& destination)>
        run;
    bool other_file_system;
    Times times;
    Modes modes;
    Kept kept;
};

std::expected<std::filesystem::path, std::string> extract(const std::filesystem::path& archive)
{
    auto extracted = extract_archive(archive);
    if (!extracted)
        return std::unexpected(extracted.error().text);
    return extracted->item;
}

// The same table for every way an item arrives somewhere else: each keeps the modification
// time, the permission bits and the user's attributes of every file and folder in the tree, as
// far as its way can carry them (a ZIP holds no attributes and whole seconds; an extraction
// passes modes through the umask; only a rename keeps the platform's own attributes).
TEST(ItemAttributes, CopyMoveAndExtractionKeepTimesModesAndAttributes)
{
    const Operation operations[] = {
        {"copy", [](auto& s, auto& d) { return transfer_item(s / "old", d, TransferMode::Copy); }, false, Times::Exact, Modes::Exact,
         Kept::Travelling},
        {"copy to another file system", [](auto& s, auto& d) { return transfer_item(s / "old", d, TransferMode::Copy); }, true,
         Times::Exact, Modes::Exact, Kept::Travelling},
        {"move", [](auto& s, auto& d) { return transfer_item(s / "old", d, TransferMode::Move); }, false, Times::Exact, Modes::Exact,
         Kept::All},
        {"move to another file system", [](auto& s, auto& d) { return transfer_item(s / "old", d, TransferMode::Move); }, true,
         Times::Exact, Modes::Exact, Kept::Travelling},
        {"extract a ZIP that Files made",
         [](auto& s, auto& d) -> std::expected<std::filesystem::path, std::string> {
             if (auto made = create_zip(d / "old2020.zip", {s / "old"}); !made)
                 return std::unexpected(made.error().text);
             return extract(d / "old2020.zip");
         },
         false, Times::Seconds, Modes::Extracted, Kept::None},
        {"extract a TAR",
         [](auto&, auto& d) -> std::expected<std::filesystem::path, std::string> {
             std::ofstream(d / "old2020.tar", std::ios::binary) << pax_tar_of_items();
             return extract(d / "old2020.tar");
         },
         false, Times::Exact, Modes::Extracted, Kept::Travelling},
    };
    const mode_t mask = current_umask();
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.label);
        TempTree tree;
        OtherFileSystemTree other;
        ASSERT_NO_FATAL_FAILURE(make_tree(tree.path()));
        auto destination = operation.other_file_system ? other.tree().folder("to") : tree.folder("to");
        auto arrived = operation.run(tree.path(), destination);
        ASSERT_TRUE(arrived.has_value()) << arrived.error();
        EXPECT_EQ(*arrived, destination / "old");
        for (const Item& item : items()) {
            SCOPED_TRACE(item.path);
            auto path = destination / item.path;
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            mode_t expected_mode = item.mode;
            if (operation.modes == Modes::Extracted)
                expected_mode = (item.mode & ~mask) | (item.folder ? S_IRWXU : 0);
            EXPECT_EQ(st.st_mode & 07777, expected_mode);
            EXPECT_EQ(st.st_mtim.tv_sec, item.modified.tv_sec);
            EXPECT_EQ(st.st_mtim.tv_nsec, operation.times == Times::Exact ? item.modified.tv_nsec : 0);
            Attributes expected_attributes;
            for (const auto& [name, value] : item.attributes)
                if (operation.kept == Kept::All || (operation.kept == Kept::Travelling && !name.starts_with("user.kavo.")))
                    expected_attributes[name] = value;
            EXPECT_EQ(user_attributes(path), expected_attributes);
            if (!item.folder) {
                EXPECT_EQ(read_all(path), item.content);
            }
        }
    }
}

// A link keeps its own times too; it has no mode or user attributes of its own on Linux.
TEST(ItemAttributes, ACopiedLinkKeepsItsTimes)
{
    TempTree tree;
    auto link = tree.symlink("missing-target", "src/link");
    const struct timespec times[2] = {{1'400'000'000, 5}, {1'400'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_TRUE(copy_tree(tree.path("src"), tree.path("copy")));
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("copy/link").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'400'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 5);
}

}
