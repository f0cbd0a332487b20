/*
 * Drives the explorer window against remote accounts served by the RemoteSuite test server. The
 * tests cover refusing invalid remote actions with their error texts, browsing and changing a
 * WebDAV folder from the sidebar, commands and keyboard, answering an invoke only when its job
 * ends, showing a supplied listing without a server, and describing failures. ExplorerRemoteTest
 * creates the window lazily so accounts a test adds are already stored when it starts, sends
 * actions as kavo_ui::ActionInvocation, and settle syncs frames until the remote accounts report
 * nothing running. A local TempTree is the folder the window opens on and the destination of
 * downloads.
 */
#include "window/explorer_window.hpp"
#include "remote/remote_fixture.hpp"

#include "kavo_ui/desktop.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace files::remote {
namespace {

using app::ExplorerWindow;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class ExplorerRemoteTest : public RemoteSuite {
protected:
    // Calls the base SetUp first, then writes local.txt so the local folder has a known entry that
    // the final listing check can find.
    void SetUp() override
    {
        RemoteSuite::SetUp();
        local.file("local.txt", "here");
    }

    // The explorer, made once the test's accounts are stored.
    ExplorerWindow& explorer()
    {
        // Created on first use rather than in SetUp, so accounts added with add_webdav or
        // add_account earlier in the test are present when the window starts.
        if (!m_explorer)
            m_explorer = ExplorerWindow::create(std::nullopt, local.root());
        return *m_explorer;
    }

    // effect defaults to 2, the value every accepted call here uses; the refusal table shows that
    // 1 or no value is rejected.
    std::expected<Json, std::string> invoke(std::string action, Json payload, Json args = Json::object(), std::optional<int> effect = 2)
    {
        return explorer().invoke(kavo_ui::ActionInvocation{std::move(action), effect, std::move(payload), std::move(args)});
    }

    // Frames until the remote operation and the listing that may follow it are done.
    void settle()
    {
        // The body runs at least once even if nothing is running, and the 60 second deadline turns
        // a hung operation into a test failure instead of a hang.
        auto deadline = std::chrono::steady_clock::now() + 60s;
        do {
            explorer().sync(kavo_ui::FrameContext{kavo_ui::Clock::now(), kavo_ui::dark_theme()});
            // Checked after each sync, so the frame that saw the operation end has already run
            // before the helper returns.
            if (!explorer().controllers().remote.accounts().running())
                return;
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        // FAIL in a void helper returns from this helper only; the calling test continues, but is
        // marked failed.
        FAIL() << "the remote operation did not end";
    }

    std::vector<std::string> shown_names()
    {
        std::vector<std::string> names;
        for (const auto& entry : explorer().pane().folder().entries())
            names.push_back(entry.name);
        return names;
    }

    // The status message, or an empty string when there is none.
    std::string status() { return explorer().status().message().value_or(""); }

    // The published action of a resource of this type whose label is `label`.
    std::optional<Json> action(std::string_view type, std::string_view label, std::string_view operation)
    {
        // Scans every published resource and returns the first action with this operation on a
        // resource of matching type and label, or nullopt when none matches.
        for (const auto& resource : explorer().resources())
            if (resource["type"] == type && resource["label"] == label)
                for (const auto& a : resource["actions"])
                    if (a["operation"] == operation)
                        return a;
        return std::nullopt;
    }

    // Builds a files.remote-dav payload; target, an entry URL, is added only when given, so its
    // absence can be tested.
    Json dav(std::string_view account, std::string_view operation, std::optional<std::string> target = std::nullopt)
    {
        Json payload{{"account", account}, {"operation", operation}};
        if (target)
            payload["target"] = *target;
        return payload;
    }

    // Rooted under the system temp directory.
    TempTree local{std::filesystem::temp_directory_path()};

private:
    std::unique_ptr<ExplorerWindow> m_explorer;
};

TEST_F(ExplorerRemoteTest, RequestsThatCannotRunAreRefusedWithTheirTexts)
{
    // work is an enabled WebDAV account; off is stored with its last argument false and must be
    // refused as disabled.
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
    // Each case goes through invoke with empty args and must fail with exactly its text. None of
    // them may start an operation, or the browse below would be refused as already running.
    for (const auto& c : cases) {
        auto result = invoke(c.action, c.payload, Json::object(), c.effect);
        EXPECT_EQ(result, std::unexpected(c.error)) << c.name;
    }

    // A valid browse starts and sets the running status; a second browse while it runs is refused.
    ASSERT_TRUE(invoke("files.remote-dav", dav("work", "browse")));
    EXPECT_EQ(status(), "Running remote file operation…");
    EXPECT_EQ(invoke("files.remote-dav", dav("work", "browse")), std::unexpected(std::string("a remote operation is already running")));
    // Lets the browse end so the test finishes with nothing running.
    settle();
}

TEST_F(ExplorerRemoteTest, BrowsesChangesAndDownloadsInTheFileView)
{
    // One file and one subfolder with a file, so the listing holds both kinds of entry.
    server().put_file("view/notes.txt", "remote notes");
    server().put_file("view/Inner/deep.txt", "deep");
    add_webdav("view", server().url("/dav/view/"));

    // The account's row in the sidebar opens it.
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    // The sidebar rows are read only after a layout; the row status is still the one before any
    // check.
    const auto& rows = explorer().places().sidebar().remote_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "WebDAV");
    EXPECT_EQ(rows[0].status, "Not checked yet");
    kavo_ui::Point row = explorer().places().sidebar().remote_row_rect(0).center();
    // Down then Up at the row's centre, as one primary click, opens the account.
    explorer().handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Down, row, kavo_ui::PointerButton::Primary, {}, 1});
    explorer().handle_event(kavo_ui::PointerEvent{kavo_ui::PointerAction::Up, row, kavo_ui::PointerButton::Primary, {}, 1});
    settle();
    // After the browse the pane presents the remote listing instead of a local folder; the status
    // is printed if it does not.
    ASSERT_TRUE(explorer().pane().folder().presenting()) << status();
    // Layout again so the sidebar row shows the status after the browse.
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    EXPECT_EQ(explorer().places().sidebar().remote_rows()[0].status, "Ready to mount");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "notes.txt"}));
    // Local entry commands are not published for remote rows; the remote entry actions are.
    EXPECT_FALSE(action("files.entry", "notes.txt", "copy"));
    ASSERT_TRUE(action("files.remote-entry", "notes.txt", "download"));
    // download is published for files only; the folder Inner has no such action.
    EXPECT_FALSE(action("files.remote-entry", "Inner", "download"));

    // Into a folder and up again, with the account and the remote path in the path bar.
    explorer().commands().execute(app::cmd::OpenEntry{0});
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"deep.txt"}));
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    std::vector<std::string> crumbs;
    for (const auto& crumb : explorer().pane().path_bar().trail().crumbs)
        crumbs.push_back(crumb.label);
    // The first crumb is the account's label rather than its URL, followed by the remote folder.
    EXPECT_EQ(crumbs, (std::vector<std::string>{"WebDAV", "Inner"}));
    explorer().navigator().go_up();
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "notes.txt"}));

    // A change lists the folder again.
    ASSERT_TRUE(invoke("files.remote-dav", dav("view", "create-folder"), Json{{"value", "Made"}}));
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "Made", "notes.txt"}));
    // The published rename action carries a ready payload naming account, operation and entry; the
    // new name goes in the args.
    Json rename = *action("files.remote-entry", "notes.txt", "rename");
    ASSERT_TRUE(invoke("files.remote-dav", rename["payload"], Json{{"value", "renamed.txt"}}));
    settle();
    EXPECT_EQ(status(), "Renamed remote file");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "Made", "renamed.txt"}));

    // Downloads go to the local folder shown before, never over a local file.
    Json download = *action("files.remote-entry", "renamed.txt", "download");
    ASSERT_TRUE(invoke("files.remote-dav", download["payload"]));
    settle();
    // The file lands in local.root, the local folder shown before the account opened, under its
    // remote name.
    EXPECT_EQ(status(), "Downloaded to " + (local.root() / "renamed.txt").string());
    EXPECT_EQ(read_file(local.root() / "renamed.txt"), "remote notes");
    // The same download again finds renamed.txt already present locally and must be refused, with
    // the same text a rename onto an existing remote file gives.
    ASSERT_TRUE(invoke("files.remote-dav", download["payload"]));
    settle();
    EXPECT_EQ(status(), "The remote file changed before this operation completed");

    Json remove = *action("files.remote-entry", "Made", "delete");
    // delete is published as destructive.
    EXPECT_TRUE(remove["destructive"]);
    ASSERT_TRUE(invoke("files.remote-dav", remove["payload"]));
    settle();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Inner", "renamed.txt"}));
    // Checks the server's own directory as well, not only the listing.
    EXPECT_EQ(names_in(server().dav_root() / "view"), (std::vector<std::string>{"Inner", "renamed.txt"}));

    // Local commands do not reach remote rows; Back returns to the local folder.
    const app::Command local_only[] = {app::cmd::Paste{},
                                       app::cmd::EntryAction{app::cmd::EntryOp::Copy, {0}},
                                       app::cmd::EntryAction{app::cmd::EntryOp::Cut, {0}},
                                       app::cmd::EntryAction{app::cmd::EntryOp::Properties, {0}},
                                       app::cmd::EntryAction{app::cmd::EntryOp::Compress, {0}},
                                       app::cmd::OpenTerminal{},
                                       app::cmd::AddFavorite{explorer().pane().folder().current_dir()}};
    // Files an earlier test of this process put on the system clipboard would count as well.
    kavo_ui::clipboard_set_files(false, {});
    // The status is cleared before each command so a stale message can't satisfy the check. Each
    // must be accepted by execute yet only report the refusal; index() names the failing command
    // in the message.
    for (const auto& command : local_only) {
        explorer().status().set("");
        ASSERT_TRUE(explorer().commands().execute(command));
        EXPECT_EQ(status(), "Use the remote file actions for items of a remote account") << command.index();
    }
    // Copy and Cut must not have put entries on the clipboard, and no sheet is left open.
    EXPECT_FALSE(explorer().files().clipboard_has_entries());
    EXPECT_FALSE(explorer().menus().sheet());
    // Back leaves the remote listing for the local root, which now also holds the downloaded
    // renamed.txt.
    explorer().navigator().go_back();
    EXPECT_FALSE(explorer().pane().folder().presenting());
    EXPECT_EQ(explorer().pane().folder().current_dir(), local.root());
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"local.txt", "renamed.txt"}));
}

