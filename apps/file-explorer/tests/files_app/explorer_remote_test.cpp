#include "files_app/file_explorer_widget.hpp"
#include "remote/remote_fixture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace files::remote {
namespace {

using app::FileExplorerWidget;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class ExplorerRemoteTest : public RemoteSuite {
protected:
    void SetUp() override
    {
        RemoteSuite::SetUp();
        local.file("local.txt", "here");
    }

    // The explorer, made once the test's accounts are stored.
    FileExplorerWidget& explorer()
    {
        if (!m_explorer)
            m_explorer = FileExplorerWidget::create(std::nullopt, local.root());
        return *m_explorer;
    }

    std::expected<Json, std::string> invoke(std::string action, Json payload, Json args = Json::object(), std::optional<int> effect = 2)
    {
        return explorer().invoke(kavo_ui::ActionInvocation{std::move(action), effect, std::move(payload), std::move(args)});
    }

    // Frames until the remote operation and the listing that may follow it are done.
    void settle()
    {
        auto deadline = std::chrono::steady_clock::now() + 60s;
        do {
            explorer().sync(kavo_ui::FrameContext{kavo_ui::Clock::now(), kavo_ui::dark_theme()});
            if (!explorer().remote_accounts().running())
                return;
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        FAIL() << "the remote operation did not end";
    }

    std::vector<std::string> shown_names()
    {
        std::vector<std::string> names;
        for (const auto& entry : explorer().entries())
            names.push_back(entry.name);
        return names;
    }

    std::string status() { return explorer().status_message().value_or(""); }

    // The published action of a resource of this type whose label is `label`.
    std::optional<Json> action(std::string_view type, std::string_view label, std::string_view operation)
    {
        for (const auto& resource : explorer().resources())
            if (resource["type"] == type && resource["label"] == label)
                for (const auto& a : resource["actions"])
                    if (a["operation"] == operation)
                        return a;
        return std::nullopt;
    }

    Json dav(std::string_view account, std::string_view operation, std::optional<std::string> target = std::nullopt)
    {
        Json payload{{"account", account}, {"operation", operation}};
        if (target)
            payload["target"] = *target;
        return payload;
    }

    TempTree local{std::filesystem::temp_directory_path()};

private:
    std::unique_ptr<FileExplorerWidget> m_explorer;
};

TEST_F(ExplorerRemoteTest, RequestsThatCannotRunAreRefusedWithTheirTexts)
{
    add_webdav("work", server().url("/dav/"));
    add_account("off", "webdav", {{"server_url", server().url("/dav/")}}, "pw", false);
    struct Case {
        const char* name;
        std::string action;
        Json payload;
        std::optional<int> effect;
        std::string error;
    } cases[] = {
        {"no account", "files.remote-dav", Json{{"operation", "browse"}}, 2, "missing remote account id"},
        {"no operation", "files.remote-dav", Json{{"account", "work"}}, 2, "missing remote DAV operation"},
        {"no account operation", "files.remote-account", Json{{"account", "work"}}, 2, "missing remote account operation"},
        {"gone account", "files.remote-dav", dav("gone", "browse"), 2, "remote account is no longer available"},
        {"disabled account", "files.remote-dav", dav("off", "browse"), 2, "remote account is disabled"},
        {"unknown operation", "files.remote-dav", dav("work", "copy"), 2, "invalid remote file operation"},
        {"not an effect", "files.remote-dav", dav("work", "browse"), 1, "remote file operations must be effect actions"},
        {"no class", "files.remote-dav", dav("work", "browse"), std::nullopt, "remote file operations must be effect actions"},
        {"entry never listed", "files.remote-dav", dav("work", "delete", server().url("/dav/x.txt")), 2,
         "remote file is no longer available"},
        {"entry without target", "files.remote-dav", dav("work", "download"), 2, "remote file is no longer available"},
    };
    for (const auto& c : cases) {
        auto result = invoke(c.action, c.payload, Json::object(), c.effect);
        EXPECT_EQ(result, std::unexpected(c.error)) << c.name;
    }

    ASSERT_TRUE(invoke("files.remote-dav", dav("work", "browse")));
    EXPECT_EQ(status(), "Running remote file operation…");
    EXPECT_EQ(invoke("files.remote-dav", dav("work", "browse")), std::unexpected(std::string("a remote operation is already running")));
    settle();
}

TEST_F(ExplorerRemoteTest, BrowsesChangesAndDownloadsInTheFileView)
{
    server().put_file("view/notes.txt", "remote notes");
    server().put_file("view/Inner/deep.txt", "deep");
    add_webdav("view", server().url("/dav/view/"));

    // The account's row in the sidebar opens it.
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    const auto& rows = explorer().sidebar().remote_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "WebDAV");
    EXPECT_EQ(rows[0].status, "Not checked yet");
    kavo_ui::Point row = explorer().sidebar().remote_row_rect(0).center();
    explorer().handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, row, kavo_ui::PointerButton::Primary, {}, 1});
    explorer().handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Up, row, kavo_ui::PointerButton::Primary, {}, 1});
    settle();
    ASSERT_TRUE(explorer().browsing_remote()) << status();
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    EXPECT_EQ(explorer().sidebar().remote_rows()[0].status, "Ready to mount");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "notes.txt"}));
    // Local entry commands are not published for remote rows; the remote entry actions are.
    EXPECT_FALSE(action("files.entry", "notes.txt", "copy"));
    ASSERT_TRUE(action("files.remote-entry", "notes.txt", "download"));
    EXPECT_FALSE(action("files.remote-entry", "Inner", "download"));

    // Into a folder and up again, with the account and the remote path in the path bar.
    explorer().execute(app::cmd::OpenEntry{0});
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"deep.txt"}));
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    std::vector<std::string> crumbs;
    for (const auto& crumb : explorer().path_bar().trail().crumbs)
        crumbs.push_back(crumb.label);
    EXPECT_EQ(crumbs, (std::vector<std::string>{"WebDAV", "Inner"}));
    explorer().go_up();
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "notes.txt"}));

    // A change lists the folder again.
    ASSERT_TRUE(invoke("files.remote-dav", dav("view", "create-folder"), Json{{"value", "Made"}}));
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "Made", "notes.txt"}));
    Json rename = *action("files.remote-entry", "notes.txt", "rename");
    ASSERT_TRUE(invoke("files.remote-dav", rename["payload"], Json{{"value", "renamed.txt"}}));
    settle();
    EXPECT_EQ(status(), "Renamed remote file");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "Made", "renamed.txt"}));

    // Downloads go to the local folder shown before, never over a local file.
    Json download = *action("files.remote-entry", "renamed.txt", "download");
    ASSERT_TRUE(invoke("files.remote-dav", download["payload"]));
    settle();
    EXPECT_EQ(status(), "Downloaded to " + (local.root() / "renamed.txt").string());
    EXPECT_EQ(read_file(local.root() / "renamed.txt"), "remote notes");
    ASSERT_TRUE(invoke("files.remote-dav", download["payload"]));
    settle();
    EXPECT_EQ(status(), "The remote file changed before this operation completed");

    Json remove = *action("files.remote-entry", "Made", "delete");
    EXPECT_TRUE(remove["destructive"]);
    ASSERT_TRUE(invoke("files.remote-dav", remove["payload"]));
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "renamed.txt"}));
    EXPECT_EQ(names_in(server().dav_root() / "view"), (std::vector<std::string>{"Inner", "renamed.txt"}));

    // Local commands do not reach remote rows; Back returns to the local folder.
    ASSERT_TRUE(invoke("files.new-folder", "New Folder"));
    EXPECT_EQ(status(), "Use the remote file actions for items of a remote account");
    explorer().go_back();
    EXPECT_FALSE(explorer().browsing_remote());
    EXPECT_EQ(explorer().current_dir(), local.root());
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"local.txt", "renamed.txt"}));
}

