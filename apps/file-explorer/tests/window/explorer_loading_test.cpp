/*
 * Checks how an explorer window loads and shows a folder. It covers the poll interval chosen by
 * folder size, listing order and the hidden-name filter, and the item and selection counts in the
 * status text. It also covers live updates from a watched folder, recovery when the shown folder
 * is deleted or moved, the error placeholder for an unreadable folder, and the shortening of long
 * status, error and path texts. Each test builds a temporary tree, creates a window on it with no
 * config path, and reads back the pane, its folder model and the status bar. Tests that wait for
 * the file system run frames through sync until a condition holds.
 */
#include "window/explorer_window.hpp"
#include "pane/placeholder.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_testing/unprivileged.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using files::app::ExplorerWindow;
using kavo_testing::TempTree;

namespace {

// Collects entry names in shown order, so a whole listing can be checked with one comparison.
std::vector<std::string> names(const ExplorerWindow& w)
{
    std::vector<std::string> out;
    for (const auto& e : w.pane().folder().entries())
        out.push_back(e.name);
    return out;
}

// Builds a frame context for time t. The theme is created once and shared by every frame, since a
// frame needs one but its look plays no part in these checks.
kavo_ui::FrameContext frame_at(kavo_ui::Clock::time_point t)
{
    static const kavo_ui::Theme theme = kavo_ui::shot_theme();
    return {t, theme};
}

}

TEST(PollInterval, GrowsWithTheFolder)
{
    // Each pair is a folder size and the interval expected for it. Pairs sit on both sides of each
    // step: 511 still gets 750ms while 512 gets 3s, so the sizes 512, 4096 and 20000 each take the
    // larger interval.
    const std::pair<size_t, kavo_ui::Clock::duration> cases[] = {
        {0, 750ms}, {511, 750ms}, {512, 3s}, {4095, 3s}, {4096, 12s}, {19999, 12s}, {20000, 30s}, {1000000, 30s},
    };
    for (auto [n, interval] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(files::app::poll_interval(n), interval);
    }
}

TEST(ExplorerLoading, ListsFoldersFirstWithoutHiddenNamesAndCountsThem)
{
    TempTree tree;
    tree.file("b.txt");
    tree.file(".hidden");
    tree.folder("Zeta");
    tree.file("a.txt");
    // The expected list drops ".hidden" and puts "Zeta" ahead of "a.txt" although Z sorts after a
    // by name, so folders lead the listing.
    auto w = ExplorerWindow::create(std::nullopt, tree.path());
    EXPECT_EQ(names(*w), (std::vector<std::string>{"Zeta", "a.txt", "b.txt"}));
    EXPECT_EQ(w->status().text(), "3 items");
    // A plain click on index 1 (a.txt) and then a click with the second flag set on index 2 are
    // expected to leave two entries selected, so that flag extends the selection.
    w->pane().folder().selection().apply_click(1, false, false);
    w->pane().folder().selection().apply_click(2, true, false);
    EXPECT_EQ(w->status().text(), "3 items  ·  2 selected");
    // Showing hidden names reloads the folder, so the count becomes four and the earlier selection
    // is dropped.
    w->view_choices().set_show_hidden(true);
    EXPECT_EQ(names(*w).size(), 4u);
    EXPECT_TRUE(w->pane().folder().selection().empty()) << "a load clears the selection";
}

