/*
 * Drives a HistoryPanel through a FileHistorySource whose operations are test lambdas, so each
 * test decides which version pages, restore results and review answers the panel sees, and can
 * check what the panel asked for. The Harness registers one subject, opens the source with those
 * operations, sets the target, then loads and lays out the panel. Tests then send keys or call
 * panel methods, and read back the selection, previews, outcomes and the accessibility tree.
 * Restore calls are recorded as "review:version" in restored, and rereads of an intent's result
 * are recorded in results_read and answered from the results queue in order.
 */
#include "kavo_ui/history_mode.hpp"
#include "kavo_ui/theme.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;

namespace {

// Builds one version row. current also sets head, and an empty content string leaves
// content_identity unset, which is how a test makes a version with nothing to restore.
HistoryVersionItem item(const char* id, const char* content, bool current = false)
{
    HistoryVersionItem v;
    v.id = id;
    v.action = "Edited";
    v.person = "Ada";
    v.device = "Laptop";
    v.time = "today";
    v.current = current;
    v.head = current;
    if (content[0])
        v.content_identity = content;
    v.metadata_identity = "m";
    return v;
}

struct Harness {
    // Only the "selected-file" subject is registered, so a target with any other subject is
    // refused.
    HistoryRegistration registration{"app", {{"selected-file", "Selected file"}}};
    std::vector<std::string> restored;
    // The answer for the next restore call; while it is unset, restore answers Unavailable.
    std::optional<HistoryRestoreResult> next_result;
    std::vector<HistoryRestoreResult> results;  // what reading an intent's result gives, in turn
    // The intent of every result reread, in call order, so a test can count the rereads.
    std::vector<std::string> results_read;
    bool review_fails = false;
    using Pages = std::function<std::expected<HistoryPage, std::string>(std::optional<std::string>)>;
    // The default history is one page: v3, the current v2 and v1 without content, with a total of
    // 3 and no next page.
    Pages pages = [](std::optional<std::string>) -> std::expected<HistoryPage, std::string> {
        return HistoryPage{{item("v3", "c3"), item("v2", "c2", true), item("v1", "")}, 3, std::nullopt};
    };
    std::shared_ptr<FileHistorySource> source;
    std::unique_ptr<HistoryPanel> panel;

    // A test passes its own page reader to model paging or failing reads; otherwise the one-page
    // default is used.
    explicit Harness(std::optional<Pages> paged = std::nullopt)
    {
        if (paged)
            pages = std::move(*paged);
        FileHistoryOperations ops;
        // Calls pages through this on every read, so a reader that captures test flags can change
        // its answers partway through a test.
        ops.read_page = [this](const HistoryTarget&, std::optional<std::string> after) { return pages(std::move(after)); };
        ops.read_result = [this](const HistoryTarget&, const std::string& intent) {
            results_read.push_back(intent);
            // Pops the front of results, and answers Unavailable for the same intent once the
            // queue is empty. For example, results {StillApplying, Applied} give StillApplying,
            // then Applied, then Unavailable.
            HistoryRestoreResult next = results.empty() ? HistoryRestoreResult{HistoryOutcome::Unavailable, {}, intent} : results.front();
            if (!results.empty())
                results.erase(results.begin());
            return next;
        };
        ops.preview_content = [](const HistoryTarget&, const HistoryVersionItem& v) { return "text of " + v.id; };
        // While review_fails is set, the review read fails with NotVisible, and the restore test
        // expects restore not to be called at all.
        ops.read_review = [this](const HistoryTarget&) -> std::expected<std::string, HistoryRestoreResult> {
            if (review_fails)
                return std::unexpected(HistoryRestoreResult{HistoryOutcome::NotVisible, {}, {}});
            return "review";
        };
        // Joins review and version with a colon, e.g. "review:v3", then answers with next_result.
        ops.restore = [this](const HistoryTarget&, const std::string& review, const std::string& version) {
            restored.push_back(review + ":" + version);
            return next_result.value_or(HistoryRestoreResult{HistoryOutcome::Unavailable, {}, {}});
        };
        source = std::make_shared<FileHistorySource>(FileHistorySource::open(registration, std::move(ops)));
        HistoryTexts texts;
        texts.title = "History";
        texts.restore_selected = "Restore This Version";
        texts.timeline_a11y = [](size_t n) { return "Version timeline, " + std::to_string(n); };
        texts.item_a11y = [](const HistoryVersionItem& v) { return v.action + " " + v.id; };
        texts.older = [](uint64_t n) { return std::to_string(n) + " older"; };
        panel = std::make_unique<HistoryPanel>(texts, source);
        // The target is set before load, so load reads pages for this file.
        EXPECT_TRUE(source->set_target({"selected-file", "r", "/w/doc.txt"}));
        panel->load();
        // Every test step after this works on a panel already sized to 900×600.
        panel->layout(Rect{0, 0, 900, 600}, dark_theme());
    }

