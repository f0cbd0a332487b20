/*
 * Tests the command table against the window that uses it. Each row must be reachable back from
 * its kind and its word. The commands the menus offer on a file must match the actions published
 * on that file's resource, and each published command must run through the window's invoke
 * dispatch. Other tests read the properties sheet a Properties command opens: a file's type, size
 * and permission bits, and a folder's contents, counted while sync is called. The last checks that
 * published labels and unavailable reasons come from the i18n catalog, under the pseudo locale and
 * under German.
 */
#include "command/command_table.hpp"
#include "window/explorer_window.hpp"
#include "window/menus.hpp"
#include "window/properties_sheet.hpp"
#include "command/resource_identity.hpp"
#include "i18n/catalog.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <sys/stat.h>

using namespace files;
using app::CommandKind;
using app::CommandScope;
using Json = nlohmann::ordered_json;

namespace {

// Every menu command word of a menu and its submenus.
void collect_words(const app::MenuItems& items, std::set<std::string>& out)
{
    // Separators and items without a command word add nothing, but their submenus are still
    // walked, so a word nested under a heading item is collected too.
    for (const auto& i : items) {
        if (!i.separator && !i.command.empty())
            out.insert(i.command);
        collect_words(i.submenu, out);
    }
}

}

TEST(CommandTable, EveryKindHasOneRowWhoseNamesLeadBackToIt)
{
    std::set<std::string_view> words, operations;
    for (const auto& row : app::command_table()) {
        SCOPED_TRACE(row.word);
        // command_row must hand back the table's own row, so the addresses are compared and not
        // the contents.
        EXPECT_EQ(&app::command_row(row.kind), &row);
        EXPECT_EQ(app::command_by_word(row.word), row.kind) << "a menu item or payload naming it runs it";
        // insert reports false for a word already seen, which flags two rows sharing one word.
        EXPECT_TRUE(words.insert(row.word).second) << "one word names one command";
        // Only rows with an action are published, so only those must have distinct operations.
        if (!row.action.empty()) {
            EXPECT_TRUE(operations.insert(row.operation).second) << "one published operation per command";
        }
        EXPECT_FALSE(app::command_label(row.kind).empty());
        EXPECT_FALSE(app::action_label(row.kind).empty());
        // A row names both an unavailable code and an unavailable text, or neither.
        EXPECT_EQ(row.unavailable_code == nullptr, row.unavailable_text == nullptr);
        // With something selected every command builds the Command the execution runs.
        EXPECT_TRUE(app::command_for(row.kind, {{0}, 0, "/tmp", "New Folder"})) << "no command without a handler";
    }
    // An unknown word gives no kind at all rather than some default command.
    EXPECT_FALSE(app::command_by_word("explode"));
}

