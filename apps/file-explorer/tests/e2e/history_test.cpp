// The real program on a workspace of kavo-platformd: a file whose two heads are in conflict is
// resolved from the context menu, and its previous version is restored; the platform records
// each change as a new version, and the window shows it.
#include "e2e/child_process.hpp"
#include "kavo_testing/platformd_fixture.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <sys/xattr.h>

using namespace files::e2e;
using json = nlohmann::json;

namespace {

// Runs the file explorer on a workspace served by a test platform daemon seeded with two files.
// doc.txt has three versions and an open conflict between two heads; long.txt has ten versions in
// one chain. The tests drive the window through the control program's a11y, input and invoke ops,
// finding widgets by role and name and clicking the centre of their bounds. Results are checked in
// three places: the status line and a11y tree, the history JSON that the platform stores in the
// file's user.kavo.history extended attribute, and the contents of the backing file. The constants
// are the fixed version and conflict ids used both in the seed and in the requests.
const std::string k_first = "00000000-0000-4000-8000-000000000001";
const std::string k_mine = "00000000-0000-4000-8000-000000000002";
const std::string k_theirs = "00000000-0000-4000-8000-000000000003";
const std::string k_conflict = "00000000-0000-4000-8000-0000000000c1";

// Ten versions of another file, one after the other: more than one page of the platform's reads.
json long_history()
{
    json versions = json::array();
    for (int i = 1; i <= 10; ++i) {
        // Each id ends in the index padded to two digits: i=3 gives ...0103 and i=10 gives
        // ...0110. Every version after the first names the previous one as its only parent.
        json v = {{"id", "00000000-0000-4000-8000-0000000001" + std::string(i < 10 ? "0" : "") + std::to_string(i)},
                  {"content", "version " + std::to_string(i) + "\n"}};
        if (i > 1)
            v["parents"] = {versions.back()["id"]};
        versions.push_back(v);
    }
    return versions;
}

// The first node with the role (and the name, when one is given), or null.
json find_node(const json& node, const std::string& role, const std::string& name = {})
{
    // An empty name matches a node of the role whatever its name; the search is pre-order.
    if (node.value("role", "") == role && (name.empty() || node.value("name", "") == name))
        return node;
    for (const auto& child : node.value("children", json::array()))
        if (auto found = find_node(child, role, name); !found.is_null())
            return found;
    return nullptr;
}

json history_of(const std::filesystem::path& path)
{
    // getxattr fails with a negative result when the attribute is missing or larger than the 64
    // KiB buffer, and that gives null. Otherwise only the n bytes read are parsed, and bad JSON
    // gives a discarded value.
    std::string value(65536, '\0');
    ssize_t n = ::getxattr(path.c_str(), "user.kavo.history", value.data(), value.size());
    return n < 0 ? json() : json::parse(value.substr(0, size_t(n)), nullptr, false);
}

std::string read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class HistoryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Theirs and mine are both children of the first draft, which makes them the two heads of
        // the conflict seeded below.
        json versions = {
            {{"id", k_first}, {"provenance", "Create"}, {"content", "first draft\n"}},
            {{"id", k_theirs}, {"parents", {k_first}}, {"person", "Bo"}, {"device", "Phone"}, {"content", "their text\n"}},
            // The current version is the one listed last.
            {{"id", k_mine}, {"parents", {k_first}}, {"content", "current text\n"}},
        };
        auto started = kavo_testing::PlatformDaemon::start(
            {{"records",
              {{{"path", "doc.txt"}, {"content", "current text\n"}, {"versions", versions},
                {"conflicts", {{{"id", k_conflict}, {"versions", {k_mine, k_theirs}}}}}},
               {{"path", "long.txt"}, {"content", "version 10\n"}, {"versions", long_history()}}}}});
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
        tree.folder("home");
        socket = tree.path("ui.sock");
        EnvChanges env{{"KAVO_UI_AUTOMATION_SOCKET", socket.string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"KAVO_HOME", tree.path("home").string()},
                       {"KAVO_WORKSPACE_ROOTS", daemon->mount().string()},
                       {"XDG_CONFIG_HOME", tree.path("config").string()},
                       {"XDG_STATE_HOME", tree.path("state").string()},
                       {"XDG_DATA_HOME", tree.path("data").string()},
                       {"DBUS_SESSION_BUS_ADDRESS", ""}};
        // The mount is also the window's start folder, so doc.txt and long.txt are listed without
        // any navigation.
        auto child = Child::start({program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY), daemon->mount().string()}, env,
                                  tree.path("app.log"));
        ASSERT_TRUE(child);
        app.emplace(std::move(*child));
        auto deadline = std::chrono::steady_clock::now() + 30s;
        // The loop stops when a snapshot parses, when the program exits, or after 30 s; checking
        // running() ends the wait early if the program died.
        while (ctl("snapshot").is_null() && app->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        ASSERT_FALSE(ctl("snapshot").is_null()) << "the window never answered";
    }

    void TearDown() override
    {
        // Only a window that started is asked to quit, and it is given up to 10 s to exit.
        if (app) {
            ctl("quit");
            app->wait_exit(10s);
        }
    }

    json ctl(const std::string& op, const json& params = json::object())
    {
        auto result = ctl_run(op, params);
        // A failed run gives null, which SetUp's wait loop treats as no answer yet.
        return result.succeeded() ? json::parse(result.out, nullptr, false) : json();
    }
    Finished ctl_run(const std::string& op, const json& params = json::object())
    {
        std::vector<std::string> argv = {program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", socket.string(), op};
        if (!params.empty())
            argv.push_back(params.dump());
        return run_to_end(argv, {});
    }
    std::string resource_of(const std::string& name)
    {
        // Looks up a resource id by its label, or returns empty if none matches; the ids go into
        // entry-command payloads.
        for (const auto& resource : ctl("resources"))
            if (resource.value("label", "") == name)
                return resource.value("id", "");
        return {};
    }

    void click(const json& node, const char* button = "primary")
    {
        ASSERT_TRUE(node.is_object()) << "nothing to click";
        // bounds is averaged as [left, top, right, bottom]: [10, 20, 110, 40] clicks at (60, 30).
        double x = (node["bounds"][0].get<double>() + node["bounds"][2].get<double>()) / 2;
        double y = (node["bounds"][1].get<double>() + node["bounds"][3].get<double>()) / 2;
        ctl("input", {{"events", {{{"type", "pointer"}, {"action", "down"}, {"x", x}, {"y", y}, {"button", button}},
                                  {{"type", "pointer"}, {"action", "up"}, {"x", x}, {"y", y}, {"button", button}}}}});
    }

    // Opens the file's context menu and chooses the item.
    void choose(const std::string& item)
    {
        // The a11y tree is read again after the secondary click, because the menu exists only once
        // that click has been handled.
        click(find_node(ctl("a11y"), "list-item", "doc.txt"), "secondary");
        auto node = find_node(ctl("a11y"), "menu-item", item);
        ASSERT_FALSE(node.is_null()) << item << " is not in the menu";
        click(node);
    }

    // Waits until the status begins with `text` (the selection count follows it); the last
    // status seen.
    std::string wait_for_status(const std::string& text)
    {
        std::string status;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            auto node = find_node(ctl("a11y"), "status");
            status = node.is_null() ? "" : node.value("name", "");
            // On a match it returns the prefix, not the full status, so callers can compare with
            // their own text. On timeout it returns the last status seen, so the failure message
            // shows it.
            if (status.starts_with(text))
                return text;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return status;
    }

    std::string description_of_doc() { return find_node(ctl("a11y"), "list-item", "doc.txt").value("description", ""); }

    // app is destroyed first and daemon last, so the workspace outlives the window that uses it.
    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
    kavo_testing::TempTree tree;
    std::filesystem::path socket;
    std::optional<Child> app;
};

}

