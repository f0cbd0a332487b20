#include "fileops/fileops_fixtures.hpp"
#include "archives/extraction_folder.hpp"
#include "fileops/work_area_lock.hpp"
#include "archives/zip_part_file.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

using files::test_support::name_set_in;

using files::fileops::claim_work_area;
using files::fileops::ExtractionFolder;
using files::fileops::UniqueFd;
using files::fileops::work_area_in_use;
using files::fileops::ZipPartFile;
using kavo_testing::TempTree;

// A ZIP being written and an extraction folder in use carry their owner's lock until they are
// gone; the leftovers of operations that died carry none, and can be claimed by one recovery
// at a time.
TEST(WorkAreaLockTest, TellsWorkAreasInUseFromLeftovers)
{
    TempTree tree;
    tree.file("Photos.zip.part", "left by a compression that died");
    tree.folder(".Photos.extracting-1-0/half");
    auto part = ZipPartFile::create(tree.path("Photos.zip"));
    ASSERT_TRUE(part.has_value()) << part.error();
    auto folder = ExtractionFolder::reserve(tree.path(), "Photos");
    ASSERT_TRUE(folder.has_value()) << folder.error();
    UniqueFd parent(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    struct Row {
        std::string name;
        bool in_use;
    } rows[] = {
        {part->path().filename().native(), true},
        {(*folder)->temporary_name(), true},
        {"Photos.zip.part", false},
        {".Photos.extracting-1-0", false},
        {"nothing here", false},
    };
    EXPECT_EQ(rows[0].name, "Photos 2.zip.part");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto in_use = work_area_in_use(parent.get(), row.name);
        ASSERT_TRUE(in_use.has_value()) << in_use.error();
        EXPECT_EQ(*in_use, row.in_use);
        auto claimed = claim_work_area(parent.get(), row.name);
        ASSERT_TRUE(claimed.has_value()) << claimed.error();
        EXPECT_EQ(claimed->has_value(), !row.in_use && row.name != "nothing here");
        if (*claimed) {
            EXPECT_TRUE(*work_area_in_use(parent.get(), row.name)) << "a claimed leftover is claimed by one recovery only";
            EXPECT_FALSE(claim_work_area(parent.get(), row.name)->has_value());
        }
    }

    // Their owners take them away, the leftovers stay for whoever recovers them.
    folder->reset();
    part = std::unexpected(kavo_services::Error::text_only("gone"));
    EXPECT_EQ(name_set_in(tree.path()), (std::set<std::string> {"Photos.zip.part", ".Photos.extracting-1-0"}));
}

// The moment between creating a work area and locking it: whoever claimed the new item first, or
// removed and replaced it, has it, and its creator must leave it and take another name.
TEST(WorkAreaLockTest, ACreatorLosesAnAreaClaimedBeforeItsLock)
{
    TempTree tree;
    UniqueFd parent(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto created = tree.file("x.zip.part", "");
    UniqueFd mine(::open(created.c_str(), O_WRONLY | O_CLOEXEC));
    UniqueFd recovery(::open(created.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(recovery.get(), LOCK_EX), 0);
    EXPECT_FALSE(files::fileops::lock_new_work_area(parent.get(), "x.zip.part", mine.get()).has_value());
    recovery.reset();

    ASSERT_EQ(::unlink(created.c_str()), 0);
    tree.file("x.zip.part", "someone else's");
    EXPECT_FALSE(files::fileops::lock_new_work_area(parent.get(), "x.zip.part", mine.get()).has_value());

    UniqueFd fresh(::open(created.c_str(), O_WRONLY | O_CLOEXEC));
    EXPECT_TRUE(files::fileops::lock_new_work_area(parent.get(), "x.zip.part", fresh.get()).has_value());
    EXPECT_TRUE(*work_area_in_use(parent.get(), "x.zip.part"));
}

}
