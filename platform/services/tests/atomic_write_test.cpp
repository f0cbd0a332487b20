#include "kavo_services/atomic_write.hpp"
#include "kavo_services/atomic_write_test_api.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kavo_services::AtomicWriteOptions;
using kavo_services::AtomicWriteTestApi;
using kavo_services::Durability;
using kavo_services::write_file_atomically;
using kavo_testing::TempTree;

namespace {

std::string read(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

mode_t mode_of(const std::filesystem::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs the writer in a child that is killed in the window before the rename, as a crash or a
// power cut would stop it; returns how the child ended.
int write_and_die_before_rename(const std::filesystem::path& target, std::string_view bytes)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        (void)AtomicWriteTestApi::write_file_atomically(target, bytes, {},
                                                       [](const std::filesystem::path&) { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNothingBeside)
{
    TempTree tree;
    struct Case {
        const char* name;
        std::optional<std::string> old_content;
        std::optional<mode_t> old_mode;
        AtomicWriteOptions options;
        mode_t expected_mode;
    } cases[] = {
        {"a new file gets the asked mode", std::nullopt, std::nullopt, {0600, Durability::Synced}, 0600},
        {"a replaced file keeps its mode", "old", 0640, {0600, Durability::Synced}, 0640},
        {"unsynced still replaces", "old", 0604, {0644, Durability::Unsynced}, 0604},
    };
    const mode_t umask_before = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree folder;
        auto target = folder.path("settings");
        if (c.old_content) {
            folder.file("settings", *c.old_content);
            ::chmod(target.c_str(), *c.old_mode);
        }
        ASSERT_TRUE(write_file_atomically(target, "line 1\nline 2", c.options));
        EXPECT_EQ(read(target), "line 1\nline 2");
        EXPECT_EQ(mode_of(target), c.expected_mode);
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"settings"});
    }
    ::umask(umask_before);

    auto target = tree.file("empty", "something");
    ASSERT_TRUE(write_file_atomically(target, ""));
    EXPECT_EQ(read(target), "") << "empty contents are contents too";

    auto elsewhere = tree.file("elsewhere", "untouched");
    auto link = tree.symlink(elsewhere, "link");
    ASSERT_TRUE(write_file_atomically(link, "new"));
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "a link is replaced, not followed";
    EXPECT_EQ(read(link), "new");
    EXPECT_EQ(read(elsewhere), "untouched");
}

TEST(AtomicWrite, FailuresSayWhatFailedAndLeaveNoTemporaryFile)
{
    TempTree tree;
    tree.folder("a folder");
    struct Case {
        const char* name;
        std::filesystem::path target;
        int errnum;
    } cases[] = {
        {"missing folder", tree.path("missing/settings"), ENOENT},
        {"a folder in the way", tree.path("a folder"), EISDIR},
        {"no name", tree.path() / "", EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = write_file_atomically(c.target, "bytes");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().errnum, c.errnum);
        EXPECT_NE(written.error().text.find(c.target.filename().native()), std::string::npos) << written.error().text;
    }
    EXPECT_EQ(names_in(tree.path()), std::set<std::string>{"a folder"});
}

// A crash after the new contents were written and synced, but before they were renamed into
// place, leaves the old file as it was. The only trace is a hidden temporary file that holds the
// complete new contents; nothing reads it, and the next write goes through beside it.
TEST(AtomicWrite, ACrashBeforeTheRenameLeavesTheOldFileIntact)
{
    TempTree tree;
    auto target = tree.file("favorites", "/home/u\n/srv");

    int status = write_and_die_before_rename(target, "/home/u\n/srv\n/new");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child must die in the window";

    EXPECT_EQ(read(target), "/home/u\n/srv");
    auto names = names_in(tree.path());
    ASSERT_EQ(names.size(), 2u);
    names.erase("favorites");
    const std::string leftover = *names.begin();
    EXPECT_TRUE(leftover.starts_with(".favorites.tmp-")) << leftover;
    EXPECT_EQ(leftover.size(), std::string(".favorites.tmp-").size() + 16);
    EXPECT_EQ(read(tree.path(leftover)), "/home/u\n/srv\n/new") << "synced before the window";

    ASSERT_TRUE(write_file_atomically(target, "/home/u"));
    EXPECT_EQ(read(target), "/home/u");
    EXPECT_EQ(names_in(tree.path()), (std::set<std::string>{"favorites", leftover}));
}