TEST_F(HistoryWindow, KeepCurrentResolvesTheConflictAndRestoreBringsBackThePreviousVersion)
{
    // The row's accessible description carries the conflict mark until the conflict is resolved.
    EXPECT_NE(description_of_doc().find("Version conflict"), std::string::npos);

    choose("Resolve: Keep Current Version");
    EXPECT_EQ(wait_for_status("Conflict resolved; the new version is signed"), "Conflict resolved; the new version is signed");
    // The resolution is recorded as a new last version, and the backing file keeps the text of
    // mine.
    auto history = history_of(daemon->at("doc.txt"));
    EXPECT_EQ(history["conflicts"][0]["status"], "Resolved");
    EXPECT_EQ(history["versions"].back()["provenance"]["kind"], "ConflictResolution");
    EXPECT_EQ(read_file(daemon->backing() / "doc.txt"), "current text\n");
    EXPECT_EQ(description_of_doc().find("Version conflict"), std::string::npos);

    // The timeline, newest first, starts with the resolution by this workspace's user.
    choose("Version History…");
    auto panel = find_node(ctl("a11y"), "group", "Version History: doc.txt");
    ASSERT_FALSE(panel.is_null());
    auto timeline = find_node(panel, "list");
    // Four entries: the three seeded versions plus the resolution.
    ASSERT_EQ(timeline["children"].size(), 4u) << timeline.dump();
    EXPECT_TRUE(timeline["children"][0].value("name", "").starts_with("Conflict resolved by You")) << timeline.dump();
    // Escape has to close the panel before the next context menu is opened.
    ctl("input", {{"events", {{{"type", "key"}, {"key", "Escape"}}}}});
    ASSERT_TRUE(find_node(ctl("a11y"), "group", "Version History: doc.txt").is_null());

    // An edit through the workspace, then back to the version before it: the resolution.
    std::ofstream(daemon->at("doc.txt"), std::ios::binary | std::ios::trunc) << "edited text\n";
    // Index 3 is the resolution, after the three seeded versions. The edit written through the
    // mount comes after it, so this id is the one the restore must point back to.
    std::string resolution_id = history_of(daemon->at("doc.txt"))["versions"][3]["id"];
    // The refresh makes the window take in the edit before Restore Previous Version is chosen.
    ctl("invoke", {{"action", "files.refresh"}});
    choose("Restore Previous Version");
    EXPECT_EQ(wait_for_status("Version restored"), "Version restored");
    EXPECT_EQ(read_file(daemon->backing() / "doc.txt"), "current text\n");
    auto restored = history_of(daemon->at("doc.txt"))["versions"].back();
    EXPECT_EQ(restored["provenance"], json({{"kind", "Restore"}, {"version_id", resolution_id}}));
    EXPECT_EQ(restored["actor"]["person"], "You");
}

