/*
 * Tests how the explorer window answers automation: resource identity strings, the exact error
 * text of refused actions, the resources it publishes and how they page, and pasting from the
 * system clipboard. The ExplorerActions fixture fills a temporary folder with a subfolder, a plain
 * file and a dot file, then opens a window on it. Its helpers wrap invoke, look up an entry's
 * identity in the current listing, and find one operation among published resources. ResourcesOf
 * adapts a window to the automation host interface so that the generic dispatch can page its
 * resources. The system clipboard is shared by the whole process, so tests that depend on it reset
 * it.
 */
#include "window/explorer_window.hpp"
#include "command/resource_identity.hpp"
#include "kavo_testing/temp_tree.hpp"
#include "kavo_ui/automation.hpp"
#include "kavo_ui/desktop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using files::app::ExplorerWindow;
using kavo_testing::TempTree;
using Json = nlohmann::ordered_json;

namespace {

class ExplorerActions : public ::testing::Test {
protected:
    // The files exist before the window is created, so its first listing already holds them; the
    // dot file stays out of that listing until hidden files are toggled on.
    ExplorerActions()
    {
        tree.folder("sub");
        tree.file("a.txt");
        tree.file(".secret");
        explorer = ExplorerWindow::create(std::nullopt, tree.path());
    }
    // The effect class must match the operation's class or dispatch refuses it: folder navigation
    // such as up uses 2, refresh uses 1. Hence the default of 2, with callers passing 1 for
    // refresh.
    std::expected<Json, std::string> invoke(std::string action, Json payload, std::optional<int> effect = 2, Json args = Json::object())
    {
        return explorer->invoke(kavo_ui::ActionInvocation{std::move(action), effect, std::move(payload), std::move(args)});
    }
    // Returns an empty string when no entry of that name is in the visible listing, so callers
    // assert on it or rely on the entry being listed.
    std::string identity(const std::string& name)
    {
        for (const auto& e : explorer->pane().folder().entries())
            if (e.name == name)
                return files::app::entry_identity(e);
        return {};
    }
    // The returned pointer points into the given resources and is valid only while that Json is
    // alive and unchanged; null means no resource of that type offers the operation.
    const Json* action(const Json& resources, std::string_view type, std::string_view operation)
    {
        for (const auto& r : resources)
            if (r["type"] == type)
                for (const auto& a : r["actions"])
                    if (a["operation"] == operation)
                        return &a;
        return nullptr;
    }
    TempTree tree;
    std::unique_ptr<ExplorerWindow> explorer;
};

// The endpoint's view of a window, for what `resources` asks of it.
class ResourcesOf final : public kavo_ui::automation::HostOps {
public:
    // Keeps a reference, so the window must outlive this object.
    explicit ResourcesOf(ExplorerWindow& window) : m_window(window) { }
    std::string app_id() const override { return "so.kavo.file-explorer"; }
    // Only resources() is used by the tests; every other operation answers with null, zero or an
    // error and does nothing.
    Json snapshot() override { return nullptr; }
    Json accessibility() override { return nullptr; }
    Json resources() override { return m_window.resources(); }
    std::expected<Json, std::string> invoke(const kavo_ui::automation::InvokeRequest&) override { return std::unexpected("none"); }
    uint64_t input(const std::vector<kavo_ui::Event>&) override { return 0; }
    uint64_t frame() override { return 0; }
    uint64_t resize(float, float) override { return 0; }
    std::expected<std::string, std::string> screenshot(const std::filesystem::path&) override { return std::unexpected("none"); }
    Json search(const std::string&, size_t) override { return nullptr; }
    void quit() override { }

private:
    ExplorerWindow& m_window;
};

}

