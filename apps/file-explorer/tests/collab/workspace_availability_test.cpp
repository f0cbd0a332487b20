#include "window/explorer_window.hpp"
#include "window/menus.hpp"
#include "command/resource_identity.hpp"
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace files;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// A window on a workspace that kavo-platformd serves, the mount being the one workspace root.
class WorkspaceWindow : public ::testing::Test {
protected:
    void open(const json& seed)
    {
        auto started = kavo_testing::PlatformDaemon::start(seed);
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
        setenv("KAVO_WORKSPACE_ROOTS", daemon->mount().c_str(), 1);
        explorer = app::ExplorerWindow::create(std::nullopt, daemon->mount());
    }
    ~WorkspaceWindow() override
    {
        explorer.reset();
        unsetenv("KAVO_WORKSPACE_ROOTS");
    }

    size_t index(const std::string& name)
    {
        for (size_t i = 0; i < explorer->pane().folder().entries().size(); ++i)
            if (explorer->pane().folder().entries()[i].name == name)
                return i;
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }
    const model::DirectoryEntry& entry(const std::string& name) { return explorer->pane().folder().entries()[index(name)]; }

    // Runs a storage action on the named entries and waits until the platform took the requests.
    void run(app::CommandKind kind, std::vector<std::string> names)
    {
        std::vector<size_t> indices;
        for (const auto& n : names)
            indices.push_back(index(n));
        std::sort(indices.begin(), indices.end());
        ASSERT_TRUE(explorer->commands().execute(app::cmd::EntryAction{kind, indices}));
        settle();
    }
    void settle()
    {
        auto give_up = std::chrono::steady_clock::now() + 20s;
        while (explorer->controllers().availability.running() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(5ms);
            explorer->sync({kavo_ui::Clock::now(), theme});
        }
        ASSERT_FALSE(explorer->controllers().availability.running());
    }
    std::string status() { return explorer->status().message().value_or(""); }

    // What assistive technology hears for an entry, from the window's accessibility tree.
    std::string spoken(const std::string& name)
    {
        explorer->layout({0, 0, 1000, 700}, theme);
        std::vector<kavo_ui::AccessNode> nodes;
        explorer->accessibility(nodes);
        std::string found;
        std::function<void(const kavo_ui::AccessNode&)> walk = [&](const kavo_ui::AccessNode& n) {
            if (n.role == kavo_ui::AccessRole::ListItem && n.name == name)
                found = n.description;
            for (const auto& child : n.children)
                walk(child);
        };
        for (const auto& n : nodes)
            walk(n);
        return found;
    }
    // Lists the folder again until the entry's description holds `part`.
    bool eventually_says(const std::string& name, const std::string& part)
    {
        auto give_up = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < give_up) {
            explorer->navigator().poll_folder();
            if (spoken(name).find(part) != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << name << " still says: " << spoken(name);
        return false;
    }

    kavo_ui::Theme theme = kavo_ui::dark_theme();
    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
    std::unique_ptr<app::ExplorerWindow> explorer;
};

json file(const char* path, json extra = json::object())
{
    json record = {{"path", path}, {"content", std::string("content of ") + path}};
    record.update(extra);
    return record;
}

const json k_durable = {{"durable", 1}, {"reachable", 1}};

}

TEST_F(WorkspaceWindow, APinnedFolderKeepsWhatIsInsideOffline)
{
    open({{"records", {{{"path", "Docs"}, {"folder", true}}, file("Docs/a.md"), file("Docs/b.md")}}});
    EXPECT_TRUE(app::entry_identity(entry("Docs")).starts_with("files.record:")) << "an entry with a record is named by it";
    run(app::CommandKind::KeepOffline, {"Docs"});
    EXPECT_EQ(status(), "Keeping 1 item offline");
    EXPECT_TRUE(eventually_says("Docs", "Folder. Available offline. Kept offline"));

    explorer->navigator().navigate(daemon->at("Docs"));
    ASSERT_EQ(explorer->pane().folder().entries().size(), 2u);
    for (const char* child : {"a.md", "b.md"}) {
        ASSERT_TRUE(entry(child).availability);
        EXPECT_TRUE(entry(child).availability->policy_inherited);
        EXPECT_NE(spoken(child).find("Kept offline by a parent folder"), std::string::npos) << spoken(child);
    }
    run(app::CommandKind::AutomaticStorage, {"a.md"});
    EXPECT_EQ(status(), "No direct offline pin can be changed here");
}

TEST_F(WorkspaceWindow, FreeingSpaceAsksBeforeRemovingTheOnlyKnownCopy)
{
    open({{"records", {file("a.txt", {{"replicas", k_durable}}), file("b.txt"), file("c.txt", {{"replicas", k_durable}})}}});
    run(app::CommandKind::FreeLocalSpace, {"a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(status(), "Safety could not be verified; confirmation is required");
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->summary, "1 item has no verified copy anywhere else.");
    ASSERT_TRUE(explorer->menus().sheet()->confirm);
    EXPECT_EQ(explorer->menus().sheet()->confirm->paths, std::vector<std::filesystem::path>{daemon->at("b.txt")});
    EXPECT_TRUE(eventually_says("a.txt", "Online only. Durably replicated"));
    EXPECT_TRUE(eventually_says("c.txt", "Online only"));
    EXPECT_NE(spoken("b.txt").find("Available offline"), std::string::npos) << "nothing unverified goes before the confirmation";

    explorer->menus().confirm_sheet();
    settle();
    EXPECT_EQ(status(), "Removing 1 local copy");
    EXPECT_TRUE(eventually_says("b.txt", "Online only. Replication unknown"));
}

TEST_F(WorkspaceWindow, FreeingSpaceOfAReplicatedFileNeedsNoConfirmation)
{
    open({{"records", {file("a.txt", {{"replicas", k_durable}})}}});
    run(app::CommandKind::FreeLocalSpace, {"a.txt"});
    EXPECT_EQ(status(), "Freeing local space for 1 item");
    EXPECT_FALSE(explorer->menus().sheet());
    EXPECT_TRUE(eventually_says("a.txt", "Online only"));
}

TEST_F(WorkspaceWindow, RetryingAFailedDownloadBringsTheContentBack)
{
    json failed = {{"residency", "not_resident"},
                   {"replicas", k_durable},
                   {"transfer", {{"phase", "idle"}, {"last_error", "server unreachable"}, {"last_error_at_ms", 1}}}};
    open({{"records", {file("report.pdf", failed)}}});
    EXPECT_NE(spoken("report.pdf").find("Transfer failed"), std::string::npos) << spoken("report.pdf");
    // Through the published action, as the platform would invoke it.
    std::string identity = app::entry_identity(entry("report.pdf"));
    auto invoked = explorer->invoke({"files.entry-command", 2, json::array({"retry-transfer", identity}), json::object()});
    ASSERT_TRUE(invoked) << invoked.error();
    settle();
    EXPECT_EQ(status(), "Retrying 1 transfer");
    EXPECT_TRUE(eventually_says("report.pdf", "Available offline"));
}