TEST_F(ExplorerRemoteTest, AnInvokeIsAnsweredWhenItsOperationHasEnded)
{
    server().put_file("answers/a.txt", "a");
    server().put_file("answers/b.txt", "b");
    add_webdav("answers", server().url("/dav/answers/"));

    // The invoke's reply waits for the operation; it has not ended while the request runs.
    auto started = [&](Json payload, Json args = Json::object()) -> std::optional<uint64_t> {
        if (!invoke("files.remote-dav", std::move(payload), std::move(args)))
            return std::nullopt;
        return explorer().invoke_job();
    };
    // Settles, then requires both levels of job_end's result to be set; when either is missing it
    // records a failure and returns a default InvokeStatus.
    auto ended = [&](uint64_t job) {
        settle();
        auto end = explorer().job_end(job);
        EXPECT_TRUE(end && *end) << "no ending kept for the invoke";
        return end && *end ? **end : kavo_ui::InvokeStatus{};
    };

    auto browse = started(dav("answers", "browse"));
    ASSERT_TRUE(browse);
    // Right after starting, no ending is recorded for the job.
    EXPECT_FALSE(explorer().job_end(*browse));
    EXPECT_FALSE(ended(*browse).failed);
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"a.txt", "b.txt"}));

    // A change is answered once the folder shows it.
    auto create = started(dav("answers", "create-folder"), Json{{"value", "Made"}});
    ASSERT_TRUE(create);
    auto made = ended(*create);
    EXPECT_EQ(made.text, "Created remote folder");
    EXPECT_FALSE(made.failed);
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Made", "a.txt", "b.txt"}));

    // A failure carries its tag and the class's text.
    Json rename = *action("files.remote-entry", "a.txt", "rename");
    // Renaming a.txt to the existing b.txt must fail and leave b.txt's content unchanged on the
    // server.
    auto clash = started(rename["payload"], Json{{"value", "b.txt"}});
    ASSERT_TRUE(clash);
    auto refused = ended(*clash);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.text, "The remote file changed before this operation completed");
    // The result holds the failure id and repeats the status text as its message.
    EXPECT_EQ(refused.result, (Json{{"id", "files.remote_dav_failed"}, {"message", refused.text}}));
    EXPECT_EQ(read_file(server().dav_root() / "answers" / "b.txt"), "b");
}