TEST_F(HistoryWindow, AnInvokeWaitsForItsChangeAndOlderVersionsLoadFromTheKeyboard)
{
    // The reply comes once the platform recorded the resolution.
    std::string doc = resource_of("doc.txt");
    ASSERT_FALSE(doc.empty());
    // UseOther keeps their text. The history already reading Resolved right after the reply shows
    // that invoke waited for the platform to record the change.
    auto resolved = ctl_run("invoke", {{"action", "files.entry-command"}, {"class", 2}, {"payload", {"resolve-conflict", doc, k_conflict, "UseOther"}}});
    EXPECT_TRUE(resolved.succeeded()) << resolved.out;
    EXPECT_EQ(history_of(daemon->at("doc.txt"))["conflicts"][0]["status"], "Resolved");
    EXPECT_EQ(read_file(daemon->backing() / "doc.txt"), "their text\n");

    // The first page lists eight versions; Tab reaches the button for the others, Enter loads them.
    std::string long_file = resource_of("long.txt");
    ASSERT_FALSE(long_file.empty());
    ctl("invoke", {{"action", "files.entry-command"}, {"class", 2}, {"payload", {"history", long_file}}});
    auto panel = find_node(ctl("a11y"), "group", "Version History: long.txt");
    // The first page holds eight of the ten versions, and a button offers the remaining two.
    ASSERT_EQ(find_node(panel, "list")["children"].size(), 8u) << panel.dump();
    ASSERT_FALSE(find_node(panel, "button", "2 older versions").is_null()) << panel.dump();
    // Tab moves focus to the button and Enter presses it, loading the older versions without a
    // pointer.
    ctl("input", {{"events", {{{"type", "key"}, {"key", "Tab"}}, {{"type", "key"}, {"key", "Enter"}}}}});
    panel = find_node(ctl("a11y"), "group", "Version History: long.txt");
    ASSERT_EQ(find_node(panel, "list")["children"].size(), 10u) << panel.dump();
    EXPECT_TRUE(find_node(panel, "button", "2 older versions").is_null());

    // A checked restore the platform refuses comes back to its invoker under the history's id.
    daemon->ctl_result({{"op", "script_history"}, {"path", "long.txt"}, {"errors", {95}}});
    auto refused = ctl_run("invoke", {{"action", "kavo.ui.control.invoke"}, {"payload", "kavo.history.restore"}});
    EXPECT_FALSE(refused.succeeded());
    // The refusal comes back as a failed run, and its output carries the history failure id and
    // the platform's message.
    EXPECT_EQ(json::parse(refused.out, nullptr, false),
              json({{"id", "files.history_failed"}, {"message", "The filesystem has no checked restore mapping for this content owner"}}));
}