// A plain folder, a file and a subfolder: every command the menus offer there is published as
// an action, and invoking each published action runs without the "could not be applied" failure
// of a command Files cannot carry out.
TEST(CommandTable, WhatIsOfferedIsPublishedAndRuns)
{
    kavo_testing::TempTree tree;
    tree.folder("sub");
    tree.file("a.txt", "a");
    auto explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    // Wraps the action name, effect class and payload into an ActionInvocation, with an empty
    // object as its last field.
    auto invoke = [&](const std::string& action, Json payload, int effect) {
        return explorer->invoke(kavo_ui::ActionInvocation{action, effect, std::move(payload), Json::object()});
    };
    // Looks the name up in the current folder listing and gives the identity a payload carries for
    // that entry; an empty string when no entry has that name.
    auto identity_of = [&](const std::string& name) {
        for (const auto& e : explorer->pane().folder().entries())
            if (e.name == name)
                return app::entry_identity(e);
        return std::string();
    };

    // The context menu of one file: its entry commands are exactly the entry actions of its resource.
    const model::DirectoryEntry* file[] = {&explorer->pane().folder().entries()[1]};
    // The listing is indexed directly, so this checks that index 1 holds the file before the menu
    // state is built from it.
    ASSERT_EQ(file[0]->name, "a.txt");
    app::MenuState state;
    state.selection = file;
    std::set<std::string> menu_words;
    collect_words(app::context_menu_items(state), menu_words);
    std::set<std::string> published;
    for (const auto& r : explorer->resources())
        if (r["type"] == "files.entry" && r["label"] == "a.txt")
            for (const auto& a : r["actions"]) {
                // An entry-command action carries the command word as the first payload element.
                // Any other action is looked up by its operation, which must then also be a
                // command word.
                auto kind = a["action"] == "files.entry-command" ? app::command_by_word(a["payload"][0].get<std::string>())
                                                                  : app::command_by_word(a["operation"].get<std::string>());
                ASSERT_TRUE(kind) << a.dump();
                EXPECT_EQ(app::command_row(*kind).operation, a["operation"].get<std::string>());
                EXPECT_EQ(app::command_row(*kind).effect_class, a["class"].get<int>());
                published.insert(std::string(app::command_row(*kind).word));
            }
    // For entry-scoped rows, being offered on the menu and being published on the resource must
    // agree both ways. A row present on one side only fails.
    for (const auto& row : app::command_table())
        if (row.scope == CommandScope::Entries) {
            EXPECT_EQ(menu_words.contains(std::string(row.word)), published.contains(std::string(row.word))) << row.word;
        }
    EXPECT_TRUE(published.contains("send-nearby")) << "one file can be sent to a nearby device";

    for (const auto& word : published) {
        auto kind = *app::command_by_word(word);
        // Trash, and any command published under another action, is not invoked here. close_sheet
        // clears whatever sheet a command opened before the next one runs.
        if (app::command_row(kind).action != "files.entry-command" || kind == CommandKind::Trash)
            continue;
        SCOPED_TRACE(word);
        // The payload is the command word followed by the file's identity, sent with the entry
        // effect class.
        auto result = invoke("files.entry-command", Json::array({word, identity_of("a.txt")}), app::k_entry_class);
        EXPECT_TRUE(result) << result.error();
        explorer->menus().close_sheet();
    }

    // The folder's own commands, published on the folder resource, run through the dispatch.
    Json folder = explorer->resources()[0];
    for (const auto& a : folder["actions"]) {
        // Only available folder-command actions are invoked.
        if (a["action"] != "files.folder-command" || a["available"] == false)
            continue;
        auto kind = app::command_by_word(a["payload"].get<std::string>());
        ASSERT_TRUE(kind) << a.dump();
        if (*kind == CommandKind::OpenTerminal)
            continue;  // would start a program
        SCOPED_TRACE(a["operation"].get<std::string>());
        auto result = invoke("files.folder-command", a["payload"], a["class"].get<int>());
        EXPECT_TRUE(result) << result.error();
        explorer->menus().close_sheet();
        // Each command starts again from the tree root, whatever folder the previous one left the
        // view on.
        explorer->navigator().navigate(tree.path());
    }
}

