// Invokes that change a file's history, on a workspace that kavo-platformd serves: the reply of
// an invoke that starts a change waits for its end, and a failure comes back under its result id.
#include "window/explorer_window.hpp"
#include "command/resource_identity.hpp"
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace files;
using namespace std::chrono_literals;
using nlohmann::json;
using Json = nlohmann::ordered_json;

namespace {

const std::string k_first = "00000000-0000-4000-8000-000000000001";
const std::string k_mine = "00000000-0000-4000-8000-000000000002";
const std::string k_theirs = "00000000-0000-4000-8000-000000000003";
const std::string k_conflict = "00000000-0000-4000-8000-0000000000c1";

class HistoryInvokes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Their version recorded no content: using it cannot be done.
        json versions = {
            {{"id", k_first}, {"provenance", "Create"}, {"content", "first draft\n"}},
            {{"id", k_theirs}, {"parents", {k_first}}, {"person", "Bo"}, {"device", "Phone"}},
            {{"id", k_mine}, {"parents", {k_first}}, {"content", "current text\n"}},
        };
        auto started = kavo_testing::PlatformDaemon::start(
            {{"records",
              {{{"path", "doc.txt"}, {"content", "current text\n"}, {"versions", versions},
                {"conflicts", {{{"id", k_conflict}, {"versions", {k_mine, k_theirs}}}}}}}}});
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
        setenv("KAVO_WORKSPACE_ROOTS", daemon->mount().c_str(), 1);
        explorer = app::ExplorerWindow::create(std::nullopt, daemon->mount());
    }
    void TearDown() override
    {
        explorer.reset();
        unsetenv("KAVO_WORKSPACE_ROOTS");
    }

    std::string read_doc() const
    {
        std::ifstream in(daemon->mount() / "doc.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string doc() const
    {
        for (const auto& e : explorer->pane().folder().entries())
            if (e.name == "doc.txt")
                return app::entry_identity(e);
        return {};
    }
    std::expected<Json, std::string> invoke(const std::string& action, Json payload)
    {
        return explorer->invoke(kavo_ui::ActionInvocation{action, 2, std::move(payload), Json::object()});
    }
    std::expected<Json, std::string> entry_command(std::vector<std::string> parts)
    {
        parts.insert(parts.begin() + 1, doc());
        return invoke("files.entry-command", Json(parts));
    }
    // How the job the last invoke started ended, as the automation endpoint hears it.
    std::optional<kavo_ui::InvokeStatus> ending()
    {
        auto job = explorer->invoke_job();
        EXPECT_TRUE(job) << "the invoke was answered at once";
        if (!job)
            return std::nullopt;
        auto give_up = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < give_up) {
            explorer->sync({kavo_ui::Clock::now(), theme});
            if (auto end = explorer->job_end(*job))
                return *end;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "the job never ended";
        return std::nullopt;
    }

    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
    std::unique_ptr<app::ExplorerWindow> explorer;
    kavo_ui::Theme theme = kavo_ui::dark_theme();
};

}

