// Nearby Send from the real program against the platform simulator's nearby peer: a folder sent
// and delivered byte for byte, a failed send retried to completion, offers accepted into a
// destination (remembered for the next one, never over an existing item) and declined.
#include "e2e/child_process.hpp"
#include "e2e/window_control.hpp"
#include "kavo_testing/platformd_fixture.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

using namespace files::e2e;
using json = nlohmann::json;

namespace {

// Whether any node in the accessibility tree has exactly this role and name; when `state` is
// given, the node must also list that string in its "states" array. `collect` gathers every match
// in tree order, so only an empty result counts as absent.
bool has_node(const json& tree, const std::string& role, const std::string& name, const char* state = nullptr)
{
    std::vector<json> found;
    collect(tree, [&](const json& n) {
        if (n.value("role", "") != role || n.value("name", "") != name)
            return false;
        // With no state requested, any role and name match is enough; a node without "states"
        // never matches a requested state.
        return !state || (n.contains("states") && std::find(n["states"].begin(), n["states"].end(), state) != n["states"].end());
    }, found);
    return !found.empty();
}

// Reads the whole file as raw bytes, so binary content such as two.bin compares exactly; a file
// that cannot be opened yields an empty string rather than an exception.
std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file below `folder` with its bytes, by relative path.
std::map<std::string, std::string> contents(const std::filesystem::path& folder)
{
    // Keys are paths relative to `folder` and values are file bytes, with "<folder>" for
    // directories so that empty subfolders count too. For docs/album the map holds "deep",
    // "deep/two.bin" and "one.txt". The iterator throws if `folder` does not exist.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        out[std::filesystem::relative(e.path(), folder).string()] = e.is_regular_file() ? read_all(e.path()) : "<folder>";
    return out;
}

// A controlled window whose automation socket lives in the test's temporary tree as window.sock.
class Window : public ControlledWindow {
public:
    explicit Window(kavo_testing::TempTree& tree) : ControlledWindow(tree.path("window.sock")) {}
    // The first published action for which `match` holds, once one is published.
    json await_action(const std::function<bool(const json& resource, const json& action)>& match) const
    {
        // Polls the published resources every 100 ms for up to 30 s; after that it gives a null
        // value, which every caller checks before invoking.
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Resources are fetched again on every round, so actions published after an earlier
            // round are seen.
            for (const auto& r : ctl("resources"))
                for (const auto& a : r.value("actions", json::array()))
                    if (match(r, a))
                        return a;
            std::this_thread::sleep_for(100ms);
        }
        return json();
    }
    json invoke(const json& action, json args = json::object()) const
    {
        // Forwards the action, class and payload of a published action exactly as published,
        // adding the caller's extra arguments, such as the remember flag used when accepting an
        // offer.
        return ctl("invoke", {{"action", action["action"]}, {"class", action["class"]}, {"payload", action["payload"]}, {"args", args}});
    }
};

}

