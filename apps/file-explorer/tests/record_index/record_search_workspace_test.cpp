/*
 * Tests the explorer window end to end: revealing a record by id, searching indexed records, and
 * following index changes. SearchWindow advances its own clock one second per frame, syncs and
 * lays out the window, and reads results from the process-wide search catalog. Records come either
 * from a projection attribute set on a temporary tree or from a platform daemon fixture that
 * serves a mount. In each test, an environment scope names the workspace root before the window is
 * created.
 */
#include "window/explorer_window.hpp"
#include "record_index/index_documents.hpp"
#include "memory_source.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/platformd_fixture.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_ui/search_catalog.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <thread>

using namespace files;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Drives a window's frames with a clock of its own, a second apart, so that every frame may
// poll the roots.
class SearchWindow {
public:
    explicit SearchWindow(const fs::path& start) : explorer(app::ExplorerWindow::create(std::nullopt, start, kavo_ui::Clock::now())) { }

    void frame()
    {
        // Each frame is one second after the last, whatever the real time.
        m_now += 1s;
        explorer->sync({m_now, m_theme});
        explorer->layout({0, 0, 1000, 700}, m_theme);
    }
    // Frames until the walk over the roots has ended; false when it does not.
    bool indexed(int frames = 20000)
    {
        // complete() is checked after every frame, so the loop returns on the first frame where
        // the walk has ended.
        for (int i = 0; i < frames; ++i) {
            frame();
            if (explorer->controllers().search.search().complete())
                return true;
        }
        return false;
    }
    std::vector<kavo_ui::SearchEntry> search(const std::string& query)
    {
        // Queries the shared catalog for up to 50 entries; a failed query reads as no entries.
        return kavo_ui::search_catalog().query_page(query, 50).value_or(kavo_ui::SearchPage{}).entries;
    }
    // Invokes the action a search result points at, as the desktop search does.
    std::expected<nlohmann::ordered_json, std::string> activate(const kavo_ui::SearchEntry& entry)
    {
        auto address = kavo_actions::ActionAddress::decode(entry.action_address);
        if (!address)
            return std::unexpected("no action address");
        // Invokes the decoded action id with its payload, the same way reveal() uses a fixed
        // action id.
        return explorer->invoke({address->action_id, 2, address->payload, json::object()});
    }
    std::expected<nlohmann::ordered_json, std::string> reveal(json payload)
    {
        return explorer->invoke({"files.reveal-record", 2, std::move(payload), json::object()});
    }
    std::string selected_name() const
    {
        auto selected = explorer->pane().folder().selection().selected();
        // Returns a name only when exactly one entry is selected and that entry also has focus.
        if (selected.size() != 1 || explorer->pane().folder().selection().focused() != selected.front())
            return "";
        return explorer->pane().folder().entries()[selected.front()].name;
    }

private:
    kavo_ui::Clock::time_point m_now = kavo_ui::Clock::now();

public:
    std::unique_ptr<app::ExplorerWindow> explorer;

private:
    kavo_ui::Theme m_theme = kavo_ui::dark_theme();
};

void set_xattr(const fs::path& path, std::string_view name, const std::string& value)
{
    ASSERT_EQ(::setxattr(path.c_str(), std::string(name).c_str(), value.data(), value.size(), 0), 0) << std::strerror(errno);
}

}

TEST(RevealRecord, RefusesWhatItCannotRevealAndSelectsWhatItCan)
{
    using record_index::testing::record_id;
    kavo_testing::TempTree tree;
    // Sixty filler files sort before zz-target.txt, placing the target far down the listing.
    for (int i = 0; i < 60; ++i)
        tree.file("docs/filler-" + std::to_string(100 + i) + ".txt");
    tree.file("docs/zz-target.txt");
    json listed = json::array({record_index::testing::record(1, "/docs/gone.txt"), record_index::testing::record(2, "/docs/zz-target.txt"),
                               record_index::testing::record(3, "/docs", true)});
    // The projection lists a file that does not exist, the target, and their folder. It is set on
    // the root directory itself.
    set_xattr(tree.path(), record_index::k_projection_attr, json{{"schema_version", 1}, {"truncated", false}, {"records", listed}}.dump());
    kavo_testing::EnvScope roots("KAVO_WORKSPACE_ROOTS", tree.path().c_str());
    SearchWindow window(tree.path());
    ASSERT_TRUE(window.indexed());

    struct Refusal {
        json payload;
        const char* text;
    };
    // Refusal cases: a malformed id string, a number, an id that was never indexed, and record 1,
    // whose file is absent.
    for (const auto& [payload, text] : {Refusal{"not-a-uuid", "invalid collaborative record id"},
                                        Refusal{json(7), "invalid collaborative record id"},
                                        Refusal{record_id(9), "collaborative record is not indexed yet"},
                                        Refusal{record_id(1), "collaborative record is no longer available"}}) {
        auto refused = window.reveal(payload);
        ASSERT_FALSE(refused) << payload;
        EXPECT_EQ(refused.error(), text) << payload;
    }

    ASSERT_TRUE(window.reveal(record_id(2)));
    EXPECT_EQ(window.explorer->pane().folder().current_dir(), tree.path() / "docs");
    EXPECT_EQ(window.selected_name(), "zz-target.txt") << "selected and focused";
    window.frame();
    auto found = window.search("zz-target");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(window.activate(found[0])) << "the search result reveals it";

    // An item that now carries another record is not the record that was found.
    set_xattr(tree.path() / "docs/zz-target.txt", "user.kavo.record-id", std::string(16, 'x'));
    auto stale = window.reveal(record_id(2));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), "collaborative record is no longer available");
}

