/*
 * Tests the path bar: the breadcrumb trail built from a shown folder and a home, editing through a
 * text entry, Tab completion, keyboard focus across folded crumbs, and the requests it posts. Each
 * test makes a temporary tree to act as home, calls update with the shown folder and the home, and
 * lays the bar out before sending events, because crumbs and their rectangles come from layout.
 * What a gesture asked for is read by draining the shared request queue.
 */
#include "kavo_testing/temp_tree.hpp"
#include "views/path_bar/path_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace files;
using kavo_testing::TempTree;

TEST(PathBar, EditsSubmitsAndCancels)
{
    TempTree home;
    home.folder("Documents");
    auto requests = std::make_shared<command::RequestQueue>();
    views::PathBar bar(requests);
    bar.update({home.path("Documents"), home.path(), {}});
    auto theme = kavo_ui::dark_theme();
    bar.layout(kavo_ui::Rect{0, 0, 600, 32}, theme);
    // The trail for Documents under home has two crumbs: home and Documents.
    EXPECT_EQ(bar.trail().crumbs.size(), 2u);

    // Enter on the current (last) crumb begins editing in the display form.
    bar.set_focus(true);
    bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Enter, 0, {}, false, {}});
    ASSERT_TRUE(bar.editing());
    // In the editing text the home prefix is shown as "~".
    EXPECT_EQ(bar.entry().input().text(), "~/Documents");

    bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Escape, 0, {}, false, {}});
    bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Escape, 0, {}, false, {}});
    // After the Escapes the entry is closed, and the check below confirms nothing was queued.
    EXPECT_FALSE(bar.editing());
    EXPECT_TRUE(requests->drain().empty()) << "a cancellation asks for nothing";

    bar.begin_edit();
    // A typed "~" is expanded to the real home path in the OpenTypedPath request.
    bar.entry().input().set_text("~");
    bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Enter, 0, {}, false, {}});
    EXPECT_FALSE(bar.editing());
    auto sent = requests->drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::OpenTypedPath>(sent[0]).path, home.path());

    // A press on the first crumb opens it.
    const auto& first = bar.items()[1];
    ASSERT_EQ(first.kind, views::CrumbItem::Kind::Segment);
    // The crumb opens on the press itself; no release is sent.
    bar.handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, first.rect.center(), kavo_ui::PointerButton::Primary, {}, 1});
    sent = requests->drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::OpenCrumb>(sent[0]).path, home.path());
}

namespace {

// A bar laid out at 600 × 32 on a folder below a home of its own.
struct Bar {
    // The shown folder is Music, so the editing text is "~/Music", which is 7 characters long. The
    // TempTree member is built before this body runs.
    Bar()
    {
        home.folder("Documents");
        home.folder("Downloads");
        home.folder("Music");
        bar.update({home.path("Music"), home.path(), {}});
        bar.layout(kavo_ui::Rect{0, 0, 600, 32}, kavo_ui::dark_theme());
    }
    // key() returns the EventResult so tests can check whether the bar handled the key or ignored
    // it.
    kavo_ui::EventResult key(kavo_ui::Key k) { return bar.handle_event(kavo_ui::KeyEvent{k, 0, {}, false, {}}); }
    void type(std::string text) { bar.handle_event(kavo_ui::TextEvent{std::move(text)}); }
    const std::string& text() { return bar.entry().input().text(); }

    TempTree home;
    std::shared_ptr<command::RequestQueue> requests = std::make_shared<command::RequestQueue>();
    views::PathBar bar{requests};
};

}

TEST(PathBar, EditingBeginsWithThePathSelectedSoTypingReplacesIt)
{
    struct Way {
        const char* name;
        void (*begin)(Bar&);
    } ways[] = {
        {"begin edit (the location key)", [](Bar& b) { b.bar.begin_edit(); }},
        {"Enter on the current crumb", [](Bar& b) { b.bar.set_focus(true); b.key(kavo_ui::Key::Enter); }},
        {"a press on empty bar space", [](Bar& b) {
             // x = 560 in the 600 px bar lies past the short "~/Music" trail, on empty bar space.
             b.bar.handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, {560, 16}, kavo_ui::PointerButton::Primary, {}, 1});
         }},
    };
    // Each way gets a fresh Bar, so one way's editing state cannot leak into the next.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Bar b;
        way.begin(b);
        ASSERT_TRUE(b.bar.editing());
        EXPECT_EQ(b.text(), "~/Music");
        // The selection covers all 7 characters, so the "/" typed next replaces the whole text.
        EXPECT_EQ(b.bar.entry().input().selection(), (kavo_ui::TextSelection{0, 7}));
        b.type("/");
        EXPECT_EQ(b.text(), "/");
    }
}