TEST(NearbyEndToEnd, SendRetryAcceptAndDeclineThroughTheNearbyPeer)
{
    // The simulator starts with one folder record, Shared, which later becomes the single
    // destination offered for received items.
    auto daemon = kavo_testing::PlatformDaemon::start({{"records", {{{"path", "Shared"}, {"folder", true}}}}});
    ASSERT_TRUE(daemon) << daemon.error();
    kavo_testing::TempTree tree;
    tree.folder("home");
    tree.folder("inbox");
    tree.file("docs/album/one.txt", "first photo notes\n");
    tree.file("docs/album/deep/two.bin", std::string("\0\1\2\3\xff binary", 12));
    auto gift = tree.file("offered/gift.txt", "a present\n");
    // Asks the simulator to generate one person with one device; that output becomes the trusted
    // identities file, so the window has exactly one device to send to.
    auto people = run_to_end({kavo_testing::platformd_program().string(), "identities", "--people", "1", "--devices", "1"}, {});
    ASSERT_TRUE(people.succeeded()) << people.out;
    auto directory = tree.file("people.json", people.out);
    Window window(tree);
    // The window gets the simulator's mount as its workspace and trusts the generated identities;
    // the automation socket is added so that this test can drive it.
    EnvChanges env = workspace_window_env(tree.path(), (*daemon)->mount(), directory);
    env.emplace_back("KAVO_UI_AUTOMATION_SOCKET", window.socket().string());
    // The program opens on docs, so album is among the published resources.
    auto app = Child::start({program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY), tree.path("docs").string()}, env, tree.path("app.log"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(window.wait_ready());
    auto shared = (*daemon)->mount() / "Shared";
    // Attaches the simulator's nearby peer to this window. Items sent to the peer land in inbox,
    // and offers from the peer may be saved into the single Shared destination.
    auto attached = (*daemon)->ctl({{"op", "nearby"},
                                    {"attach", window.socket().string()},
                                    {"identities", directory.string()},
                                    {"inbox", tree.path("inbox").string()},
                                    {"destinations", {{{"name", "Shared"}, {"path", shared.string()}}}}});
    ASSERT_TRUE(attached && (*attached)["ok"] == true) << (attached ? attached->dump() : attached.error());

    // A folder sent to the one device arrives byte for byte; the invoke is answered once the
    // transfer has ended.
    auto send = window.await_action([](const json& r, const json& a) { return r["label"] == "album" && a["action"] == "files.nearby-send"; });
    ASSERT_FALSE(send.is_null());
    // A successful send replies without an "id"; the failed send below replies with one. The
    // invoke returns only after the transfer has ended, so the status and files can be checked at
    // once.
    EXPECT_FALSE(window.invoke(send).contains("id"));
    EXPECT_TRUE(status_of(window.ctl("a11y")).starts_with("Nearby Send completed: album")) << status_of(window.ctl("a11y"));
    // Compares the whole tree, folders and bytes alike, including the nested binary file.
    EXPECT_EQ(contents(tree.path("inbox/album")), contents(tree.path("docs/album")));

    // A send that fails offers its retry, which completes under the next free name.
    ASSERT_TRUE((*daemon)->ctl({{"op", "nearby"}, {"fail_next", true}}));
    // The same send action is reused, because its published form stays valid across transfers.
    EXPECT_EQ(window.invoke(send), json({{"id", "files.nearby_send_failed"}, {"message", "Nearby Send failed: album · retry available"}}));
    EXPECT_EQ(window.await_status("Nearby Send failed: album · retry available"), "Nearby Send failed: album · retry available");
    EXPECT_TRUE(has_node(window.ctl("a11y"), "dialog", "Nearby Send failed"));
    // Closed with Escape, the failure is not lost: its transfer's resource brings the sheet back.
    window.ctl("input", {{"events", {{{"type", "key"}, {"key", "Escape"}}}}});
    EXPECT_FALSE(has_node(window.ctl("a11y"), "dialog", "Nearby Send failed"));
    // The failed transfer is published as a resource of its own type, and its "show" action
    // reopens the failure sheet.
    auto show = window.await_action([](const json& r, const json& a) { return r["type"] == "files.nearby-transfer" && a["operation"] == "show"; });
    ASSERT_FALSE(show.is_null());
    window.invoke(show);
    EXPECT_TRUE(has_node(window.ctl("a11y"), "dialog", "Nearby Send failed"));
    auto retry = window.await_action([](const json& r, const json& a) { return r["type"] == "files.nearby-transfer" && a["operation"] == "retry"; });
    ASSERT_FALSE(retry.is_null());
    window.invoke(retry);
    EXPECT_EQ(window.await_status("Nearby Send completed: album"), "Nearby Send completed: album");
    // The first album is already in the inbox, so the retried copy arrives under the next free
    // name, "album 2", never over the existing item.
    EXPECT_EQ(contents(tree.path("inbox/album 2")), contents(tree.path("docs/album")));

    // An offer accepted into the destination, remembered for the session.
    ASSERT_TRUE((*daemon)->ctl({{"op", "nearby"}, {"offer", {{"sender", "Phone"}, {"source", gift.string()}}}}));
    auto accept = window.await_action([](const json& r, const json& a) {
        return r["type"] == "files.nearby-transfer" && a["operation"].get<std::string>().starts_with("accept-");
    });
    ASSERT_FALSE(accept.is_null());
    EXPECT_TRUE(has_node(window.ctl("a11y"), "dialog", "Nearby Send from Phone"));
    // Passing remember as 1 keeps this destination chosen for later offers in the session.
    window.invoke(accept, {{"remember", 1}});
    EXPECT_EQ(window.await_status("Nearby Send accepted"), "Nearby Send accepted");
    // The accepted status may come before the file is written, so the test polls for up to 20 s
    // for the file itself before reading it.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(shared / "gift.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read_all(shared / "gift.txt"), "a present\n");

    // The next offer's sheet has the remembered destination chosen; Enter saves there, beside the
    // first gift.
    ASSERT_TRUE((*daemon)->ctl({{"op", "nearby"}, {"offer", {{"sender", "Phone"}, {"source", gift.string()}}}}));
    // The sheet for the second offer should preselect the remembered destination; the test waits
    // until that list item carries the "selected" state.
    const std::string remembered = "Save to Shared and remember for this session";
    deadline = std::chrono::steady_clock::now() + 20s;
    while (!has_node(window.ctl("a11y"), "list-item", remembered, "selected") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(has_node(window.ctl("a11y"), "list-item", remembered, "selected")) << window.ctl("a11y").dump();
    EXPECT_TRUE(has_node(window.ctl("a11y"), "button", "Accept"));
    EXPECT_TRUE(has_node(window.ctl("a11y"), "button", "Decline"));
    // Enter accepts the preselected choice without any action being invoked.
    window.ctl("input", {{"events", {{{"type", "key"}, {"key", "Enter"}}}}});
    deadline = std::chrono::steady_clock::now() + 20s;
    // gift.txt already exists in Shared, so the second copy becomes "gift 2.txt" and the first
    // file stays unchanged.
    while (!std::filesystem::exists(shared / "gift 2.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read_all(shared / "gift 2.txt"), "a present\n");
    EXPECT_EQ(read_all(shared / "gift.txt"), "a present\n");

    // An offer that names a path instead of one item is refused by the window; nothing is saved.
    auto before = contents(shared);
    // An item name of "../x" is not a single path component; the window refuses it and reports the
    // refusal back to the peer.
    ASSERT_TRUE((*daemon)->ctl({{"op", "nearby"}, {"offer", {{"sender", "Phone"}, {"source", gift.string()}, {"item", "../x"}}}}));
    // A bare nearby request returns the peer's state: its recorded refusals and its count of
    // pending offers.
    auto refused = (*daemon)->ctl({{"op", "nearby"}});
    deadline = std::chrono::steady_clock::now() + 20s;
    // The refusal reaches the peer asynchronously, so the state is polled until a refusal appears
    // or 20 s pass.
    while (refused && (*refused)["result"]["refusals"].empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        refused = (*daemon)->ctl({{"op", "nearby"}});
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["result"]["refusals"], json::array({"nearby offer has an item name that is not a single name"}));
    EXPECT_EQ((*refused)["result"]["offers"], 0);
    EXPECT_EQ(contents(shared), before);

    // A declined offer saves nothing.
    ASSERT_TRUE((*daemon)->ctl({{"op", "nearby"}, {"offer", {{"sender", "Tablet"}, {"source", gift.string()}}}}));
    // Sender Tablet this time, and the sheet's decline operation is invoked instead of an accept.
    auto decline = window.await_action([](const json& r, const json& a) { return r["type"] == "files.nearby-transfer" && a["operation"] == "decline"; });
    ASSERT_FALSE(decline.is_null());
    window.invoke(decline);
    EXPECT_EQ(window.await_status("Nearby Send declined"), "Nearby Send declined");
    auto state = (*daemon)->ctl({{"op", "nearby"}});
    deadline = std::chrono::steady_clock::now() + 20s;
    // The peer's pending-offer count drops to 0 once the decline reaches it; polled for the same
    // reason as the refusal.
    while (state && (*state)["result"]["offers"] != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        state = (*daemon)->ctl({{"op", "nearby"}});
    }
    EXPECT_EQ((*state)["result"]["offers"], 0);
    EXPECT_EQ(contents(shared), before);

    // Asks the window to quit, then expects the process to exit within 10 s.
    window.ctl("quit");
    EXPECT_TRUE(app->wait_exit(10s));
}
