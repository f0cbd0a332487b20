#include "window/explorer_window.hpp"
#include "window/permissions.hpp"
#include "window/properties_sheet.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace files;
using kavo_testing::TempTree;

namespace {

mode_t mode_of(const std::filesystem::path& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

size_t preset_named(std::string_view key)
{
    auto presets = app::permission_presets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].key == key)
            return i;
    ADD_FAILURE() << "no preset " << key;
    return 0;
}

// A window over a folder of two files and a folder, with its own data folder.
class WindowProperties : public ::testing::Test {
protected:
    WindowProperties()
    {
        tree.file("a.txt", "aaaa");
        tree.file("b.txt", "bb");
        tree.file("sub/one.txt", "1234567890");
        tree.file("sub/deeper/two.txt", "12345");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    }
    std::vector<size_t> all()
    {
        std::vector<size_t> out(explorer->pane().folder().entries().size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = i;
        return out;
    }
    // The sheet's size line once the count in the background has ended.
    std::string counted_total()
    {
        for (int i = 0; i < 500; ++i) {
            explorer->sync(kavo_ui::FrameContext{kavo_ui::Clock::now(), kavo_ui::dark_theme()});
            const auto& line = explorer->menus().sheet()->details.at(app::k_properties_size_line);
            if (line.find("counting") == std::string::npos)
                return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "still counting";
    }

    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

TEST(Permissions, PresetsGiveFilesAndFoldersTheirBits)
{
    struct Case {
        const char* preset;
        mode_t old_mode;
        mode_t expected;
    } cases[] = {
        {"files-permissions-private", S_IFREG | 0644, 0600},
        {"files-permissions-shared-read", S_IFDIR | 0700, 0755},
        {"files-permissions-program", S_IFREG | 0600, 0755},
        {"files-permissions-read-only", S_IFDIR | 0755, 0555},
        // A file loses its set-id bits; a folder keeps what says how items in it are made.
        {"files-permissions-group-write", S_IFREG | S_ISUID | S_ISGID | 0755, 0664},
        {"files-permissions-group-write", S_IFDIR | S_ISGID | S_ISVTX | 0755, S_ISGID | S_ISVTX | 0775},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(app::preset_mode(app::permission_presets()[preset_named(c.preset)], c.old_mode), c.expected);
    }
}

TEST(Permissions, AppliesToEachItemNeverThroughALinkAndCountsFailures)
{
    TempTree tree;
    tree.file("doc.txt");
    tree.folder("dir");
    tree.file("target.txt");
    ::chmod(tree.path("target.txt").c_str(), 0644);
    std::filesystem::create_symlink(tree.path("target.txt"), tree.path("link"));

    auto done = app::apply_permissions({tree.path("doc.txt"), tree.path("dir")}, preset_named("files-permissions-private"));
    EXPECT_FALSE(done.failed);
    EXPECT_EQ(done.status, "Changed the permissions of 2 items");
    EXPECT_EQ(mode_of(tree.path("doc.txt")), 0600u);
    EXPECT_EQ(mode_of(tree.path("dir")), 0700u);

    auto refused = app::apply_permissions({tree.path("link"), tree.path("gone")}, preset_named("files-permissions-private"));
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.status, "Could not change the permissions of 2 items");
    ASSERT_EQ(refused.failures.size(), 2u);
    EXPECT_EQ(mode_of(tree.path("target.txt")), 0644u) << "the link's target is untouched";

    // Only the owner may change them; owned_items leaves out the others' items and links.
    auto text = kavo_testing::run_unprivileged_text([&] {
        return std::to_string(app::owned_items({tree.path("doc.txt"), tree.path("link")}).size());
    });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "0");
    EXPECT_EQ(app::owned_items({tree.path("doc.txt"), tree.path("link")}).size(), 1u);
}

TEST_F(WindowProperties, SeveralItemsShareOneSheetWithTheirTotals)
{
    ASSERT_TRUE(explorer->commands().execute(app::cmd::EntryAction{app::CommandKind::Properties, all()}));
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Properties: 3 items");
    EXPECT_EQ(explorer->menus().sheet()->details.at(0), "Selected: 2 files, 1 folder");
    // The three items, and the sub folder's four (one.txt, deeper, two.txt); 4 + 2 + 10 + 5 bytes.
    EXPECT_EQ(counted_total(), "Total: 6 items, 21\u00a0B (21 bytes)");
    ASSERT_TRUE(explorer->menus().sheet()->confirm);
    EXPECT_EQ(explorer->menus().sheet()->confirm->label, "Permissions…");
}

TEST_F(WindowProperties, PermissionsAreChosenFromTheSheetByKeys)
{
    ::chmod(tree.path("a.txt").c_str(), 0644);
    ::chmod(tree.path("b.txt").c_str(), 0644);
    std::vector<size_t> files;
    for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
        if (!explorer->pane().folder().entries()[i].is_folder)
            files.push_back(i);
    ASSERT_TRUE(explorer->commands().execute(app::cmd::EntryAction{app::CommandKind::Properties, files}));
    auto key = [&](kavo_ui::Key k) { explorer->handle_event(kavo_ui::KeyEvent{k, 0, {}, false, {}}); };
    key(kavo_ui::Key::Enter);
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Permissions: 2 items");
    ASSERT_EQ(explorer->menus().sheet()->choices.size(), app::permission_presets().size());
    EXPECT_EQ(explorer->menus().sheet()->choices[explorer->menus().sheet_choice()].label, "Everyone can open, only you can change (rw-r--r--)")
        << "what they have now";
    key(kavo_ui::Key::Up);
    key(kavo_ui::Key::Enter);
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_EQ(mode_of(tree.path("a.txt")), 0600u);
    EXPECT_EQ(mode_of(tree.path("b.txt")), 0600u);
    EXPECT_EQ(explorer->status().message(), "Changed the permissions of 2 items");
}

TEST(PropertiesSheet, ImagesTellTheirDimensions)
{
    TempTree tree;
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)}; };
    tree.file("photo.png", std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(640) + be32(480) + std::string(5, '\0'));
    model::DirectoryEntry image;
    image.name = "photo.png";
    image.path = tree.path("photo.png");
    image.mime_type = "image/png";
    auto lines = app::properties_sheet(image).details;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Dimensions: 640 × 480"), lines.end()) << testing::PrintToString(lines);
    image.mime_type = "text/plain";
    lines = app::properties_sheet(image).details;
    for (const auto& line : lines)
        EXPECT_FALSE(line.starts_with("Dimensions")) << "only images are read";
}