TEST_F(ExplorerRemoteTest, FailuresShowTheirClassAndTheDetailsSheetHowToRecover)
{
    add_webdav("locked", server().url("/dav/"), "wrong password");
    ASSERT_TRUE(invoke("files.remote-dav", dav("locked", "browse")));
    settle();
    EXPECT_EQ(status(), "Sign in again in Settings before opening remote files");
    EXPECT_FALSE(explorer().browsing_remote());
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    EXPECT_EQ(explorer().sidebar().remote_rows().at(0).status, "Sign-in required");

    ASSERT_TRUE(invoke("files.remote-account", Json{{"account", "locked"}, {"operation", "details"}}));
    ASSERT_TRUE(explorer().sheet());
    EXPECT_EQ(explorer().sheet()->title, "Remote account details");
    EXPECT_EQ(explorer().sheet()->summary, "WebDAV · 127.0.0.1");
    EXPECT_EQ(explorer().sheet()->details,
              (std::vector<std::string>{"Status: Sign in again in Settings before opening files",
                                        "Open Settings → External Accounts and choose Sign in again. Credentials stay in the "
                                        "system vault and are never shown to Files."}));
    auto browse = action("files.remote-account", "WebDAV", "browse");
    ASSERT_TRUE(browse);
    EXPECT_EQ((*browse)["action"], "files.remote-dav");
}

}
}