// Identities are derived from the exact path bytes, and the prefix of an entry identity switches
// from files.entry to files.record once the entry has a record id.
TEST(ResourceIdentity, DependsOnThePathBytesOnly)
{
    // SHA-256 of "kavo.files.local-resource.v1\0" (backslash, zero), the u64 BE length and the
    // path, first 16 bytes — computed independently.
    EXPECT_EQ(files::app::local_resource_id("/home/user"), "08847107f9acde16f8d1461fac9e1849");
    EXPECT_EQ(files::app::folder_identity("/home/user"), "files.folder:08847107f9acde16f8d1461fac9e1849");
    // No path normalisation happens: a trailing slash yields a different id.
    EXPECT_NE(files::app::local_resource_id("/home/user/"), files::app::local_resource_id("/home/user"));
    auto uuid = files::app::parse_uuid("11111111-1111-4111-8111-111111111111");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(files::app::uuid_text(*uuid), "11111111-1111-4111-8111-111111111111");
    // One hex digit short in the last group, so parsing fails.
    EXPECT_FALSE(files::app::parse_uuid("11111111-1111-4111-8111-11111111111"));
    // A non-hex character is rejected even though the length is right.
    EXPECT_FALSE(files::app::parse_uuid("1111111g-1111-4111-8111-111111111111"));

    files::model::DirectoryEntry e;
    e.path = "/w/doc.txt";
    EXPECT_EQ(files::app::entry_identity(e), "files.entry:" + files::app::local_resource_id("/w/doc.txt"));
    e.record_id = uuid;
    EXPECT_EQ(files::app::entry_identity(e), "files.record:11111111-1111-4111-8111-111111111111")
        << "an entry that gains a record changes its identity";
}

TEST_F(ExplorerActions, DispatchFailuresAreThePlainTexts)
{
    // The system clipboard is the process's: files an earlier test copied would be pasted here.
    kavo_ui::clipboard_set_files(false, {});
    // The cases are built inside the fixture, so identity("a.txt") resolves against the initial
    // listing. Stale identities such as files.entry:0 never match a listed entry.
    struct Case {
        const char* name;
        std::string action;
        Json payload;
        std::optional<int> effect;
        std::string error;
    } cases[] = {
        {"unknown folder kind", "files.folder-command", "jump", 2, "file command has an invalid operation kind"},
        {"folder kind not a string", "files.folder-command", 3, 2, "file command has an invalid operation kind"},
        {"wrong effect class", "files.folder-command", "up", 1, "file command has an invalid operation kind"},
        {"terminal with the navigation class", "files.folder-command", "terminal", 2, "file command has an invalid operation kind"},
        {"missing class", "files.folder-command", "back", std::nullopt, "file command has an invalid operation kind"},
        {"open of a stale identity", "files.open", "files.entry:0000", 2, "file location is no longer available"},
        {"entry command without a pair", "files.entry-command", Json::array({"copy"}), 2, "missing file resource"},
        {"entry command of a stale entry", "files.entry-command", Json::array({"copy", "files.entry:0"}), 2, "file entry is no longer visible"},
        {"entry command of an unknown kind", "files.entry-command", Json::array({"explode", identity("a.txt")}), 2,
         "file command has an invalid operation kind"},
        {"sharing without a record", "files.entry-command", Json::array({"sharing", identity("a.txt")}), 2,
         "sharing is unavailable for this file"},
        {"an operation not carried out", "files.entry-command", Json::array({"keep-offline", identity("a.txt")}), 2,
         "file operation could not be applied"},
        {"bad record id", "files.reveal-record", "not-a-uuid", 2, "invalid collaborative record id"},
        {"record not indexed", "files.reveal-record", "11111111-1111-4111-8111-111111111111", 2, "collaborative record is not indexed yet"},
        {"paste with an empty clipboard", "files.paste", "paste", 2, "The clipboard is empty"},
        {"remote account without id", "files.remote-account", Json::object(), 2, "missing remote account id"},
        {"remote account without operation", "files.remote-account", Json{{"account", "a"}}, 2, "missing remote account operation"},
        {"gone remote account", "files.remote-account", Json{{"account", "a"}, {"operation", "browse"}}, 2,
         "remote account is no longer available"},
        {"gone nearby device", "files.nearby-send", Json::object(), 2, "nearby device is no longer available"},
        {"gone nearby transfer", "files.nearby-decide", Json::object(), 2, "nearby transfer is no longer available"},
        {"rename without a name", "files.rename", Json::array({identity("a.txt")}), 2, "missing new file name"},
        {"rename of a stale entry", "files.rename", Json::array({"files.entry:0", "b.txt"}), 2, "file entry is no longer visible"},
    };
    // SCOPED_TRACE names the failing row. ASSERT_FALSE ends the test at the first action that
    // unexpectedly succeeds, because error() may not be read on a value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = invoke(c.action, c.payload, c.effect);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

// A command the table publishes under an action no handler takes would be listed in the
// resources and then refused as unknown.
TEST_F(ExplorerActions, EveryActionTheCommandTablePublishesHasAHandler)
{
    // Cleared so that the paste row fails for a known reason instead of pasting files left over
    // from another test.
    kavo_ui::clipboard_set_files(false, {});
    for (const auto& row : files::app::command_table()) {
        // Rows without an action are not published as actions, so they have no handler to check.
        if (row.action.empty())
            continue;
        SCOPED_TRACE(std::string(row.action) + " " + std::string(row.word));
        // The payload 42 has the wrong type for every action. Any refusal other than unknown
        // action passes, and so does success; the check is only that some handler took the action.
        auto result = invoke(std::string(row.action), 42, row.effect_class);
        if (!result) {
            EXPECT_FALSE(result.error().starts_with("unknown file action")) << result.error();
        }
    }
    // A null payload with the default class 2; the error text names the unknown action.
    auto unknown = invoke("files.no-such-action", nullptr);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown file action files.no-such-action");
}

// Folder commands go through the same execution path as the UI: the sort and view mode change,
// opening a folder identity navigates into it, and back returns.
TEST_F(ExplorerActions, FolderCommandsRunThroughTheExecution)
{
    ASSERT_TRUE(invoke("files.folder-command", "sort-size"));
    EXPECT_EQ(explorer->pane().folder().sort_by(), files::model::SortBy::Size);
    ASSERT_TRUE(invoke("files.folder-command", "grid"));
    EXPECT_EQ(explorer->pane().folder().view_mode(), files::model::ViewMode::Grid);
    ASSERT_TRUE(invoke("files.open", identity("sub")));
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path("sub"));
    ASSERT_TRUE(invoke("files.folder-command", "back"));
    EXPECT_EQ(explorer->pane().folder().current_dir(), tree.path());
    // Refresh belongs to class 1 and is invoked with it.
    ASSERT_TRUE(invoke("files.refresh", nullptr, 1));
}