TEST_F(ExplorerRemoteTest, TheKeyboardRenamesDeletesDownloadsAndMakesFoldersInTheFileView)
{
    server().put_file("keys/report.txt", "report");
    server().put_file("keys/Old/inner.txt", "inner");
    add_webdav("keys", server().url("/dav/keys/"));
    // Browsed by invoke first, so the keyboard below acts on the listing of Old and report.txt.
    ASSERT_TRUE(invoke("files.remote-dav", dav("keys", "browse")));
    settle();
    ASSERT_EQ(shown_names(), (std::vector<std::string>{"Old", "report.txt"}));
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());

    using kavo_ui::Key;
    // A bare key press with an empty modifier set.
    auto key = [&](Key k) { explorer().handle_event(kavo_ui::KeyEvent{k, 0, {}, false, {}}); };
    auto menu_labels = [&] {
        std::vector<std::string> labels;
        for (const auto& item : explorer().menus().menu().items())
            if (!item.separator)
                labels.push_back(item.label);
        return labels;
    };
    // Chooses an item of the open menu as the keyboard does.
    auto choose = [&](std::string_view label) {
        // Presses Down once for each item up to and including label, then Enter; Rename, the
        // second label, gets two presses.
        auto labels = menu_labels();
        auto at = std::find(labels.begin(), labels.end(), label);
        ASSERT_NE(at, labels.end()) << label;
        for (auto i = labels.begin(); i <= at; ++i)
            key(Key::Down);
        key(Key::Enter);
    };

    // The menu of a file, chosen from the keyboard, downloads it into the local folder.
    key(Key::Down);
    key(Key::Down);
    key(Key::Menu);
    ASSERT_TRUE(explorer().menus().menu().is_open());
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Download to This Folder", "Rename", "Delete Remote File", "New Folder"}));
    choose("Download to This Folder");
    settle();
    EXPECT_EQ(read_file(local.root() / "report.txt"), "report");

    // F2 names it in place, on the server.
    key(Key::F2);
    ASSERT_TRUE(explorer().files().rename_open());
    explorer().files().rename_input().set_text("final.txt");
    // Enter commits the name and closes the field at once; the server rename completes during
    // settle.
    key(Key::Enter);
    EXPECT_FALSE(explorer().files().rename_open());
    settle();
    EXPECT_EQ(status(), "Renamed remote file");
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Old", "final.txt"}));
    EXPECT_EQ(names_in(server().dav_root() / "keys"), (std::vector<std::string>{"Old", "final.txt"}));

    // Delete asks first; Escape keeps the folder, Enter deletes it.
    key(Key::Home);
    key(Key::Delete);
    ASSERT_TRUE(explorer().menus().sheet());
    EXPECT_EQ(explorer().menus().sheet()->title, "Delete “Old” from the server?");
    // Escape dismisses the confirmation without starting any remote operation.
    key(Key::Escape);
    EXPECT_FALSE(explorer().controllers().remote.accounts().running());
    key(Key::Delete);
    key(Key::Enter);
    EXPECT_FALSE(explorer().menus().sheet());
    settle();
    EXPECT_EQ(names_in(server().dav_root() / "keys"), (std::vector<std::string>{"final.txt"}));

    // New Folder makes the first free default name and opens the name field on it.
    server().put_file("keys/New Folder/x.txt", "x");
    key(Key::F5);
    settle();
    key(Key::Menu);
    choose("New Folder");
    settle();
    // New Folder is taken, so the new one is New Folder 2, at index 1, and the name field opens on
    // it.
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"New Folder", "New Folder 2", "final.txt"}));
    ASSERT_TRUE(explorer().files().rename_open());
    EXPECT_EQ(explorer().files().renaming_index(), 1u);
    explorer().files().rename_input().set_text("Named");
    key(Key::Enter);
    settle();
    // After the rename, Named sorts before New Folder.
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Named", "New Folder", "final.txt"}));
}

