/*
 * Fills a 1 MiB tmpfs partway through three jobs: compression, full extraction and per-member
 * extraction. Each failure must give the system's out-of-space text and leave behind only what
 * finished.
 */
#include "fileops/fileops_fixtures.hpp"
#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <sys/mount.h>

namespace {

using files::test_support::name_set_in;

using files::test_support::RawZip;
using kavo_testing::TempTree;

// Bytes that do not compress, so that the ZIP of them is as big as they are.
std::string noise(size_t size)
{
    std::string out(size, '\0');
    // A xorshift generator with a fixed seed, so every run writes the same bytes; each byte is the
    // low eight bits of the state.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    return out;
}

// A file system of 1 MiB (a tmpfs mounted for the test, which needs root; skipped otherwise)
// that fills up halfway through the work.
class ArchiveDiskFullTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_small = m_tree.folder("small");
        if (::mount("tmpfs", m_small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        // m_mounted is set only after a successful mount, so TearDown unmounts only what SetUp
        // mounted; the lazy MNT_DETACH lets that succeed even while the mount is still in use.
        if (m_mounted)
            ::umount2(m_small.c_str(), MNT_DETACH);
    }

    TempTree m_tree;
    std::filesystem::path m_small;
    bool m_mounted = false;
};

TEST_F(ArchiveDiskFullTest, FailuresSayWhyAndLeaveNothing)
{
    // 3 << 20 is 3 MiB of noise, three times the space the mount offers.
    m_tree.file("photos/big.bin", noise(3 << 20));
    auto created = files::fileops::create_zip(m_small / "photos.zip", {m_tree.path("photos")});
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(), "No space left on device");
    EXPECT_TRUE(name_set_in(m_small).empty());

    auto zip = m_tree.file("photos.zip", RawZip().file("a.txt", "small").file("big.bin", noise(3 << 20)).bytes());
    auto extracted = files::fileops::extract_archive(zip, m_small / "photos");
    ASSERT_FALSE(extracted.has_value());
    EXPECT_EQ(extracted.error(), "big.bin: No space left on device");
    EXPECT_TRUE(name_set_in(m_small).empty());

    // extract_members returns one result per requested member, in the order requested. The failure
    // of big.bin does not stop a.txt, which is the only name left afterward.
    auto copied = files::fileops::extract_members(zip, {"big.bin", "a.txt"}, m_small);
    ASSERT_EQ(copied.size(), 2u);
    ASSERT_FALSE(copied[0].has_value());
    EXPECT_EQ(copied[0].error(), "big.bin: No space left on device");
    ASSERT_TRUE(copied[1].has_value()) << copied[1].error();
    EXPECT_EQ(name_set_in(m_small), std::set<std::string> {"a.txt"});
}

}