TEST_F(ExplorerActions, AnEntryFilteredOutIsNoLongerVisible)
{
    // The first toggle shows hidden files, so .secret is listed and gets an identity.
    ASSERT_TRUE(invoke("files.folder-command", "hidden"));
    std::string secret = identity(".secret");
    ASSERT_FALSE(secret.empty());
    // The second toggle hides it again; the identity captured above now names an entry that is
    // filtered out, and is refused as not visible.
    ASSERT_TRUE(invoke("files.folder-command", "hidden"));
    auto result = invoke("files.entry-command", Json::array({"copy", secret}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "file entry is no longer visible");
}

TEST_F(ExplorerActions, ResourcesPublishContractsAndEntryActions)
{
    // The first resource is the current folder, identified by folder_identity of its path.
    Json resources = explorer->resources();
    ASSERT_GE(resources.size(), 3u);
    EXPECT_EQ(resources[0]["type"], "files.folder");
    EXPECT_EQ(resources[0]["id"], files::app::folder_identity(tree.path()));
    const Json* paste = action(resources, "files.folder", "paste");
    ASSERT_TRUE(paste);
    // The paste action is published even when it cannot run, with a machine code and a readable
    // reason.
    EXPECT_EQ((*paste)["available"], false);
    EXPECT_EQ((*paste)["reason"]["code"], "clipboard_empty");
    EXPECT_EQ((*paste)["reason"]["text"], "Copy or cut files before pasting");
    EXPECT_EQ((*action(resources, "files.folder", "refresh"))["class"], 1);
    EXPECT_EQ((*action(resources, "files.folder", "open-terminal"))["class"], 1);
    EXPECT_EQ((*action(resources, "files.folder", "up"))["class"], 2);
    // The Trash-only action is left out entirely elsewhere rather than published as unavailable.
    EXPECT_FALSE(action(resources, "files.folder", "empty-trash")) << "only in the Trash";

    auto first_of = [&](std::string_view type) {
        return std::find_if(resources.begin(), resources.end(), [&](const Json& r) { return r["type"] == type; });
    };
    auto place = first_of("files.place");
    ASSERT_NE(place, resources.end());
    EXPECT_EQ((*place)["actions"][0]["action"], "files.open");
    EXPECT_LT(place - resources.begin(), first_of("files.entry") - resources.begin()) << "places come before entries";
    ASSERT_NE(first_of("files.entry"), resources.end());
    const Json& entry = *first_of("files.entry");
    // The folder "sub" is listed before "a.txt", so it is the first entry resource.
    EXPECT_EQ(entry["label"], "sub");
    std::vector<std::string> operations;
    for (const auto& a : entry["actions"])
        operations.push_back(a["operation"]);
    // The order of operations is part of the contract and is compared as a whole.
    EXPECT_EQ(operations, (std::vector<std::string>{"open", "rename", "cut", "copy", "send-nearby", "compress", "properties", "trash"}));

    // Deleting the shown folder on disk, without a reload, makes the next resources() call report
    // why each folder action cannot run; refresh then fails as well.
    std::filesystem::remove_all(tree.path());
    resources = explorer->resources();
    const Json* refresh = action(resources, "files.folder", "refresh");
    EXPECT_EQ((*refresh)["reason"]["code"], "location_missing");
    EXPECT_EQ((*action(resources, "files.folder", "new-folder"))["reason"]["code"], "location_unavailable");
    auto result = invoke("files.refresh", nullptr, 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The current folder no longer exists");
}

// Through the endpoint a page at a time, the window's resources are the whole list in order; a
// page builds only the entries it shows, so that the first page of a big folder stays small.
TEST_F(ExplorerActions, ResourcesComeAPageAtATime)
{
    // 300 files, far more than one page of 7 holds, so the cursor has to be followed through many
    // pages.
    for (int i = 0; i < 300; ++i)
        tree.file("many/f" + std::to_string(i));
    auto window = ExplorerWindow::create(std::nullopt, tree.path("many"));
    ResourcesOf ops(*window);
    Json whole = window->resources();
    Json paged = Json::array();
    Json cursor = nullptr;
    // The page cap stops the loop if a cursor never ends; paging is expected to finish well before
    // it.
    for (int page = 0; page < 1000; ++page) {
        Json reply = kavo_ui::automation::dispatch({{"op", "resources"}, {"limit", 7}, {"cursor", cursor}}, ops);
        ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
        for (auto& resource : reply["result"]["resources"])
            paged.push_back(std::move(resource));
        cursor = reply["result"]["next_cursor"];
        if (cursor.is_null())
            break;
    }
    EXPECT_TRUE(cursor.is_null()) << "paging ends";
    EXPECT_EQ(paged, whole);

    // first_page stays alive across the next resources() call. No cursor and a limit of 10 is
    // expected to keep that build to the requested entries plus one.
    kavo_ui::automation::RequestedResources first_page({std::nullopt, 10});
    Json built = window->resources();
    size_t entries = std::count_if(built.begin(), built.end(), [](const Json& r) { return r["type"] == "files.entry"; });
    EXPECT_LE(entries, 11u) << "the page and one more to tell that more follow, of 300";
}

TEST_F(ExplorerActions, FilesCopiedInAnotherApplicationCanBePastedFromEveryPath)
{
    kavo_testing::TempTree elsewhere;
    elsewhere.file("report.pdf", "pdf");
    // The window is shown (its first frame starts the window system connection), then another
    // application puts files on the system clipboard.
    explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    ASSERT_TRUE(kavo_ui::clipboard_set_files(false, {elsewhere.path("report.pdf")}));
    Json resources = explorer->resources();
    const Json* paste = action(resources, "files.folder", "paste");
    ASSERT_TRUE(paste);
    EXPECT_EQ((*paste)["available"], true);
    // The context menu is opened at a point in the window, and its items are expected to include
    // Paste once files are on the clipboard.
    explorer->menus().open_context_menu({10, 10});
    const auto& items = explorer->menus().menu().items();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& i) { return i.label == "Paste"; }));
    ASSERT_TRUE(invoke("files.paste", nullptr, 2));
    // The paste runs as a window job, so the file exists only after waiting for it.
    explorer->window_jobs().wait();
    EXPECT_TRUE(std::filesystem::exists(tree.path("report.pdf")));
    // Reset so that later tests in this process do not see report.pdf on the clipboard.
    kavo_ui::clipboard_set_files(false, {});
}