TEST_F(ExplorerRemoteTest, AStoredAccountOpensOnAGivenListingWithoutItsServer)
{
    // No server answers at this account's URL; the listing is handed to show_listing instead of
    // fetched.
    add_account("seeded", "nextcloud", {{"server_url", "https://cloud.invalid/"}, {"username", "ann"}}, "pw");
    const auto* row = explorer().controllers().remote.accounts().account("seeded");
    ASSERT_NE(row, nullptr);
    // collection_url gives the account's root collection, and each supplied entry's URL is a child
    // of it, with true for the folder.
    auto root = remote::collection_url(row->account);
    ASSERT_TRUE(root);
    ASSERT_TRUE(explorer().controllers().remote.show_listing(*row, {{"Photos", root->child("Photos", true), true, {}, {}, {}},
                                                      {"plan.txt", root->child("plan.txt", false), false, 12, "text/plain", {}}}));
    EXPECT_TRUE(explorer().pane().folder().presenting());
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Photos", "plan.txt"}));
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    EXPECT_EQ(explorer().pane().path_bar().trail().crumbs.at(0).label, "Nextcloud");
    auto download = action("files.remote-entry", "plan.txt", "download");
    ASSERT_TRUE(download);
    // The download target is the entry's URL derived from the root, with the default port written
    // out.
    EXPECT_EQ((*download)["payload"]["target"], "https://cloud.invalid:443/remote.php/dav/files/ann/plan.txt");
}