TEST(RecordSearchWorkspace, FindsRevealsAndFollowsARecordAmongTenThousand)
{
    // One named record plus 100 folders of 100 notes. With the Plans folder, that makes 10000 +
    // 100 + 2 catalog records.
    json records = json::array({{{"path", "Plans/quarterly-roadmap.md"}, {"content", "# Roadmap\n"}}});
    for (int folder = 0; folder < 100; ++folder)
        for (int n = 0; n < 100; ++n)
            records.push_back({{"path", "area-" + std::to_string(folder) + "/note-" + std::to_string(n) + ".txt"}, {"content", ""}});
    auto daemon = kavo_testing::PlatformDaemon::start({{"record_index", {{"generation", "v3"}}}, {"records", records}});
    ASSERT_TRUE(daemon) << daemon.error();
    fs::path mount = (*daemon)->mount();
    kavo_testing::EnvScope roots("KAVO_WORKSPACE_ROOTS", mount.c_str());
    SearchWindow window(mount);
    ASSERT_TRUE(window.indexed());
    EXPECT_EQ(window.explorer->controllers().search.search().catalog().records().size(), 10000u + 100 + 2) << "files and folders below the root";

    auto found = window.search("roadmap");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "quarterly-roadmap.md");
    EXPECT_EQ(found[0].detail, (mount / "Plans/quarterly-roadmap.md").string());
    ASSERT_TRUE(window.activate(found[0]));
    EXPECT_EQ(window.explorer->pane().folder().current_dir(), mount / "Plans");
    EXPECT_EQ(window.selected_name(), "quarterly-roadmap.md");

    // The platform renames the record: the search follows once the root's index changed.
    fs::rename(mount / "Plans/quarterly-roadmap.md", mount / "Plans/annual-roadmap.md");
    // One frame lets the window poll and see the root's index change; indexed() then waits for the
    // new walk to end.
    window.frame();
    ASSERT_TRUE(window.indexed());
    found = window.search("roadmap");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "annual-roadmap.md");
    EXPECT_TRUE(window.search("quarterly").empty());
    ASSERT_TRUE(window.activate(found[0]));
    EXPECT_EQ(window.selected_name(), "annual-roadmap.md");

    // A broken page ends the walk there: the records of the pages before it stay findable.
    (*daemon)->ctl_result({{"op", "record_index"}, {"fault", "parent-component"}, {"fault_page", 1}});
    (*daemon)->ctl_result({{"op", "seed"}, {"seed", {{"records", {{{"path", "new.txt"}, {"content", ""}}}}}}});
    window.frame();
    ASSERT_TRUE(window.indexed());
    EXPECT_EQ(window.explorer->controllers().search.search().catalog().records().size(), 32u);
}

TEST(RecordSearchWorkspace, WithoutARootAnIdleWindowDoesNotPollAndNoticesARootAppearing)
{
    kavo_testing::TempTree tree;
    auto root = tree.path("workspace");
    kavo_testing::EnvScope roots("KAVO_WORKSPACE_ROOTS", root.c_str());
    auto explorer = app::ExplorerWindow::create(std::nullopt, tree.path(), kavo_ui::Clock::now());
    kavo_ui::Theme theme = kavo_ui::shot_theme();
    explorer->sync({kavo_ui::Clock::now(), theme});
    // With the root directory absent, the search has no deadline, and neither does the window.
    EXPECT_FALSE(explorer->controllers().search.search().next_deadline()) << "nothing to poll while no root exists";
    EXPECT_FALSE(explorer->next_deadline()) << "and the window sleeps until something happens";

    fs::create_directory(root);
    bool noticed = false;
    // Uses real time, checking every 5 ms for up to five seconds, until the index reports a root.
    for (auto until = kavo_ui::Clock::now() + 5s; !noticed && kavo_ui::Clock::now() < until;) {
        std::this_thread::sleep_for(5ms);
        explorer->sync({kavo_ui::Clock::now(), theme});
        noticed = explorer->controllers().search.search().index().has_roots();
    }
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(explorer->controllers().search.search().next_deadline()) << "a root is polled: its changes come from elsewhere";
}