TEST_F(HistoryInvokes, AConflictResolutionAnswersItsInvokerWhenItEnds)
{
    struct Refused {
        std::vector<std::string> parts;
        std::string error;
    } const refused[] = {
        {{"resolve-conflict", k_conflict}, "missing conflict or strategy"},
        {{"resolve-conflict", k_conflict, "Merge"}, "Merges are applied through Review merge"},
        {{"resolve-conflict", k_conflict, "KeepBoth"}, "Conflict strategy KeepBoth is not supported"},
        {{"resolve-conflict", "00000000-0000-4000-8000-0000000000c2", "KeepCurrent"}, "file operation could not be applied"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(entry_command(r.parts), std::unexpected(r.error)) << r.parts.back();

    // Their version cannot be had: the invoker hears why, under the history's failure id.
    ASSERT_TRUE(entry_command({"resolve-conflict", k_conflict, "UseOther"}));
    auto failed = ending();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->failed);
    EXPECT_EQ(failed->text, "Could not resolve that conflict: No data available");
    EXPECT_EQ(failed->result, Json({{"id", "files.history_failed"}, {"message", "Could not resolve that conflict: No data available"}}));

    // One change at a time; the one that runs ends with the platform's signed version.
    ASSERT_TRUE(entry_command({"resolve-conflict", k_conflict, "KeepCurrent"}));
    auto job = explorer->invoke_job();
    EXPECT_EQ(entry_command({"restore-previous"}), std::unexpected("A history change is already in progress"));
    ASSERT_TRUE(job);
    std::optional<std::optional<kavo_ui::InvokeStatus>> end;
    for (auto give_up = std::chrono::steady_clock::now() + 20s; !end && std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(5ms);
        explorer->sync({kavo_ui::Clock::now(), theme});
        end = explorer->job_end(*job);
    }
    ASSERT_TRUE(end && *end);
    EXPECT_FALSE((*end)->failed);
    EXPECT_EQ((*end)->text, "Conflict resolved; the new version is signed");
    EXPECT_FALSE((*end)->result);
}

// Scripts and the platform find the history block of the menu among the entry's actions, with
// the payloads that carry it out: the menu and the resource offer the same.
TEST_F(HistoryInvokes, TheHistoryBlockIsPublishedAsTheMenuOffersIt)
{
    std::map<std::string, Json> published;
    for (const auto& resource : explorer->resources())
        if (resource["id"] == doc())
            for (const auto& a : resource["actions"])
                published[a["label"].get<std::string>()] = a;
    for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
        if (explorer->pane().folder().entries()[i].name == "doc.txt")
            explorer->pane().folder().selection().select_only(i);
    explorer->menus().open_context_menu({10, 10});
    size_t history_items = 0;
    for (const auto& item : explorer->menus().menu().items())
        if (item.label == "Restore Previous Version" || item.label == "Resolve: Keep Current Version"
            || item.label == "Resolve: Use Other Version") {
            ++history_items;
            ASSERT_TRUE(published.contains(item.label)) << item.label;
            EXPECT_EQ(published[item.label]["action"], "files.entry-command");
        }
    EXPECT_GE(history_items, 2u);
    const Json& keep = published["Resolve: Keep Current Version"];
    EXPECT_EQ(keep["operation"], "resolve-keep-current-" + k_conflict);
    EXPECT_EQ(keep["payload"], Json::array({"resolve-conflict", doc(), k_conflict, "KeepCurrent"}));
    EXPECT_EQ(published["Resolve: Use Other Version"]["payload"], Json::array({"resolve-conflict", doc(), k_conflict, "UseOther"}));

    ASSERT_TRUE(invoke("files.entry-command", keep["payload"]));
    auto end = ending();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->failed) << end->text;
    EXPECT_EQ(end->text, "Conflict resolved; the new version is signed");
}

TEST_F(HistoryInvokes, TheHistoryModesRestoreAnswersWithItsOutcome)
{
    // The history mode opens on the first version.
    const std::vector<std::string> show_first = {"history", "files-history-version:" + k_first};
    ASSERT_TRUE(entry_command(show_first));
    ASSERT_TRUE(explorer->controllers().versions.panel());
    EXPECT_EQ(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.older")), std::unexpected("the control is disabled"));
    // Nothing was restored yet: there is nothing to take back.
    EXPECT_EQ(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.undo")), std::unexpected("the control is disabled"));
    daemon->ctl_result({{"op", "script_history"}, {"path", "doc.txt"}, {"errors", {EOPNOTSUPP}}});
    auto refused = invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.restore"));
    const std::string unsupported = "The filesystem has no checked restore mapping for this content owner";
    EXPECT_EQ(refused, Json({{"id", "files.history_failed"}, {"message", unsupported}}));
    EXPECT_EQ(explorer->status().message(), unsupported);

    // An intent the platform holds already is no failure; its invoker waits for its outcome,
    // and hears that it is still being applied when the panel closes first.
    daemon->ctl_result({{"op", "script_history"}, {"path", "doc.txt"}, {"errors", {EALREADY}}});
    ASSERT_TRUE(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.restore")));
    auto job = explorer->invoke_job();
    ASSERT_TRUE(job);
    EXPECT_FALSE(explorer->job_end(*job));
    ASSERT_TRUE(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.close")));
    EXPECT_FALSE(explorer->controllers().versions.panel());
    auto end = explorer->job_end(*job);
    ASSERT_TRUE(end && *end);
    EXPECT_FALSE((*end)->failed);
    EXPECT_EQ((*end)->text, "The restore is still being applied");

    // A restore that is applied answers at once, and the file has the old content.
    ASSERT_TRUE(entry_command(show_first));
    EXPECT_EQ(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.restore")), Json(nullptr));
    EXPECT_EQ(explorer->status().message(), "The version was restored as a new version");
    EXPECT_EQ(read_doc(), "first draft\n");

    // The panel takes that restore back: the content before it returns, as a new version, and
    // there is nothing more to take back.
    ASSERT_TRUE(explorer->controllers().versions.panel()->can_undo());
    EXPECT_EQ(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.undo")), Json(nullptr));
    EXPECT_EQ(explorer->status().message(), "The restore was undone");
    EXPECT_EQ(read_doc(), "current text\n");
    EXPECT_FALSE(explorer->controllers().versions.panel()->can_undo());
    EXPECT_EQ(invoke(std::string(kavo_actions::k_control_invoke), Json("kavo.history.undo")), std::unexpected("the control is disabled"));
}