TEST_F(ExplorerRemoteTest, FailuresShowTheirClassAndTheDetailsSheetHowToRecover)
{
    // The stored password is wrong, so the browse fails with the sign-in class and the pane keeps
    // its local folder.
    add_webdav("locked", server().url("/dav/"), "wrong password");
    ASSERT_TRUE(invoke("files.remote-dav", dav("locked", "browse")));
    settle();
    EXPECT_EQ(status(), "Sign in again in Settings before opening remote files");
    EXPECT_FALSE(explorer().pane().folder().presenting());
    explorer().layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    EXPECT_EQ(explorer().places().sidebar().remote_rows().at(0).status, "Sign-in required");

    // details opens a sheet with the account type and host as summary, then a status line and a
    // recovery line.
    ASSERT_TRUE(invoke("files.remote-account", Json{{"account", "locked"}, {"operation", "details"}}));
    ASSERT_TRUE(explorer().menus().sheet());
    EXPECT_EQ(explorer().menus().sheet()->title, "Remote account details");
    EXPECT_EQ(explorer().menus().sheet()->summary, "WebDAV · 127.0.0.1");
    EXPECT_EQ(explorer().menus().sheet()->details,
              (std::vector<std::string>{"Status: Sign in again in Settings before opening files",
                                        "Open Settings → External Accounts and choose Sign in again. Credentials stay in the "
                                        "system vault and are never shown to Files."}));
    // The account resource still publishes browse, routed to files.remote-dav.
    auto browse = action("files.remote-account", "WebDAV", "browse");
    ASSERT_TRUE(browse);
    EXPECT_EQ((*browse)["action"], "files.remote-dav");

    // Asked how to sign in again, the sheet tells it also before any status says so; the plain
    // details of such an account leave it out.
    add_webdav("fresh", server().url("/dav/"), "password");
    const std::string help = "Open Settings → External Accounts and choose Sign in again. Credentials stay in the system vault and are "
                             "never shown to Files.";
    // Both operations must start with the not-checked status; only reauthenticate adds the help
    // line.
    for (const char* operation : {"reauthenticate", "details"}) {
        SCOPED_TRACE(operation);
        ASSERT_TRUE(invoke("files.remote-account", Json{{"account", "fresh"}, {"operation", operation}}));
        ASSERT_TRUE(explorer().menus().sheet());
        const auto& details = explorer().menus().sheet()->details;
        EXPECT_EQ(details.front(), "Status: The account has not been checked yet");
        EXPECT_EQ(std::find(details.begin(), details.end(), help) != details.end(), operation == std::string("reauthenticate"));
        // Closed each round so the next round's sheet check sees a newly opened sheet.
        explorer().menus().close_sheet();
    }
}

}
}
