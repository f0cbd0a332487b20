#include "controllers/transfer/transfer_controller.hpp"

#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using files::app::TransferController;
using files::fileops::TransferMode;
using kavo_testing::TempTree;
using Kind = TransferController::Kind;

// A move within one file system renames: nothing streams, so it claims no device and runs at
// once; a copy streams and claims the devices it reads and writes.
TEST(TransferController, OnlyStreamingTransfersClaimDevices)
{
    TempTree tree;
    tree.file("a.txt");
    tree.folder("into");
    auto move = TransferController::plan({tree.path("a.txt")}, tree.path("into"), TransferMode::Move);
    EXPECT_FALSE(move.streams);
    EXPECT_TRUE(move.claims.devices.empty());
    EXPECT_EQ(move.claims.trees, std::vector<std::filesystem::path>{tree.path("a.txt")});
    EXPECT_EQ(move.claims.folders, std::vector<std::filesystem::path>{tree.path("into")});

    auto copy = TransferController::plan({tree.path("a.txt")}, tree.path("into"), TransferMode::Copy);
    EXPECT_TRUE(copy.streams);
    EXPECT_EQ(copy.claims.devices.size(), 2u) << "the source's device and the destination's";
}

// A cut pasted where some items could not go: what arrived is recorded for undo and selected,
// the failures are kept for the sheet that lists them, and only the items left behind go back
// on the clipboard.
TEST(TransferController, APasteOfCutItemsPutsBackOnlyWhatDidNotMove)
{
    TempTree tree;
    tree.file("a.txt", "a");
    tree.folder("into");
    tree.file("into/b.txt", "taken");
    files::jobs::JobProgress progress;
    auto report = TransferController::run({tree.path("a.txt"), tree.path("missing.txt")}, tree.path("into"), TransferMode::Move, false, progress);
    ASSERT_EQ(report.placed.size(), 1u);
    ASSERT_EQ(report.failures.size(), 1u);

    auto done = TransferController::finished(report, Kind::Paste);
    ASSERT_TRUE(done.operation);
    EXPECT_EQ(done.operation->moved.size(), 1u);
    EXPECT_EQ(done.landed, std::vector<std::filesystem::path>{tree.path("into/a.txt")});
    EXPECT_EQ(done.still_cut, std::vector<std::filesystem::path>{tree.path("missing.txt")});
    EXPECT_EQ(done.failures, report.failures);
    EXPECT_FALSE(done.status.empty());

    auto dropped = TransferController::finished(report, Kind::Drop);
    EXPECT_TRUE(dropped.still_cut.empty()) << "a drop never touches the clipboard";
    EXPECT_NE(dropped.status, done.status) << "a drop names the folder it went to";
}

TEST(TransferController, NothingArrivedMeansNothingToUndo)
{
    TempTree tree;
    tree.folder("into");
    files::jobs::JobProgress progress;
    auto report = TransferController::run({}, tree.path("into"), TransferMode::Copy, true, progress);
    for (Kind kind : {Kind::Paste, Kind::Drop, Kind::Handed}) {
        auto done = TransferController::finished(report, kind);
        EXPECT_FALSE(done.operation);
        EXPECT_TRUE(done.landed.empty());
        EXPECT_TRUE(done.failures.empty());
    }
}

}
