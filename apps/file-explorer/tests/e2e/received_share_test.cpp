// The real program started the way the platform starts it for a shared file: by
// kavo-platformd launch, with the received-file service handed over and the link on standard
// input.
#include "e2e/child_process.hpp"
#include "kavo_testing/platformd_fixture.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace files::e2e;
using json = nlohmann::json;

namespace {

// The same id names the record in the simulator and appears in the share link, which is how the
// link resolves to Docs/plan.md.
constexpr const char* k_plan_id = "11111111-1111-4111-8111-111111111111";

// The first node of the accessibility tree with the role, or null.
json find_role(const json& node, const std::string& role)
{
    if (node.value("role", "") == role)
        return node;
    for (const auto& child : node.value("children", json::array())) {
        if (auto found = find_role(child, role); !found.is_null())
            return found;
    }
    // Null, not a discarded value, so callers test it with is_null().
    return nullptr;
}

}

TEST(ReceivedShare, OpensTheMountedSharedFileFromALinkOnStandardInput)
{
    // One record, Docs/plan.md, carrying the fixed id; Docs therefore holds a single entry.
    auto daemon = kavo_testing::PlatformDaemon::start(
        {{"records", {{{"path", "Docs/plan.md"}, {"content", "# Plan\n"}, {"id", k_plan_id}}}}});
    ASSERT_TRUE(daemon) << daemon.error();
    kavo_testing::TempTree tree;
    tree.folder("home");
    // The link is the share scheme followed by the record id and a newline, given to the program
    // on standard input.
    auto link = tree.file("link", std::string("kavo://share/") + k_plan_id + "\n");
    auto socket = tree.path("ui.sock");
    // A private home and XDG folders, an offscreen platform and an empty session bus address keep
    // the window apart from the user's own session.
    EnvChanges env{{"KAVO_UI_AUTOMATION_SOCKET", socket.string()},
                   {"QT_QPA_PLATFORM", "offscreen"},
                   {"KAVO_HOME", tree.path("home").string()},
                   {"XDG_CONFIG_HOME", tree.path("config").string()},
                   {"XDG_STATE_HOME", tree.path("state").string()},
                   {"XDG_DATA_HOME", tree.path("data").string()},
                   {"DBUS_SESSION_BUS_ADDRESS", ""}};
    // The shell receives the launcher as $0, the runtime as $1, the explorer as $2 and the link
    // file as $3. exec replaces the shell, so the child is the launcher itself, which hands over
    // the service and passes the redirected standard input on to the program.
    auto app = Child::start({"sh", "-c", "exec \"$0\" launch --runtime \"$1\" -- \"$2\" --open-share-stdin < \"$3\"",
                             kavo_testing::platformd_program().string(), (*daemon)->runtime().string(),
                             program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY), link.string()},
                            env, tree.path("app.log"));
    ASSERT_TRUE(app);

    // A failed kavo-ctl run gives null; output that does not parse gives a discarded value.
    auto ctl = [&](const std::string& op) {
        auto result = run_to_end({program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", socket.string(), op}, {});
        return result.succeeded() ? json::parse(result.out, nullptr, false) : json();
    };
    auto deadline = std::chrono::steady_clock::now() + 30s;
    json snapshot;
    // Polls every 50 ms until a snapshot answers, the process has exited, or 30 s pass; an early
    // exit stops the wait at once.
    while ((snapshot = ctl("snapshot")).is_null() && app->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // The log is read after the wait so that a failure message can show everything the window
    // wrote.
    std::ifstream log(tree.path("app.log"));
    std::string log_text((std::istreambuf_iterator<char>(log)), {});
    ASSERT_FALSE(snapshot.is_null()) << "the window never answered; its log:\n" << log_text;

    // The window opens the folder that holds the shared file inside the mount, and not the file's
    // own path.
    EXPECT_EQ(snapshot["directory"], (*daemon)->at("Docs").string());
    EXPECT_EQ(snapshot["entry_count"], 1);
    auto status = find_role(ctl("a11y"), "status");
    ASSERT_FALSE(status.is_null());
    EXPECT_EQ(status["name"], "Received shared file");
    ctl("quit");
    EXPECT_TRUE(app->wait_exit(10s));
}
