// Sharing from the real program against the platform simulator: a grant to a trusted person made
// from the context menu, seen in the Sharing sheet and the entry's spoken description, revoked;
// then a one-time link made by its action, admitted by a second window, and seen used up.
#include "e2e/child_process.hpp"
#include "e2e/window_control.hpp"
#include "kavo_testing/platformd_fixture.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace files::e2e;
using json = nlohmann::json;

namespace {

constexpr const char* k_plan_id = "11111111-1111-4111-8111-111111111111";

// The first node in tree order with exactly this role and name, or a null value when none matches.
json find_node(const json& tree, const std::string& role, const std::string& name)
{
    std::vector<json> found;
    collect(tree, [&](const json& n) { return n.value("role", "") == role && n.value("name", "") == name; }, found);
    return found.empty() ? json() : found.front();
}

// What the open sheet says: its title and its description, which holds every line.
std::string sheet_text(const json& tree)
{
    std::vector<json> dialogs;
    collect(tree, [](const json& n) { return n.value("role", "") == "dialog"; }, dialogs);
    return dialogs.empty() ? "" : dialogs.front().value("name", "") + "\n" + dialogs.front().value("description", "");
}

// One window per name: "first" uses first.sock, "second" uses second.sock, and each carries its
// own copy of the environment.
class Window : public ControlledWindow {
public:
    // The shared environment is copied and this window's socket is appended, so two programs
    // started with the same base environment each answer on their own socket.
    Window(kavo_testing::TempTree& tree, const std::string& name, const EnvChanges& env) : ControlledWindow(tree.path(name + ".sock"))
    {
        m_env = env;
        m_env.push_back({"KAVO_UI_AUTOMATION_SOCKET", socket().string()});
    }

    const EnvChanges& env() const { return m_env; }

    // Clicks the middle of the node's bounds, taken as left, top, right, bottom: bounds of [10,
    // 20, 110, 60] give the point (60, 40). Move, press and release go in a single input request.
    void click(const json& node) const
    {
        auto b = node["bounds"];
        double x = (b[0].get<double>() + b[2].get<double>()) / 2, y = (b[1].get<double>() + b[3].get<double>()) / 2;
        ctl("input", {{"events", {{{"type", "pointer"}, {"action", "move"}, {"x", x}, {"y", y}},
                                  {{"type", "pointer"}, {"action", "down"}, {"x", x}, {"y", y}, {"button", "primary"}},
                                  {{"type", "pointer"}, {"action", "up"}, {"x", x}, {"y", y}, {"button", "primary"}}}}});
    }

    // Opens the context menu of the named entry and chooses an item, through submenus when given.
    void choose(const std::string& entry, const std::vector<std::string>& path) const
    {
        click(find_node(ctl("a11y"), "list-item", entry));
        ctl("input", {{"events", {{{"type", "key"}, {"key", "Menu"}}}}});
        for (const auto& label : path) {
            auto item = find_node(ctl("a11y"), "menu-item", label);
            // A failed assertion here returns from choose only; the test carries on and fails at
            // its next check on the status or sheet.
            ASSERT_FALSE(item.is_null()) << "no menu item " << label << " in " << ctl("a11y").dump();
            click(item);
        }
    }

private:
    EnvChanges m_env;
};

}

