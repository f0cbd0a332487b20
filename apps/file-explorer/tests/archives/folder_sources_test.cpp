#include "archives/folder_sources.hpp"
#include "model/folder_model.hpp"
#include "support/archive_corpus.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using files::model::FolderModel;
using files::model::FolderSources;
using files::test_support::RawZip;
using kavo_testing::TempTree;

std::vector<std::string> names(const files::model::EntryList& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(entry.name);
    return out;
}

// The folder model knows archives and the work areas of interrupted operations only through the
// sources it is given: the window's sources open a folder inside a ZIP and note a transfer's
// work area; a model given none lists neither.
TEST(FolderSources, AFolderModelBrowsesArchivesAndNotesLeftoversThroughThem)
{
    struct Row {
        const char* what;
        FolderSources sources;
        std::vector<std::string> inside_archive;
        bool archive_fails;
        std::vector<std::string> leftovers;
    };
    const std::vector<Row> rows = {
        {"the window's sources", files::fileops::folder_sources(), {"readme.md"}, false, {".kavo-transfer-4242"}},
        {"no sources", {}, {}, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempTree tree;
        tree.file("w/x.zip", RawZip().file("docs/readme.md", "12345").file("top.txt", "abc").bytes());
        tree.folder("w/.kavo-transfer-4242");

        FolderModel inside(tree.path("w/x.zip/docs"), row.sources);
        inside.reload();
        EXPECT_EQ(names(inside.entries()), row.inside_archive);
        EXPECT_EQ(inside.load_error().has_value(), row.archive_fails);
        EXPECT_EQ(inside.archive().has_value(), !row.archive_fails);

        FolderModel folder(tree.path("w"), row.sources);
        folder.reload();
        EXPECT_EQ(folder.leftover_names(), row.leftovers);
    }
}

}