    void key(Key k, bool shift = false)
    {
        KeyEvent e;
        e.key = k;
        e.modifiers.shift = shift;
        panel->handle_event(e);
    }

    void sync_at(Clock::time_point now) { panel->sync(FrameContext{now, dark_theme()}); }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const auto& v : panel->versions())
            out.push_back(v.id);
        return out;
    }

    // The panel's accessible node with the role and name, or null.
    const AccessNode* node(const std::vector<AccessNode>& nodes, AccessRole role, const std::string& name) const
    {
        // Depth-first, parent before children, so the first match in tree order is the one
        // returned.
        for (const auto& n : nodes) {
            if (n.role == role && n.name == name)
                return &n;
            if (const auto* found = node(n.children, role, name))
                return found;
        }
        return nullptr;
    }
    std::vector<AccessNode> tree() const
    {
        std::vector<AccessNode> nodes;
        panel->accessibility(nodes);
        return nodes;
    }
};

}

TEST(HistoryMode, OnlyRegisteredSubjectsAreTargets)
{
    Harness h;
    // An unregistered subject is refused, and the earlier target stays in place.
    EXPECT_FALSE(h.source->set_target({"selected-folder", "r", "/w"}));
    EXPECT_EQ(h.source->target()->subject, "selected-file");
}

TEST(HistoryMode, TheTimelineStartsAtTheCurrentVersionAndMovesByKey)
{
    Harness h;
    // Selection starts on index 1 because v2 is the version marked current, not on the first row.
    EXPECT_EQ(h.panel->selected(), 1u);
    EXPECT_EQ(h.panel->selected_preview(), "text of v2");
    struct Step {
        Key key;
        size_t selected;
    } const steps[] = {{Key::Up, 0}, {Key::Up, 0}, {Key::Down, 1}, {Key::End, 2}, {Key::Down, 2}, {Key::Home, 0}};
    for (const auto& s : steps) {
        h.key(s.key);
        EXPECT_EQ(h.panel->selected(), s.selected);
    }
    // After Home, the selection is v3 while the current preview still shows v2.
    EXPECT_EQ(h.panel->selected_preview(), "text of v3");
    EXPECT_EQ(h.panel->current_preview(), "text of v2");

    std::vector<AccessNode> nodes;
    h.panel->accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    // The panel has one root node; its first child is the timeline list, named through
    // timeline_a11y with the count 3.
    const AccessNode& list = nodes[0].children.at(0);
    EXPECT_EQ(list.name, "Version timeline, 3");
    ASSERT_EQ(list.children.size(), 3u);
    EXPECT_TRUE(list.children[0].states & k_state_selected);
    EXPECT_FALSE(list.children[1].states & k_state_selected);
    // position is one-based: row 0 of 3 is reported as {1, 3}.
    EXPECT_EQ(list.position, (std::pair<size_t, size_t>{1, 3}));

    h.key(Key::Escape);
    EXPECT_TRUE(h.panel->take_close_request());
}

