// The desktop's file manager requests on a private session bus, sent with gdbus the way a browser's
// "Show in folder" or a second start of the program sends them.
#include "e2e/child_process.hpp"
#include "kavo_services/file_uris.hpp"
#include "kavo_testing/child_process.hpp"
#include "kavo_testing/secret_service.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace files::e2e;
using kavo_testing::TempTree;
using json = nlohmann::ordered_json;

namespace {

// Drives a running file explorer window through the freedesktop FileManager1 D-Bus interface, the
// way other programs ask a file manager to show things, and checks the result through the window's
// UI automation socket. SetUp starts a private session bus with no keyring and builds a temporary
// home tree. It then launches the window with Qt's offscreen platform and waits until the window
// answers a ping. Requests go out as gdbus command lines through call(). The window's reaction is
// read back with the control program's snapshot and a11y queries, which seen() condenses into
// folder, selection and open dialog title. The bus and window live in m_bus and m_app for the
// whole test.
class FileManagerBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // start returns a value that either holds the bus or carries an error(); the assertion
        // below prints that error and ends SetUp, so gtest skips the test body.
        auto bus = kavo_testing::SecretServiceBus::start(kavo_testing::SecretServiceBus::Keyring::Absent);
        ASSERT_TRUE(bus) << bus.error();
        m_bus = std::move(*bus);
        // The tree has to be filled before the window starts, because start_window points the
        // window's home at it through KAVO_HOME.
        tree.folder("home/docs");
        tree.file("home/other/x.txt", "x");
        tree.file("home/other/y.txt", "y");
        tree.file("home/other/z.txt", "z");
        tree.file("home/docs/a.txt", "a");
        tree.file("home/docs/b.txt", "b");
        tree.file("home/docs/.hidden", "h");
        auto app = start_window();
        ASSERT_TRUE(app);
        m_app.emplace(std::move(*app));
        // A single 20 s budget covers both waits. The socket file can exist before the window
        // answers on it, so a second loop polls ping until it succeeds.
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!std::filesystem::exists(socket()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        while (!ping().succeeded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        // This last ping after the deadline turns a timeout into a failed assertion with a
        // message, so the test does not run against a window that never answered.
        ASSERT_TRUE(ping().succeeded()) << "the window never answered on its endpoint";
    }

    // DBUS_SESSION_BUS_ADDRESS of this process names the private bus; the children inherit it.
    std::optional<Child> start_window(const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv = {program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY)};
        argv.insert(argv.end(), args.begin(), args.end());
        // Each child gets the automation socket, the offscreen Qt platform so no display is
        // needed, and XDG config, state and data folders inside the tree, so no real user settings
        // are read or written. Its output goes to app.log.
        return Child::start(argv,
                            {{"KAVO_UI_AUTOMATION_SOCKET", socket().string()},
                             {"QT_QPA_PLATFORM", "offscreen"},
                             {"KAVO_HOME", tree.path("home").string()},
                             {"XDG_CONFIG_HOME", tree.path("config").string()},
                             {"XDG_STATE_HOME", tree.path("state").string()},
                             {"XDG_DATA_HOME", tree.path("data").string()}},
                            tree.path("app.log"));
    }

