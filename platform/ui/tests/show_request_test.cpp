#include "kavo_ui/show_request.hpp"

#include "kavo_services/file_uris.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;
using kavo_testing::TempTree;

TEST(ShowRequest, LocalUrisOfExistingFilesBecomeTheirPaths)
{
    TempTree tree;
    tree.folder("docs");
    tree.file("docs/a b%.txt", "a");
    tree.file("docs/caf\xc3\xa9", "c");
    auto file = tree.path("docs/a b%.txt");
    struct Row {
        std::string uri;
        ShowKind kind;
        std::filesystem::path expected;
    };
    const Row rows[] = {
        {kavo_services::file_uri(file), ShowKind::Items, file},
        {kavo_services::file_uri(tree.path("docs/caf\xc3\xa9")), ShowKind::ItemProperties, tree.path("docs/caf\xc3\xa9")},
        {"file://localhost" + kavo_services::file_uri(file).substr(7), ShowKind::Items, file},
        // A trailing "/" and dot segments name the same folder, whose parent is then the right one.
        {kavo_services::file_uri(tree.path("docs")) + "/", ShowKind::Items, tree.path("docs")},
        {kavo_services::file_uri(tree.path("docs")) + "/../docs/.", ShowKind::Folders, tree.path("docs")},
        {"file:///", ShowKind::Folders, "/"},
    };
    for (const auto& row : rows) {
        auto paths = paths_of_show_request({row.uri}, row.kind);
        ASSERT_TRUE(paths) << row.uri << ": " << paths.error();
        EXPECT_EQ(*paths, std::vector<std::filesystem::path>{row.expected}) << row.uri;
    }
}

TEST(ShowRequest, OneBadUriRefusesTheWholeRequest)
{
    TempTree tree;
    tree.file("a.txt", "a");
    // A folder: good for every kind of request.
    std::string good = kavo_services::file_uri(tree.folder("docs"));
    struct Row {
        std::string uri;
        ShowKind kind;
        std::string reason;
    };
    const Row rows[] = {
        {"https://example.org/a.txt", ShowKind::Items, "not a local file URI"},
        {"file://otherhost/tmp", ShowKind::Items, "not a local file URI"},
        {"a.txt", ShowKind::Items, "not a local file URI"},
        {"file:a.txt", ShowKind::Items, "not a local file URI"},
        {tree.path("a.txt").string(), ShowKind::Items, "not a local file URI"},
        {"file:///tmp/x%00y", ShowKind::Items, "not a local file URI"},
        {"", ShowKind::Folders, "not a local file URI"},
        {kavo_services::file_uri(tree.path("missing")), ShowKind::Items, "no such file"},
        {kavo_services::file_uri(tree.path("a.txt")), ShowKind::Folders, "not a folder"},
    };
    for (const auto& row : rows) {
        auto paths = paths_of_show_request({good, row.uri}, row.kind);
        ASSERT_FALSE(paths) << row.uri;
        EXPECT_TRUE(paths.error().starts_with(row.reason)) << row.uri << ": " << paths.error();
    }
}