namespace {

// Runs frames until `done` holds, for at most five seconds.
bool frames_until(ExplorerWindow& w, const std::function<bool()>& done)
{
    auto deadline = kavo_ui::Clock::now() + 5s;
    while (kavo_ui::Clock::now() < deadline) {
        w.sync(frame_at(kavo_ui::Clock::now()));
        if (done())
            return true;
        // The short sleep gives the watcher time to report. Against the five-second deadline it
        // bounds a wait to roughly a thousand frames.
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

}

TEST(ExplorerLoading, AWatchedFolderShowsANewFileAtOnceAndKeepsTheSelection)
{
    TempTree tree;
    tree.file("b.txt");
    tree.file("d.txt");
    auto w = ExplorerWindow::create(std::nullopt, tree.path());
    EXPECT_FALSE(w->pane().folder().polled()) << "a local folder is watched, not polled";
    w->pane().folder().selection().apply_click(1, false, false);  // d.txt
    (void)w->take_structure_dirty();

    // The structure flag was drained just before this file appears, so a later true result can
    // only come from the reload the new file causes.
    tree.file("a.txt");
    ASSERT_TRUE(frames_until(*w, [&] { return w->pane().folder().entries().size() == 3; }));
    EXPECT_EQ(names(*w), (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
    // Once a.txt sorts ahead, d.txt moves from index 1 to 2. Selection and focus are expected to
    // follow the entry, not the old index.
    EXPECT_EQ(w->pane().folder().selection().selected(), std::vector<size_t>{2});
    EXPECT_EQ(w->pane().folder().selection().focused(), 2u);
    EXPECT_TRUE(w->take_structure_dirty());

    // The entry vector's data pointer shows whether the list was replaced. A frame a minute later,
    // past every poll interval, must keep the same buffer.
    const auto* before = w->pane().folder().entries().data();
    w->sync(frame_at(kavo_ui::Clock::now() + 60s));
    EXPECT_FALSE(w->take_structure_dirty()) << "an unchanged folder causes no relayout";
    EXPECT_EQ(w->pane().folder().entries().data(), before) << "and keeps its list";
}

TEST(ExplorerLoading, ADeletedFolderShowsItsNearestRemainingFolderAndSaysSo)
{
    TempTree tree;
    tree.file("top/gone/deeper/x.txt");
    // The window opens three levels deep. Removing top/gone takes away both the shown folder and
    // its parent, so the nearest remaining folder is top.
    auto w = ExplorerWindow::create(std::nullopt, tree.path("top/gone/deeper"));
    std::filesystem::remove_all(tree.path("top/gone"));
    ASSERT_TRUE(frames_until(*w, [&] { return w->pane().folder().current_dir() == tree.path("top"); }));
    EXPECT_TRUE(w->pane().folder().entries().empty());
    EXPECT_FALSE(w->pane().load_error());
    ASSERT_TRUE(w->status().message());
    EXPECT_EQ(*w->status().message(), "“deeper” was deleted; showing “top”");

    // Shown again and then moved away: the window follows it.
    tree.file("top/old/y.txt");
    // navigate shows top/old; renaming it outside the window is expected to move the window along
    // to top/new rather than back to the parent, as deletion did.
    w->navigator().navigate(tree.path("top/old"));
    std::filesystem::rename(tree.path("top/old"), tree.path("top/new"));
    ASSERT_TRUE(frames_until(*w, [&] { return w->pane().folder().current_dir() == tree.path("top/new"); }));
    EXPECT_EQ(names(*w), std::vector<std::string>{"y.txt"});
    tree.file("top/new/z.txt");
    EXPECT_TRUE(frames_until(*w, [&] { return w->pane().folder().entries().size() == 2; })) << "and keeps watching it there";
}

TEST(ExplorerLoading, AnUnreadableFolderShowsTheErrorPlaceholder)
{
    TempTree tree;
    // The tree is opened to everyone so the unprivileged run can reach it, while mode 0700 on the
    // locked folder keeps out every user but its owner, so that run's listing is expected to fail.
    tree.open_to_everyone();
    auto locked = tree.folder("locked");
    tree.file("locked/secret.txt");
    ::chmod(locked.c_str(), 0700);
    auto detail = kavo_testing::run_unprivileged_text([&] {
        auto w = ExplorerWindow::create(std::nullopt, locked);
        auto error = w->pane().load_error();
        // placeholder_for returns nothing when no placeholder applies; the lambda turns that case
        // into "none" so the check can still compare a string.
        files::app::PlaceholderState state{w->pane().loading(), &error, w->pane().folder().entries().size(), false, &w->pane().folder().current_dir()};
        auto p = files::app::placeholder_for(state);
        return p ? p->title + "|" + p->detail : std::string("none");
    });
    ASSERT_TRUE(detail);
    // The detail keeps an ellipsis plus the last 21 characters of the folder path, the same
    // 22-character form that short_display_path gives below.
    EXPECT_EQ(*detail, "Couldn’t open this folder|Permission denied · …" + locked.string().substr(locked.string().size() - 21));
}

TEST(ExplorerStatus, LongTextsAreCutTo512Characters)
{
    TempTree tree;
    auto w = ExplorerWindow::create(std::nullopt, tree.path());
    // The limit counts characters, not bytes: 600 ASCII x's keep 512 bytes, while 600 two-byte ü's
    // keep 1024 bytes.
    w->status().set(std::string(600, 'x'));
    EXPECT_EQ(w->status().message()->size(), 512u);
    std::string umlauts;
    for (int i = 0; i < 600; ++i)
        umlauts += "ü";
    w->status().set(umlauts);
    EXPECT_EQ(w->status().message()->size(), 1024u) << "512 characters of two bytes each";
    EXPECT_EQ(w->status().text(), *w->status().message());
    // reload starts a new load, which is expected to clear the status message.
    w->navigator().reload();
    EXPECT_FALSE(w->status().message()) << "a load clears the status";
}

TEST(Placeholder, ErrorAndPathAreShortened)
{
    using files::app::short_display_path;
    using files::app::short_error_text;
    // short_error_text drops everything up to the first ": ". It keeps at most 26 characters, else
    // 25 plus an ellipsis: the 26-letter alphabet stays whole, but with a trailing 0 (27) it
    // becomes 25 letters and "…". Multi-byte letters count as one character each.
    const std::pair<const char*, const char*> errors[] = {
        {"Could not open this folder: Permission denied", "Permission denied"},
        {"e: abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
        {"e: abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopqrstuvwxy…"},
        {"no colon at all here but long enough", "no colon at all here but …"},
        {"a: b: c", "b: c"},
        {"Öffnen: Zugriff verweigert – äöü äöü äöü", "Zugriff verweigert – äöü …"},
    };
    for (auto [in, out] : errors) {
        SCOPED_TRACE(in);
        EXPECT_EQ(short_error_text(in), out);
    }
    // short_display_path keeps paths of up to 22 characters; a longer one becomes an ellipsis plus
    // its last 21 characters, so 23 characters lose the leading "/h".
    EXPECT_EQ(short_display_path("/home/user/docs"), "/home/user/docs");
    EXPECT_EQ(short_display_path("/home/user/abcdefghijk"), "/home/user/abcdefghijk") << "22 characters stay";
    EXPECT_EQ(short_display_path("/home/user/abcdefghijkl"), "…ome/user/abcdefghijkl");
}