TEST(PathBar, TabCompletesTheTypedPathAndKeepsTheEntryOpen)
{
    Bar b;
    b.bar.begin_edit();
    // "~/d" matches both Documents and Downloads, so Tab can only extend the text to their shared
    // prefix.
    b.type("~/d");
    EXPECT_EQ(b.key(kavo_ui::Key::Tab), kavo_ui::EventResult::Handled);
    EXPECT_EQ(b.text(), "~/Do") << "what Documents and Downloads share, in their own case";
    b.type("c");
    b.key(kavo_ui::Key::Tab);
    // "~/Doc" matches one folder only, so Tab completes the full name and adds a trailing slash.
    EXPECT_EQ(b.text(), "~/Documents/");
    b.key(kavo_ui::Key::Tab);
    EXPECT_TRUE(b.bar.editing()) << "nothing more to complete, and the entry stays";
    b.key(kavo_ui::Key::Enter);
    auto sent = b.requests->drain();
    ASSERT_EQ(sent.size(), 1u);
    // The requested path has no trailing slash, even though the entry text ended in one.
    EXPECT_EQ(std::get<command::OpenTypedPath>(sent[0]).path, b.home.path() / "Documents");

    // What is typed without a leading "/" or "~" is relative to the shown folder, also when
    // completing.
    b.bar.begin_edit();
    // A relative path is resolved from Music, so ".." reaches home, and the path sent has the ".."
    // resolved away.
    b.type("../Dow");
    b.key(kavo_ui::Key::Tab);
    EXPECT_EQ(b.text(), "../Downloads/");
    b.key(kavo_ui::Key::Enter);
    sent = b.requests->drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<command::OpenTypedPath>(sent[0]).path, b.home.path() / "Downloads");
}

// At 260 px the trail of home plus four nested folders cannot fit, so some crumbs fold behind an
// ellipsis.
TEST(PathBar, FoldedCrumbsNeverTakeTheFocusUnseenAndAreNamedToAssistiveTechnology)
{
    TempTree home;
    home.folder("alpha-folder/beta-folder/gamma-folder/delta-folder");
    auto requests = std::make_shared<command::RequestQueue>();
    views::PathBar bar(requests);
    bar.update({home.path("alpha-folder/beta-folder/gamma-folder/delta-folder"), home.path(), {}});
    bar.layout(kavo_ui::Rect{0, 0, 260, 32}, kavo_ui::dark_theme());
    std::set<size_t> shown;
    for (const auto& item : bar.items())
        if (item.kind == views::CrumbItem::Kind::Segment)
            shown.insert(*item.segment);
    ASSERT_LT(shown.size(), bar.trail().crumbs.size()) << "the bar is narrow enough to fold crumbs";

    // This returns the name of the first child of the bar's node that has the focused state, or
    // "(none)" if no child has it.
    auto focused_name = [&] {
        std::vector<kavo_ui::AccessNode> nodes;
        bar.accessibility(nodes);
        for (const auto& node : nodes.at(0).children)
            if (node.states & kavo_ui::k_state_focused)
                return node.name;
        return std::string("(none)");
    };
    bar.set_focus(true);
    // Only changes of focus are recorded, so Left presses at the end of the trail add nothing.
    // visited then holds each distinct node the focus reached.
    std::vector<std::string> visited{focused_name()};
    for (int i = 0; i < 6; ++i) {
        bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Left, 0, {}, false, {}});
        if (focused_name() != visited.back())
            visited.push_back(focused_name());
    }
    EXPECT_EQ(visited.size(), shown.size() + 1) << "every shown crumb and the ellipsis, nothing else";
    EXPECT_TRUE(std::find(visited.begin(), visited.end(), "(none)") == visited.end()) << "the focus is always on a node";
    auto folded = std::find_if(visited.begin(), visited.end(), [](const std::string& n) { return n.starts_with("Folded folders: "); });
    ASSERT_NE(folded, visited.end());
    // The ellipsis names the folded folders, so beta-folder, which is hidden, must appear in its
    // name.
    EXPECT_NE(folded->find("beta-folder"), std::string::npos) << *folded;

    // Enter on the ellipsis shows the whole path for editing.
    for (int i = 0; i < 10 && focused_name() != *folded; ++i)
        bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Right, 0, {}, false, {}});
    // Enter on the ellipsis opens the editor instead of posting a request.
    bar.handle_event(kavo_ui::KeyEvent{kavo_ui::Key::Enter, 0, {}, false, {}});
    EXPECT_TRUE(bar.editing());
    EXPECT_TRUE(requests->drain().empty());
}

TEST(PathBar, AltKeysAreLeftToTheWindow)
{
    Bar b;
    b.bar.set_focus(true);
    // The third modifier flag is Alt. With it held, these keys are Ignored so the window can
    // handle them.
    for (auto key : {kavo_ui::Key::Home, kavo_ui::Key::Left, kavo_ui::Key::Right, kavo_ui::Key::Up})
        EXPECT_EQ(b.bar.handle_event(kavo_ui::KeyEvent{key, 0, {false, false, true}, false, {}}), kavo_ui::EventResult::Ignored)
            << "Alt with it is the window's: home, back, forward, parent";
}