TEST(CommandTable, PropertiesShowTheFileSystemFacts)
{
    kavo_testing::TempTree tree;
    tree.file("notes.txt", "12345");
    auto explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    // Entry 0 is the only entry in this tree, the file.
    ASSERT_TRUE(explorer->commands().execute(app::cmd::EntryAction{CommandKind::Properties, {0}}));
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Properties: notes.txt");
    // Six detail lines in a fixed order: type, location, size, modified at 3, permissions at 4 and
    // owner at 5.
    ASSERT_EQ(explorer->menus().sheet()->details.size(), 6u);
    EXPECT_EQ(explorer->menus().sheet()->details[0], "Type: text/plain");
    EXPECT_EQ(explorer->menus().sheet()->details[1], "Location: " + tree.path().native());
    // The size is shown in human form with a no-break space before the unit, then as an exact byte
    // count.
    EXPECT_EQ(explorer->menus().sheet()->details[2], "Size: 5\u00A0B (5 bytes)");
    EXPECT_TRUE(explorer->menus().sheet()->details[5].starts_with("Owner: ")) << explorer->menus().sheet()->details[5];

    struct {
        mode_t mode;
        const char* shown;
    } modes[] = {{0640, "rw-r----- (0640)"}, {04755, "rwsr-xr-x (4755)"}, {02740, "rwxr-S--- (2740)"}, {01777, "rwxrwxrwt (1777)"}};
    for (const auto& m : modes) {
        ASSERT_EQ(::chmod(tree.path("notes.txt").c_str(), m.mode), 0);
        // Properties is executed again after each chmod, so the sheet is rebuilt from the new
        // mode.
        ASSERT_TRUE(explorer->commands().execute(app::cmd::EntryAction{CommandKind::Properties, {0}}));
        EXPECT_EQ(explorer->menus().sheet()->details[4], std::string("Permissions: ") + m.shown);
    }

    // An entry whose path does not exist still builds a sheet, and each fact that cannot be read
    // shows Unknown.
    model::DirectoryEntry unread;
    unread.name = "gone";
    unread.path = "/nowhere/gone";
    auto sheet = app::properties_sheet(unread);
    EXPECT_EQ(sheet.details[0], "Type: Unknown");
    EXPECT_EQ(sheet.details[3], "Modified: Unknown");
}

// What scripts and the platform show of the published actions is in the user's language too:
// every label and every reason comes from the catalog.
TEST(CommandTable, PublishedLabelsAndReasonsComeFromTheCatalog)
{
    // Under the pseudo locale every catalog string starts with k_pseudo_open, so a label without
    // it was not taken from the catalog.
    i18n::use_locale(std::string(kavo_ui::k_pseudo_locale));
    for (const auto& row : app::command_table()) {
        SCOPED_TRACE(row.word);
        if (!row.action.empty()) {
            EXPECT_TRUE(app::action_label(row.kind).starts_with(kavo_ui::k_pseudo_open)) << app::action_label(row.kind);
        }
        if (row.unavailable_text) {
            EXPECT_TRUE(app::unavailable_text(row.kind).starts_with(kavo_ui::k_pseudo_open)) << app::unavailable_text(row.kind);
        }
    }
    i18n::use_locale("de-DE");
    EXPECT_EQ(app::action_label(CommandKind::Up), "Übergeordneter Ordner");
    EXPECT_EQ(app::unavailable_text(CommandKind::Paste), "Kopieren oder schneiden Sie zuerst Dateien aus");
    // Switching back to the UI's current locale keeps the German setting from outlasting this
    // test.
    i18n::use_locale(kavo_ui::current_locale());
}

TEST(CommandTable, AFoldersPropertiesCountItsContentsInTheBackground)
{
    kavo_testing::TempTree tree;
    tree.file("box/a.txt", "12345");
    tree.file("box/inner/b.txt", "123");
    // A link to a folder outside the tree must count as one item and must not be followed into.
    std::filesystem::create_symlink("/usr", tree.path("box/link"));
    auto explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    ASSERT_TRUE(explorer->commands().execute(app::cmd::EntryAction{CommandKind::Properties, {0}}));
    ASSERT_TRUE(explorer->menus().sheet());
    std::string line;
    // Polls up to 500 times, 5 ms apart, calling sync so the window can take up the background
    // count. The loop stops once the size line shows a finished Contents line.
    for (int i = 0; i < 500; ++i) {
        explorer->sync(kavo_ui::FrameContext{kavo_ui::Clock::now(), kavo_ui::dark_theme()});
        // For a folder the size line at k_properties_size_line carries the Contents count instead
        // of a size.
        line = explorer->menus().sheet()->details[app::k_properties_size_line];
        if (line.starts_with("Contents: ") && !line.ends_with("counting…"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The 4 items are a.txt, inner, inner/b.txt and link; 8 B is 5 + 3 bytes from the two files.
    EXPECT_EQ(line, "Contents: 4 items, 8\u00A0B") << "two files, a folder and a link not followed";
}
