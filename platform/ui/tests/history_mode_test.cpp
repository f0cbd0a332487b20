#include "kavo_ui/history_mode.hpp"
#include "kavo_ui/theme.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;

namespace {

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
    HistoryRegistration registration{"app", {{"selected-file", "Selected file"}}};
    std::vector<std::string> restored;
    std::optional<HistoryRestoreResult> next_result;
    bool review_fails = false;
    std::shared_ptr<FileHistorySource> source;
    std::unique_ptr<HistoryPanel> panel;

    Harness()
    {
        FileHistoryOperations ops;
        ops.read_page = [](const HistoryTarget&, std::optional<std::string>) -> std::expected<HistoryPage, std::string> {
            return HistoryPage{{item("v3", "c3"), item("v2", "c2", true), item("v1", "")}, 3, std::nullopt};
        };
        ops.preview_content = [](const HistoryTarget&, const HistoryVersionItem& v) { return "text of " + v.id; };
        ops.read_review = [this](const HistoryTarget&) -> std::expected<std::string, HistoryRestoreResult> {
            if (review_fails)
                return std::unexpected(HistoryRestoreResult{HistoryOutcome::NotVisible, {}, {}});
            return "review";
        };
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
        panel = std::make_unique<HistoryPanel>(texts, source);
        EXPECT_TRUE(source->set_target({"selected-file", "r", "/w/doc.txt"}));
        panel->load();
        panel->layout(Rect{0, 0, 900, 600}, dark_theme());
    }

    void key(Key k)
    {
        KeyEvent e;
        e.key = k;
        panel->handle_event(e);
    }
};

}

TEST(HistoryMode, OnlyRegisteredSubjectsAreTargets)
{
    Harness h;
    EXPECT_FALSE(h.source->set_target({"selected-folder", "r", "/w"}));
    EXPECT_EQ(h.source->target()->subject, "selected-file");
}

TEST(HistoryMode, TheTimelineStartsAtTheCurrentVersionAndMovesByKey)
{
    Harness h;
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
    EXPECT_EQ(h.panel->selected_preview(), "text of v3");
    EXPECT_EQ(h.panel->current_preview(), "text of v2");

    std::vector<AccessNode> nodes;
    h.panel->accessibility(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    const AccessNode& list = nodes[0].children.at(0);
    EXPECT_EQ(list.name, "Version timeline, 3");
    ASSERT_EQ(list.children.size(), 3u);
    EXPECT_TRUE(list.children[0].states & k_state_selected);
    EXPECT_FALSE(list.children[1].states & k_state_selected);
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
    for (const auto& c : cases) {
        h.next_result = c.result;
        h.key(Key::Enter);
        ASSERT_TRUE(h.panel->last_outcome());
        EXPECT_EQ(history_outcome_text(*h.panel->last_outcome()), c.text);
    }
    EXPECT_EQ(h.restored.back(), "review:v3");
    h.review_fails = true;
    size_t asked = h.restored.size();
    h.key(Key::Enter);
    EXPECT_EQ(h.restored.size(), asked);
    EXPECT_EQ(h.panel->last_outcome()->outcome, HistoryOutcome::NotVisible);
}