TEST(HistoryMode, RestoreOutcomesAreSaid)
{
    Harness h;
    // The current version and one without content are never restored.
    h.key(Key::Enter);
    h.key(Key::End);
    h.key(Key::Enter);
    EXPECT_TRUE(h.restored.empty());

    // Home selects v3, the only row that has content and is not current.
    h.key(Key::Home);
    struct Case {
        HistoryRestoreResult result;
        const char* text;
    } const cases[] = {
        {{HistoryOutcome::StillApplying, {}, "i1"}, "The restore is still being applied"},
        {{HistoryOutcome::UnsupportedOwner, "The filesystem has no checked restore mapping for this content owner", {}},
         "The filesystem has no checked restore mapping for this content owner"},
        {{HistoryOutcome::ReviewRequired, {}, {}}, "The history changed since it was shown; review it again"},
    };
    // Each case answers the restore with its result and checks the sentence history_outcome_text
    // gives for the panel's last outcome.
    for (const auto& c : cases) {
        h.next_result = c.result;
        h.key(Key::Enter);
        ASSERT_TRUE(h.panel->last_outcome());
        EXPECT_EQ(history_outcome_text(*h.panel->last_outcome()), c.text);
    }
    // restore received the text from read_review and the selected version id.
    EXPECT_EQ(h.restored.back(), "review:v3");
    h.review_fails = true;
    // With the review read failing, restore is not called, so the count stays the same and the
    // outcome is the review's NotVisible.
    size_t asked = h.restored.size();
    h.key(Key::Enter);
    EXPECT_EQ(h.restored.size(), asked);
    EXPECT_EQ(h.panel->last_outcome()->outcome, HistoryOutcome::NotVisible);
}

TEST(HistoryMode, OlderVersionsLoadPageByPageFromTheKeyboardAndTheButton)
{
    // Five versions, two to a page; the cursor names the last version of the page before.
    std::vector<HistoryVersionItem> all = {item("v5", "c5", true), item("v4", "c4"), item("v3", "c3"), item("v2", "c2"), item("v1", "c1")};
    std::vector<std::optional<std::string>> asked;
    bool fail_next = false;
    // The reader finds the version named by the cursor and starts after it, two versions at a
    // time, and sets next_after only while versions remain past the page. Example: after "v4",
    // from is 2, the page is {v3, v2}, and because 2 + 2 < 5, next_after is "v2".
    Harness h(Harness::Pages([&](std::optional<std::string> after) -> std::expected<HistoryPage, std::string> {
        asked.push_back(after);
        // fail_next makes every read fail until it is cleared, while asked still records the
        // attempt.
        if (fail_next)
            return std::unexpected("the history changed while it was read");
        size_t from = 0;
        while (after && from < all.size() && all[from].id != *after)
            ++from;
        from = after ? from + 1 : 0;
        HistoryPage page{{}, all.size(), std::nullopt};
        for (size_t i = from; i < all.size() && i < from + 2; ++i)
            page.versions.push_back(all[i]);
        if (from + 2 < all.size())
            page.next_after = page.versions.back().id;
        return page;
    }));
    EXPECT_EQ(h.ids(), (std::vector<std::string>{"v5", "v4"}));
    // The button counts unlisted versions: a total of 5 minus the 2 shown gives "3 older".
    ASSERT_NE(h.node(h.tree(), AccessRole::Button, "3 older"), nullptr);

    // Down past the last row reads the next page and moves onto its first version.
    h.key(Key::Down);
    // The first Down moves from v5 to v4. The second goes past the last row, loads v3 and v2, and
    // selects v3 at index 2.
    h.key(Key::Down);
    EXPECT_EQ(h.ids(), (std::vector<std::string>{"v5", "v4", "v3", "v2"}));
    EXPECT_EQ(h.panel->selected(), 2u);
    EXPECT_EQ(h.panel->selected_preview(), "text of v3");
    // 5 minus the 4 now listed leaves "1 older".
    EXPECT_NE(h.node(h.tree(), AccessRole::Button, "1 older"), nullptr);

    // A page that cannot be read says why and keeps what is listed.
    fail_next = true;
    // activate_control returns true while the older control is offered, even when the read fails;
    // the error shows as the root node's description.
    EXPECT_TRUE(h.panel->activate_control("kavo.history.older"));
    EXPECT_EQ(h.ids().size(), 4u);
    EXPECT_EQ(h.tree().at(0).description, "the history changed while it was read");

    // Tab reaches the button; Enter on it reads the last page, and the button goes.
    fail_next = false;
    h.key(Key::Tab);
    h.key(Key::Enter);
    EXPECT_EQ(h.ids(), (std::vector<std::string>{"v5", "v4", "v3", "v2", "v1"}));
    // The last page holds only v1: from is 4, and 4 + 2 is not below 5, so there is no next_after.
    // Selection moves onto v1 at index 4.
    EXPECT_EQ(h.panel->selected(), 4u);
    EXPECT_FALSE(h.panel->has_older());
    EXPECT_EQ(h.node(h.tree(), AccessRole::Button, "1 older"), nullptr);
    EXPECT_FALSE(h.panel->activate_control("kavo.history.older"));
    // The failed read and the retry both asked after "v2", so that cursor appears twice.
    EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{std::nullopt, "v4", "v2", "v2"}));

    // Without older versions, Tab goes from the timeline to Restore and Close, and back.
    h.key(Key::Tab);
    EXPECT_TRUE(h.node(h.tree(), AccessRole::Button, "Restore This Version")->states & k_state_focused);
    h.key(Key::Tab);
    h.key(Key::Tab);
    EXPECT_TRUE(h.tree().at(0).children.at(0).states & k_state_focused);
    // Shift+Tab steps back from the timeline to Close, and Enter there raises the close request.
    h.key(Key::Tab, true);
    h.key(Key::Enter);
    EXPECT_TRUE(h.panel->take_close_request());
}