TEST(SharingEndToEnd, APersonGrantAndAOneTimeLinkGoThroughTheShareService)
{
    // plan.md sits at the root of the mount, and the window is opened on the mount root.
    auto daemon = kavo_testing::PlatformDaemon::start({{"records", {{{"path", "plan.md"}, {"content", "# Plan\n"}, {"id", k_plan_id}}}}});
    ASSERT_TRUE(daemon) << daemon.error();
    kavo_testing::TempTree tree;
    tree.folder("home");
    // One person with two devices, which is why the sheet lists two devices for the one recipient.
    auto people = run_to_end({kavo_testing::platformd_program().string(), "identities", "--people", "1", "--devices", "2"}, {});
    ASSERT_TRUE(people.succeeded()) << people.out;
    auto directory = tree.file("people.json", people.out);
    EnvChanges env = workspace_window_env(tree.path(), (*daemon)->mount(), directory);
    Window first(tree, "first", env);
    auto app = Child::start({program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY), (*daemon)->mount().string()}, first.env(),
                            tree.path("first.log"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(first.wait_ready());

    first.choose("plan.md", {"Share with Ada Lovelace", "Share with Ada Lovelace: can view, expires after 1 day"});
    // The status names the person and confirms delivery to their devices; the entry's accessible
    // description then counts one recipient.
    EXPECT_EQ(first.await_status("Shared with Ada Lovelace and delivered to their devices"), "Shared with Ada Lovelace and delivered to their devices");
    auto a11y = first.ctl("a11y");
    EXPECT_NE(find_node(a11y, "list-item", "plan.md").value("description", "").find("Shared with 1 recipient"), std::string::npos)
        << find_node(a11y, "list-item", "plan.md").dump();

    // The sheet's description holds a line for each grant; the grant line ends with a date, so
    // only its prefix is matched.
    first.choose("plan.md", {"Sharing & Access…"});
    std::string sheet = sheet_text(first.ctl("a11y"));
    EXPECT_NE(sheet.find("Ada Lovelace · Can view · active · expires "), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Ada Lovelace: Laptop, Phone"), std::string::npos) << sheet;
    // Escape closes the sheet so that the next context menu opens on the list.
    first.ctl("input", {{"events", {{{"type", "key"}, {"key", "Escape"}}}}});

    first.choose("plan.md", {"Revoke Ada Lovelace"});
    EXPECT_EQ(first.await_status("Access revoked"), "Access revoked");

    // The id is taken from the window's published resources, because the share-link invoke takes
    // the window's own id for the entry.
    std::string plan_id;
    for (const auto& resource : first.ctl("resources"))
        if (resource.value("label", "") == "plan.md")
            plan_id = resource.value("id", "");
    ASSERT_FALSE(plan_id.empty());
    // The reply carries the new link, and the window also copies it to the clipboard.
    auto made = first.ctl("invoke", {{"action", "files.share-link"}, {"class", 2}, {"payload", plan_id}});
    ASSERT_TRUE(made.is_object() && made.contains("link")) << made.dump();
    EXPECT_EQ(first.await_status("Share link copied to the clipboard"), "Share link copied to the clipboard");

    // The second window gets the same base environment as the first but answers on its own socket,
    // second.sock.
    Window second(tree, "second", env);
    auto link = tree.file("link", made["link"].get<std::string>() + "\n");
    // Launched the way the platform opens a shared link: the launcher hands the share service over
    // and feeds the link on standard input.
    auto receiver = Child::start({"sh", "-c", "exec \"$0\" launch --runtime \"$1\" -- \"$2\" --open-share-stdin < \"$3\"",
                                  kavo_testing::platformd_program().string(), (*daemon)->runtime().string(),
                                  program_path("FILE_EXPLORER_BIN", FILE_EXPLORER_BUILT_BINARY), link.string()},
                                 second.env(), tree.path("second.log"));
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(second.wait_ready());
    EXPECT_EQ(second.await_status("Received shared file"), "Received shared file");
    // The second window is told to quit but its exit is not awaited; the test only needs the link
    // to have been admitted.
    second.ctl("quit");

    // A refresh makes the first window read the share state again, so the one-time link now shows
    // as used up.
    first.ctl("invoke", {{"action", "files.refresh"}});
    first.choose("plan.md", {"Sharing & Access…"});
    sheet = sheet_text(first.ctl("a11y"));
    EXPECT_NE(sheet.find("Anyone with the link · Can view · used up · "), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("Ada Lovelace · Can view · revoked · "), std::string::npos) << sheet;
    first.ctl("input", {{"events", {{{"type", "key"}, {"key", "Escape"}}}}});

    // What the menu offers is published as well: a link of ten uses made, then revoked, through
    // the entry's actions alone.
    auto action_of = [&](const std::function<bool(const json&)>& match) {
        for (const auto& resource : first.ctl("resources"))
            if (resource.value("label", "") == "plan.md")
                for (const auto& a : resource["actions"])
                    if (match(a))
                        return a;
        return json();
    };
    // Invokes a published action exactly as published, with no extra arguments.
    auto invoke = [&](const json& a) {
        return first.ctl("invoke", {{"action", a["action"]}, {"class", a["class"]}, {"payload", a["payload"]}});
    };
    auto bounded = action_of([](const json& a) { return a["operation"] == "share-link-view-week-uses-10"; });
    ASSERT_FALSE(bounded.is_null());
    EXPECT_EQ(bounded["label"], "Link: can view, expires after 1 week, up to 10 uses");
    auto ten = invoke(bounded);
    ASSERT_TRUE(ten.is_object() && ten.contains("link")) << ten.dump();
    // Each link action mints a new link, so the link of ten uses differs from the one-time link.
    EXPECT_NE(ten["link"], made["link"]);
    // Refreshing publishes the revoke action for the new link before it is looked up.
    first.ctl("invoke", {{"action", "files.refresh"}});
    auto revoke = action_of([](const json& a) { return a["operation"].get<std::string>().starts_with("revoke-"); });
    ASSERT_FALSE(revoke.is_null());
    EXPECT_EQ(revoke["label"], "Revoke shared link");
    // The revoke action is marked destructive; the test expects the flag to be present and true.
    EXPECT_TRUE(revoke.value("destructive", false));
    invoke(revoke);
    EXPECT_EQ(first.await_status("Access revoked"), "Access revoked");
    first.ctl("quit");
    EXPECT_TRUE(app->wait_exit(10s));
}
