// The quick preview: what it reads of each kind of file, and how the window opens, moves and
// closes it with the keys, while the loads run beside the window.
#include "window/explorer_window.hpp"
#include "window/preview_loader.hpp"
#include "window/thumbnail_binder.hpp"
#include "kavo_services/image_encode.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace files;
using app::PreviewContent;
using kavo_testing::TempTree;
using kavo_ui::Key;
using kavo_ui::KeyEvent;
using Kind = PreviewContent::Kind;

namespace {

std::string picture_bytes(int width, int height, bool jpeg = false)
{
    kavo_services::RgbImage image {width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3, 90)};
    return *(jpeg ? kavo_services::encode_jpeg(image) : kavo_services::encode_png(image));
}

// A PDF of `pages` pages, each 200 × 300 points.
std::string pdf_bytes(int pages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << >> >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(PreviewText, ControlCharactersAreShownNotObeyed)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    const Row rows[] = {
        {"plain lines and tabs", "a\tb\nc", "a\tb\nc"},
        {"terminal escape", "\x1b[31mred", "\xe2\x90\x9b[31mred"},
        {"carriage return and bell", "a\r\x07", "a\xe2\x90\x8d\xe2\x90\x87"},
        {"NUL and DEL", std::string("x\0y\x7f", 4), "x\xe2\x90\x80y\xe2\x90\xa1"},
        {"invalid UTF-8", "\xff\xfeok", "\xef\xbf\xbd\xef\xbf\xbdok"},
        {"UTF-8 kept", "Gr\xc3\xbc\xc3\x9f", "Gr\xc3\xbc\xc3\x9f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(app::visible_text(row.bytes), row.shown);
    }
}

TEST(PreviewLoad, EachKindReadsWhatItShows)
{
    TempTree tree;
    tree.file("photo.jpg", picture_bytes(1600, 1200, true));
    tree.file("notes.md", "# Title\nbody\n");
    tree.file("doc.pdf", pdf_bytes(3));
    tree.file("clip.mp4", "not really a video");
    tree.file("blob.bin", std::string("\x00\x01\x02\x03", 4));
    tree.file("script", "#!/bin/sh\necho hi\n");
    tree.file("folder/inside.txt", "x");
    tree.file("broken.png", "\x89PNG\r\n\x1a\n broken");
    struct Row {
        const char* name;
        bool folder;
        Kind kind;
    };
    const Row rows[] = {
        {"photo.jpg", false, Kind::Picture}, {"notes.md", false, Kind::Text},   {"doc.pdf", false, Kind::Pdf},
        {"clip.mp4", false, Kind::Media},    {"blob.bin", false, Kind::Other},  {"script", false, Kind::Text},
        {"folder", true, Kind::Folder},      {"broken.png", false, Kind::Failed}, {"missing.txt", false, Kind::Failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto content = app::load_preview({tree.path(row.name), "", row.folder, 800, 0});
        EXPECT_EQ(content.kind, row.kind) << content.error;
        if (row.kind == Kind::Failed) {
            EXPECT_FALSE(content.error.empty());
        }
    }

    auto photo = app::load_preview({tree.path("photo.jpg"), "image/jpeg", false, 800, 0});
    EXPECT_EQ(photo.width, 1600);
    EXPECT_EQ(photo.height, 1200);
    ASSERT_TRUE(photo.picture);
    EXPECT_EQ(photo.picture->width, 800);
    EXPECT_EQ(photo.picture->height, 600);

    auto second_page = app::load_preview({tree.path("doc.pdf"), "", false, 600, 1});
    EXPECT_EQ(second_page.page, 1);
    EXPECT_EQ(second_page.pages, 3);
    ASSERT_TRUE(second_page.picture);
    EXPECT_EQ(second_page.picture->height, 600);
    EXPECT_EQ(app::load_preview({tree.path("doc.pdf"), "", false, 600, 3}).kind, Kind::Failed);
}

TEST(PreviewLoad, ALargeTextIsReadOnlyAsFarAsShown)
{
    TempTree tree;
    const auto path = tree.file("big.log");
    {
        // 50 MB, sparse: its size alone makes any whole read slow.
        ASSERT_EQ(::truncate(path.c_str(), 50'000'000), 0);
        std::FILE* f = std::fopen(path.c_str(), "r+");
        std::fputs("first line\n", f);
        std::fclose(f);
    }
    const auto start = std::chrono::steady_clock::now();
    auto content = app::load_preview({path, "text/plain", false, 800, 0});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(content.kind, Kind::Text);
    EXPECT_TRUE(content.text.starts_with("first line\n"));
    EXPECT_TRUE(content.text_cut);
    EXPECT_LE(content.text.size(), app::k_preview_text_bytes * 3);
    EXPECT_EQ(content.size, 50'000'000u);

    // A FIFO named like a text would block a plain read for ever.
    const auto fifo = tree.path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(app::load_preview({fifo, "text/plain", false, 800, 0}).kind, Kind::Failed);
}

// A window over a folder, driven frame by frame as the toolkit does.
class WindowPreview : public ::testing::Test {
protected:
    void open()
    {
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
        frame();
    }
    void frame()
    {
        explorer->sync(kavo_ui::FrameContext {kavo_ui::Clock::now(), theme});
        explorer->layout(kavo_ui::Rect {0, 0, 1200, 720}, theme);
    }
    void key(Key k) { explorer->handle_event(KeyEvent {k, 0, {}, false, {}}); }
    void space() { explorer->handle_event(KeyEvent {Key::Character, U' ', {}, false, " "}); }
    size_t index(std::string_view name) const
    {
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                return i;
        ADD_FAILURE() << name;
        return 0;
    }
    // Frames until the preview shows its content; the window never waited for it.
    const PreviewContent& loaded()
    {
        for (int i = 0; i < 500 && explorer->input().preview().loading(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame();
        }
        EXPECT_TRUE(explorer->input().preview().content());
        return *explorer->input().preview().content();
    }
    std::optional<kavo_ui::AccessNode> dialog() const
    {
        std::vector<kavo_ui::AccessNode> nodes;
        explorer->accessibility(nodes);
        for (const auto& node : nodes.front().children)
            if (node.role == kavo_ui::AccessRole::Dialog)
                return node;
        return std::nullopt;
    }
    std::string preview_name() const { return explorer->input().preview().entry()->name; }

    kavo_ui::Theme theme = kavo_ui::dark_theme();
    TempTree tree;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

TEST_F(WindowPreview, SpaceOpensArrowsFollowEscapeCloses)
{
    tree.file("a.txt", "alpha\n");
    tree.file("b.png", picture_bytes(40, 20));
    tree.file("c.bin", std::string("\x00\x01", 2));
    open();
    explorer->pane().folder().selection().set_focused(index("a.txt"));
    space();
    ASSERT_TRUE(explorer->input().preview().is_open());
    EXPECT_EQ(loaded().text, "alpha\n");
    {
        auto node = dialog();
        ASSERT_TRUE(node);
        EXPECT_EQ(node->name, "a.txt");
        bool text_read = std::any_of(node->children.begin(), node->children.end(),
                                     [](const kavo_ui::AccessNode& child) { return child.value == "alpha\n"; });
        EXPECT_TRUE(text_read);
    }

    key(Key::Right);
    EXPECT_EQ(preview_name(), "b.png");
    EXPECT_EQ(explorer->pane().folder().selection().focused(), index("b.png"));
    EXPECT_EQ(loaded().kind, Kind::Picture);
    EXPECT_TRUE(explorer->input().preview().facts().front().starts_with("40 × 20 pixels  ·  ")) << explorer->input().preview().facts().front();
    key(Key::Down);
    EXPECT_EQ(preview_name(), "c.bin");
    EXPECT_EQ(loaded().kind, Kind::Other);
    EXPECT_TRUE(explorer->input().preview().offers_open_with());
    key(Key::Down);  // the last entry: it stays
    EXPECT_EQ(preview_name(), "c.bin");
    key(Key::Left);
    EXPECT_EQ(preview_name(), "b.png");

    key(Key::Escape);
    EXPECT_FALSE(explorer->input().preview().is_open());
    EXPECT_FALSE(dialog());
    // Space toggles it.
    space();
    EXPECT_TRUE(explorer->input().preview().is_open());
    space();
    EXPECT_FALSE(explorer->input().preview().is_open());
}

TEST_F(WindowPreview, SpaceInsideATypedNameIsPartOfTheName)
{
    tree.file("my file.txt", "x");
    tree.file("mz.txt", "y");
    open();
    explorer->handle_event(kavo_ui::TextEvent {"my"});
    space();
    EXPECT_FALSE(explorer->input().preview().is_open());
}

TEST_F(WindowPreview, AFileThatVanishesWhileShownSaysSo)
{
    tree.file("a.txt", "alpha\n");
    tree.file("b.txt", "beta\n");
    open();
    explorer->pane().folder().selection().set_focused(index("a.txt"));
    space();
    loaded();
    std::filesystem::remove(tree.path("a.txt"));
    explorer->commands().execute(app::cmd::Refresh {});
    explorer->window_jobs().wait();
    for (int i = 0; i < 100 && explorer->pane().folder().entries().size() != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    frame();
    ASSERT_TRUE(explorer->input().preview().is_open());
    EXPECT_EQ(explorer->input().preview().facts(), std::vector<std::string> {"This item no longer exists."});
    // Moving on shows the next one as usual.
    key(Key::Down);
    EXPECT_EQ(preview_name(), "b.txt");
    EXPECT_EQ(loaded().text, "beta\n");
}

TEST(OldThumbnailCache, OnlyOurFilesGoAndTheFolderWhenEmpty)
{
    TempTree tree;
    const std::string ours = std::string(64, 'a') + ".png";
    tree.file("thumbnails/" + ours, "png");
    tree.file("thumbnails/.x.png.tmp-0123456789abcdef", "half");
    app::remove_old_thumbnail_cache(tree.path("thumbnails"));
    EXPECT_FALSE(std::filesystem::exists(tree.path("thumbnails")));

    tree.file("thumbnails/" + ours, "png");
    tree.file("thumbnails/mine.txt", "a user's file");
    tree.file("thumbnails/" + std::string(64, 'A') + ".png", "not a name we write");
    app::remove_old_thumbnail_cache(tree.path("thumbnails"));
    EXPECT_FALSE(std::filesystem::exists(tree.path("thumbnails/" + ours)));
    EXPECT_TRUE(std::filesystem::exists(tree.path("thumbnails/mine.txt")));
    EXPECT_TRUE(std::filesystem::exists(tree.path("thumbnails/" + std::string(64, 'A') + ".png")));
    // Gone already: nothing to do, and no failure.
    app::remove_old_thumbnail_cache(tree.path("nothing-here"));
}

}