TEST(HistoryMode, OlderPagesThatRepeatOrStallEndTheListing)
{
    // The history grew while it was paged: the next page lists a version again, and names
    // itself as the next page.
    Harness h(Harness::Pages([](std::optional<std::string> after) -> std::expected<HistoryPage, std::string> {
        // With no cursor, the first page names v2 as next. Every later read returns v2 again and
        // names v2 again, so the listing both repeats and stalls.
        if (!after)
            return HistoryPage{{item("v3", "c3", true), item("v2", "c2")}, 3, "v2"};
        return HistoryPage{{item("v2", "c2", true), item("v1", "c1")}, 3, "v2"};
    }));
    // load_older reports true for taking v1, yet v2 is not listed twice and no further page is
    // offered.
    EXPECT_TRUE(h.panel->load_older());
    EXPECT_EQ(h.ids(), (std::vector<std::string>{"v3", "v2", "v1"}));
    EXPECT_FALSE(h.panel->has_older());
    // The current version stays the one the first page named.
    EXPECT_TRUE(h.panel->versions()[0].current);
    EXPECT_FALSE(h.panel->versions()[1].current);
}

TEST(HistoryMode, AnIntentStillAppliedIsReadAgainUntilItHasAnOutcome)
{
    struct Case {
        const char* name;
        std::vector<HistoryRestoreResult> results;
        HistoryOutcome settled;
        bool restored;
    } const cases[] = {
        {"applied after a while", {{HistoryOutcome::StillApplying, {}, "i1"}, {HistoryOutcome::Applied, {}, "i1"}}, HistoryOutcome::Applied, true},
        {"refused in the end", {{HistoryOutcome::ReadOnly, {}, "i1"}}, HistoryOutcome::ReadOnly, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.key(Key::Home);
        // The restore itself answers StillApplying for intent i1, which leaves it pending; results
        // then feeds the rereads.
        h.next_result = HistoryRestoreResult{HistoryOutcome::StillApplying, {}, "i1"};
        h.results = c.results;
        auto before = Clock::now();
        h.key(Key::Enter);
        EXPECT_EQ(history_outcome_text(*h.panel->last_outcome()), "The restore is still being applied") << c.name;
        ASSERT_TRUE(h.panel->next_deadline()) << c.name;
        // The next recheck is due no sooner than k_recheck_interval after the Enter.
        EXPECT_GE(*h.panel->next_deadline(), before + HistoryPanel::k_recheck_interval) << c.name;

        // Nothing is read before it is time.
        h.sync_at(before);
        EXPECT_TRUE(h.results_read.empty()) << c.name;
        // Syncs start one second past the deadline and step forward a second each round, for up to
        // three rounds while the restore is pending.
        auto later = *h.panel->next_deadline() + std::chrono::seconds(1);
        for (int round = 0; round < 3 && h.panel->restore_pending(); ++round, later += std::chrono::seconds(1))
            h.sync_at(later);
        EXPECT_FALSE(h.panel->restore_pending()) << c.name;
        EXPECT_FALSE(h.panel->next_deadline()) << c.name;
        // Each queued result is read exactly once under intent i1: two rereads when the first
        // still applies, one when the restore is refused.
        EXPECT_EQ(h.results_read, std::vector<std::string>(c.results.size(), "i1")) << c.name;
        EXPECT_EQ(h.panel->last_outcome()->outcome, c.settled) << c.name;
        // take_restored is true only when the settled outcome is Applied.
        EXPECT_EQ(h.panel->take_restored(), c.restored) << c.name;
    }
}