    std::filesystem::path socket() const { return tree.path("ui.sock"); }
    Finished ping() { return run_to_end({program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", socket().string(), "ping"}, {}); }

    json ctl(const std::string& op, const json& params = json::object())
    {
        std::vector<std::string> argv = {program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", socket().string(), op};
        // With an empty object nothing is added, so ops like snapshot run with only their name;
        // otherwise the params go as one compact JSON argument.
        if (!params.empty())
            argv.push_back(params.dump());
        auto result = run_to_end(argv, {});
        EXPECT_TRUE(result.succeeded()) << op << ": " << result.out;
        // Parsing with exceptions off gives a discarded value on bad output instead of throwing,
        // so a failed op shows as the expectation above plus mismatches later, and the test is not
        // aborted.
        return json::parse(result.out, nullptr, false);
    }

    // gdbus call METHOD URIS; whether the window accepted it.
    bool call(const std::string& method, const std::vector<std::string>& uris)
    {
        // Builds a GVariant string-array literal for gdbus: two URIs become ['u1', 'u2']. The
        // separator is added only once list holds more than the opening bracket.
        std::string list = "[";
        for (const auto& uri : uris)
            list += (list.size() > 1 ? ", '" : "'") + uri + "'";
        list += "]";
        // The interface takes the URI array and a startup id; '' passes an empty startup id.
        auto result = run_to_end({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                                  "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1." + method, list, "''"},
                                 {});
        // A D-Bus error reply makes gdbus exit with a failure, so false means the window refused
        // the request.
        return result.succeeded();
    }

    std::string uri(const char* relative) const { return kavo_services::file_uri(tree.path(relative)); }

    // What the user sees: the folder, the selection and the open sheet's title.
    json seen()
    {
        auto snapshot = ctl("snapshot");
        // The a11y tree gives the first dialog's name, or null when no sheet is open. Comparing
        // this object as a whole makes each step check the folder, the selection and the sheet
        // together.
        return {{"directory", snapshot["directory"]}, {"selected", snapshot["selected_names"]}, {"sheet", sheet_title(ctl("a11y"))}};
    }

    // Depth-first search: true if this node or any descendant has the role. A node without
    // children is searched over an empty array.
    static bool has_role(const json& node, const std::string& role)
    {
        if (node.value("role", "") == role)
            return true;
        for (const auto& child : node.value("children", json::array()))
            if (has_role(child, role))
                return true;
        return false;
    }

    // Pre-order search, so the first dialog found wins; null tells seen() that no sheet is open.
    static json sheet_title(const json& node)
    {
        if (node.value("role", "") == "dialog")
            return node["name"];
        for (const auto& child : node.value("children", json::array()))
            if (auto title = sheet_title(child); !title.is_null())
                return title;
        return nullptr;
    }

    // Members are destroyed in reverse order, so m_app and then m_bus go before the temporary tree
    // that holds their socket and log files.
    TempTree tree;
    std::unique_ptr<kavo_testing::SecretServiceBus> m_bus;
    std::optional<Child> m_app;
};

}

TEST_F(FileManagerBus, EachMethodShowsWhatItNames)
{
    ASSERT_TRUE(call("ShowItems", {uri("home/docs/b.txt")}));
    EXPECT_EQ(seen(), (json{{"directory", tree.path("home/docs").string()}, {"selected", {"b.txt"}}, {"sheet", nullptr}}));
    // Two separate snapshots are read; the primary index has to equal the only selected index.
    EXPECT_EQ(ctl("snapshot")["primary_index"], ctl("snapshot")["selected_indices"][0]);

    // A hidden item is shown with the others; items of the same folder are selected together.
    ASSERT_TRUE(call("ShowItems", {uri("home/docs/a.txt"), uri("home/docs/.hidden")}));
    // The expected order puts .hidden before a.txt, not the order of the request, since '.' sorts
    // before letters.
    EXPECT_EQ(seen(), (json{{"directory", tree.path("home/docs").string()}, {"selected", {".hidden", "a.txt"}}, {"sheet", nullptr}}));

    // A context menu open on the items shown before goes with them, and so does the name field.
    ctl("input", {{"events", {{{"type", "key"}, {"key", "Menu"}}}}});
    // The menu must be present before ShowFolders, so that its absence afterwards shows the
    // navigation closed it.
    ASSERT_TRUE(has_role(ctl("a11y"), "menu"));
    ASSERT_TRUE(call("ShowFolders", {uri("home/other")}));
    // ShowFolders opens the named folder itself and selects nothing in it.
    EXPECT_EQ(seen(), (json{{"directory", tree.path("home/other").string()}, {"selected", json::array()}, {"sheet", nullptr}}));
    EXPECT_FALSE(has_role(ctl("a11y"), "menu"));

    // A name typed for an item shown before is not given to an item of the new folder.
    ASSERT_TRUE(call("ShowItems", {uri("home/docs/b.txt")}));
    // F2 starts a rename of b.txt and types text without committing it. The next request moves to
    // x.txt, and Enter then commits whatever name field is still open.
    ctl("input", {{"events", {{{"type", "key"}, {"key", "F2"}}, {{"type", "text"}, {"text", "renamed"}}}}});
    ASSERT_TRUE(call("ShowItems", {uri("home/other/x.txt")}));
    ctl("input", {{"events", {{{"type", "key"}, {"key", "Enter"}}}}});
    // All four names still existing shows the typed name reached neither b.txt nor any file in
    // home/other.
    for (const char* kept : {"home/docs/b.txt", "home/other/x.txt", "home/other/y.txt", "home/other/z.txt"})
        EXPECT_TRUE(std::filesystem::exists(tree.path(kept))) << kept;

    // ShowItemProperties opens the parent folder, selects the item and opens a sheet titled with
    // its name.
    ASSERT_TRUE(call("ShowItemProperties", {uri("home/docs/a.txt")}));
    EXPECT_EQ(seen(), (json{{"directory", tree.path("home/docs").string()}, {"selected", {"a.txt"}}, {"sheet", "Properties: a.txt"}}));

    // The last of many items is scrolled into view.
    for (int i = 0; i < 300; ++i)
        tree.file("home/many/f" + std::to_string(1000 + i), "x");
    // 300 files, f1000 to f1299, are created while the window runs. f1299 sorts last, so showing
    // it has to scroll, which shows as an offset_y above zero.
    ASSERT_TRUE(call("ShowItems", {uri("home/many/f1299")}));
    auto snapshot = ctl("snapshot");
    EXPECT_EQ(snapshot["selected_names"], json::array({"f1299"}));
    EXPECT_GT(snapshot["offset_y"].get<double>(), 0.0);
}

TEST_F(FileManagerBus, BadUrisAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(call("ShowItems", {uri("home/docs/b.txt")}));
    // The reference state comes from a good request; every refused call below must leave it
    // exactly as it is.
    json before = seen();
    struct Row {
        const char* method;
        std::string uri;
    };
    // The rows cover a non-file scheme, a file URI with a host, a relative path, a bare absolute
    // path, a missing file and folder, and a file given where a folder is expected.
    const Row rows[] = {
        {"ShowItems", "https://example.org/home/docs/a.txt"},
        {"ShowItems", "file://elsewhere" + tree.path("home/docs/a.txt").string()},
        {"ShowItems", "home/docs/a.txt"},
        {"ShowItems", tree.path("home/docs/a.txt").string()},
        {"ShowItems", uri("home/docs/missing.txt")},
        {"ShowItemProperties", uri("home/missing")},
        {"ShowFolders", uri("home/docs/a.txt")},
        {"ShowFolders", uri("home/gone")},
    };
    for (const auto& row : rows) {
        // With a good URI beside it: one bad URI refuses the whole request.
        EXPECT_FALSE(call(row.method, {uri("home/other"), row.uri})) << row.method << " " << row.uri;
        EXPECT_EQ(seen(), before) << row.method << " " << row.uri;
    }
}

TEST_F(FileManagerBus, ASecondStartHandsItsFolderToTheRunningWindow)
{
    // A second process started with a file path passes it to the running window and exits with
    // status 0. The window then shows the file's folder with the file selected.
    auto second = start_window({tree.path("home/docs/a.txt").string()});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->wait_exit(20s)) << "the second start kept running";
    EXPECT_EQ(second->status(), 0);
    EXPECT_EQ(seen(), (json{{"directory", tree.path("home/docs").string()}, {"selected", {"a.txt"}}, {"sheet", nullptr}}));

    // A folder argument opens that folder itself.
    auto third = start_window({tree.path("home/other").string()});
    ASSERT_TRUE(third && third->wait_exit(20s));
    EXPECT_EQ(third->status(), 0);
    EXPECT_EQ(ctl("snapshot")["directory"], tree.path("home/other").string());
}

TEST_F(FileManagerBus, AQuestionInASheetIsNotSweptAway)
{
    // A file in the trash, and the trash's "Empty Trash" asking before it deletes it for good.
    ASSERT_TRUE(call("ShowItems", {uri("home/docs/a.txt")}));
    // Delete moves the selected a.txt into the trash under the test's XDG data folder; the loop
    // polls for up to 10 s until it arrives.
    ctl("input", {{"events", {{{"type", "key"}, {"key", "Delete"}}}}});
    auto trash = tree.path("data/Trash/files");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(trash / "a.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(call("ShowFolders", {kavo_services::file_uri(trash)}));
    // Runs the folder's empty-trash command directly, with class 2 passed exactly as given; the
    // sheet it opens must have a string title.
    ctl("invoke", {{"action", "files.folder-command"}, {"class", 2}, {"payload", "empty-trash"}});
    json before = seen();
    ASSERT_TRUE(before["sheet"].is_string()) << before;

    // While the question is open, both requests are refused and nothing visible changes. a.txt
    // still being in the trash shows the sheet was not answered by being dismissed.
    EXPECT_FALSE(call("ShowItemProperties", {uri("home/docs/b.txt")}));
    EXPECT_FALSE(call("ShowFolders", {uri("home/other")}));
    EXPECT_EQ(seen(), before);
    EXPECT_TRUE(std::filesystem::exists(trash / "a.txt"));
}

// No window runs: the bus starts the program from its activation file, and the request that
// started it is answered by the new window.
TEST(FileManagerActivation, TheBusStartsTheWindowForARequest)
{
    TempTree tree;
    tree.folder("home/docs");
    tree.file("home/docs/a.txt", "a");
    // The bus listens on a socket inside the tree, and the gdbus calls below reach it with
    // --address instead of --session.
    std::string address = "unix:path=" + tree.path("bus").string();
    // This service file names the program as Exec for org.freedesktop.FileManager1, which lets
    // dbus-daemon start it on the first call to that name.
    tree.file("services/org.freedesktop.FileManager1.service",
              "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY) + "\n");
    // A minimal session bus config: it listens on the address, uses EXTERNAL auth, reads services
    // from the tree's folder, and has a default policy that allows any send and any name
    // ownership.
    tree.file("bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)" + address + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)" + tree.path("services").string() + R"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    auto socket = tree.path("ui.sock");
    // What the bus hands to the programs it starts.
    auto bus = kavo_testing::ChildProcess::start({.args = {"dbus-daemon", "--nofork", "--config-file=" + tree.path("bus.conf").string()},
                                                  .environment = {{"KAVO_UI_AUTOMATION_SOCKET", socket.string()},
                                                                  {"QT_QPA_PLATFORM", "offscreen"},
                                                                  {"KAVO_HOME", tree.path("home").string()},
                                                                  {"XDG_CONFIG_HOME", tree.path("config").string()},
                                                                  {"XDG_STATE_HOME", tree.path("state").string()},
                                                                  {"XDG_DATA_HOME", tree.path("data").string()},
                                                                  {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
                                                  .input = {},
                                                  .output = tree.path("bus.log")});
    ASSERT_TRUE(bus) << bus.error();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The bus's socket file appearing means it is listening; the wait is bounded at 10 s.
    while (!std::filesystem::exists(tree.path("bus")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);

    // The 40 s timeout covers the bus starting the window and the window answering; gdbus returns
    // only after it gets the reply.
    auto shown = run_to_end({"gdbus", "call", "--address", address, "--dest", "org.freedesktop.FileManager1", "--object-path",
                             "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                             "['" + kavo_services::file_uri(tree.path("home/docs/a.txt")) + "']", "''"},
                            {}, 40s);
    // Unlike the fixture's ctl, a failed run gives null here instead of a failed expectation.
    auto ctl = [&](const std::string& op) {
        auto result = run_to_end({program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", socket.string(), op}, {});
        return result.succeeded() ? json::parse(result.out, nullptr, false) : json();
    };
    EXPECT_TRUE(shown.succeeded()) << shown.out;
    auto snapshot = ctl("snapshot");
    EXPECT_EQ(snapshot["directory"], tree.path("home/docs").string());
    EXPECT_EQ(snapshot["selected_names"], json::array({"a.txt"}));
    // The window outlives its bus: it is asked to end, and made to when it does not.
    auto owner = run_to_end({"gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             "org.freedesktop.FileManager1"},
                            {});
    // quit is sent only after the owner's process id has been read, because the bus name goes away
    // when the window ends.
    ctl("quit");
    pid_t pid = 0;
    // gdbus prints the reply as (uint32 N,), and only a positive N parsed from it is waited on.
    // kill with signal 0 only tests that the process exists; if it is still alive after 10 s it
    // gets SIGKILL.
    if (std::sscanf(owner.out.c_str(), "(uint32 %d,)", &pid) == 1 && pid > 0) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        if (::kill(pid, 0) == 0)
            ::kill(pid, SIGKILL);
    }
}
