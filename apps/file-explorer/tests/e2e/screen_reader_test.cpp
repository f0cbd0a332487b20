// The window as a screen reader meets it: a real X window (a private Xvfb), a private session bus
// with the accessibility bus started on demand, and a client reading the tree over AT-SPI with
// pyatspi while real keys move the focus.
#include "e2e/child_process.hpp"
#include "e2e/x_server.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace files::e2e;
using kavo_testing::TempTree;
using json = nlohmann::json;

namespace {

TEST(ScreenReader, ReadsTheWindowOverAtSpi)
{
    auto x = XServer::start(1280, 800);
    ASSERT_TRUE(x) << x.error();
    TempTree tree;
    tree.folder("home/docs/sub");
    tree.file("home/docs/alpha.txt", "one");
    tree.file("home/docs/beta.txt", "two");
    tree.file("home/docs/gamma.txt", "six");
    tree.folder("home/empty");
    std::string program = program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY);
    auto run = run_to_end({"dbus-run-session", "--", "/usr/bin/python3", ATSPI_SESSION_SCRIPT, program, tree.path("home/docs").string(),
                           tree.path("home/empty").string()},
                          {{"DISPLAY", x.value()->display()},
                           {"WAYLAND_DISPLAY", ""},
                           {"KAVO_UI_AUTOMATION_SOCKET", tree.path("ui.sock").string()},
                           {"KAVO_HOME", tree.path("home").string()},
                           {"XDG_CONFIG_HOME", tree.path("config").string()},
                           {"XDG_DATA_HOME", tree.path("data").string()},
                           {"XDG_STATE_HOME", tree.path("state").string()}},
                          120s);
    ASSERT_TRUE(run.succeeded()) << run.out;
    // The report is one line among the buses' messages.
    size_t at = run.out.rfind("{\"errors\"");
    ASSERT_NE(at, std::string::npos) << run.out;
    json report = json::parse(run.out.substr(at, run.out.find('\n', at) - at), nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    ASSERT_TRUE(report["errors"].empty()) << report.dump(2);

    EXPECT_EQ(report["frame"]["role"], "frame");
    EXPECT_EQ(report["frame"]["name"], "docs — Files");

    // The details view is a table with its column headers; each row's first cell is the file,
    // named by its name alone, described by its state; the further cells are the other columns.
    const json& table = report["table"];
    EXPECT_EQ(table["columns"], json({"Name", "Size", "Type", "Modified"}));
    EXPECT_EQ(table["header"], "Name");
    EXPECT_EQ(table["rows"], 4);
    EXPECT_NE(std::find(table["states"].begin(), table["states"].end(), "multiselectable"), table["states"].end());
    std::vector<std::string> names;
    for (const auto& row : report["rows"]) {
        names.push_back(row["name"]);
        EXPECT_EQ(row["role"], "table cell");
        EXPECT_EQ(row["row"], names.size() - 1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "alpha.txt", "beta.txt", "gamma.txt"}));
    EXPECT_EQ(report["rows"][0]["description"], "Folder");
    EXPECT_EQ(report["rows"][1]["description"], "File, 3\u00a0B");
    EXPECT_EQ(report["rows"][1]["cells"][0], "3\u00a0B");
    EXPECT_EQ(report["rows"][0]["cells"][0], "0 items") << "a folder's size cell counts its items";
    // The sidebar is a list of one selection.
    ASSERT_TRUE(report["places"].is_object()) << report.dump(2);
    EXPECT_EQ(std::find(report["places"]["states"].begin(), report["places"]["states"].end(), "multiselectable"),
              report["places"]["states"].end());

    // Down, Down: the focus events name the rows in turn, and the focused cell is the second.
    ASSERT_GE(report["focus_events"].size(), 2u) << report.dump(2);
    EXPECT_EQ(report["focus_events"][0]["name"], "sub");
    EXPECT_EQ(report["focus_events"][1]["name"], "alpha.txt");
    EXPECT_EQ(report["focus_events"][1]["role"], "table cell");
    EXPECT_EQ(report["focused_cell"]["name"], "alpha.txt");

    // F10 opens the main menu, F1 the shortcuts sheet; both are found with their roles.
    ASSERT_TRUE(report["menu"].is_object()) << report.dump(2);
    EXPECT_EQ(report["menu"]["item_role"], "menu item");
    EXPECT_FALSE(report["menu"]["items"].empty());
    ASSERT_TRUE(report["sheet"].is_object()) << report.dump(2);
    EXPECT_EQ(report["sheet"]["name"], "Keyboard shortcuts");

    // An empty folder's list is still there and says so.
    ASSERT_TRUE(report["empty"].is_object()) << report.dump(2);
    EXPECT_NE(report["empty"]["description"].get<std::string>().find("This folder is empty"), std::string::npos) << report.dump(2);
}

}
