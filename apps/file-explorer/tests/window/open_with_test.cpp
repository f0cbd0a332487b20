#include "window/explorer_window.hpp"
#include "window/menus.hpp"
#include "kavo_services/mime.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace files;
using kavo_testing::EnvScope;
using kavo_testing::TempTree;
using kavo_ui::Key;
using kavo_ui::KeyEvent;

namespace {

using Item = kavo_ui::ContextMenu::Item;

std::vector<std::string> labels(const std::vector<Item>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.separator ? "—" : i.label);
    return out;
}

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two applications in a private set of XDG folders: an editor that declares the C source type
// itself, and a notes program that declares only text/plain, a parent of every text type. Each
// is a script that writes the arguments it was started with beside itself.
class OpenWith : public ::testing::Test {
protected:
    OpenWith()
    {
        for (auto [name, type] : {std::pair{"editor", c_type}, std::pair{"notes", std::string("text/plain")}}) {
            auto script = tree.file("bin/" + std::string(name), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
            ::chmod(script.c_str(), 0755);
            std::string title = name == std::string("editor") ? "Editor" : "Notes";
            tree.file("data/applications/" + std::string(name) + ".desktop",
                      "[Desktop Entry]\nType=Application\nName=" + title + "\nExec=" + script.string() + " %f\nMimeType=" + type + ";\n");
        }
        tree.folder("config");
        tree.folder("home-data");
        tree.file("work/main.c", "int main() { return 0; }\n");
        explorer = app::ExplorerWindow::create(std::nullopt, tree.path("work"));
        explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
        explorer->pane().folder().selection().select_only(0);
    }
    void key(Key k) { explorer->handle_event(KeyEvent{k, 0, {false, false, false}, false, {}}); }

    // The Open With submenu of the file's context menu, once the applications are loaded and
    // `ready` holds for it; the menu stays open.
    std::vector<Item> open_with_submenu(const std::function<bool(const std::vector<Item>&)>& ready)
    {
        for (int i = 0; i < 500; ++i) {
            if (explorer->menus().menu().is_open())
                key(Key::Escape);
            explorer->menus().open_context_menu({100, 100});
            const auto& items = explorer->menus().menu().items();
            auto sub = std::find_if(items.begin(), items.end(), [](const Item& item) { return item.label == "Open With"; });
            if (sub == items.end())
                return {};
            if (ready(sub->submenu))
                return sub->submenu;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the Open With submenu never became ready";
        return {};
    }
    static bool loaded(const std::vector<Item>& items) { return !items.empty() && items.front().label != "Loading…"; }

    // Chooses an item of the open menu by its labels, level by level, with the keys.
    void choose(const std::vector<std::string>& path)
    {
        const std::vector<Item>* items = &explorer->menus().menu().items();
        for (size_t level = 0; level < path.size(); ++level) {
            auto it = std::find_if(items->begin(), items->end(), [&](const Item& i) { return i.label == path[level]; });
            ASSERT_NE(it, items->end()) << path[level];
            // The top level opens with nothing highlighted, a submenu with its first item.
            size_t downs = (level == 0 ? 1 : 0) + std::count_if(items->begin(), it, [](const Item& i) { return !i.separator && i.enabled; });
            for (size_t d = 0; d < downs; ++d)
                key(Key::Down);
            if (level + 1 < path.size()) {
                key(Key::Right);
                items = &it->submenu;
            } else {
                key(Key::Enter);
            }
        }
    }

    TempTree tree;
    // The MIME globs are read once per process from the data folders of that moment: read them
    // before the folders below hide the system's.
    std::string c_type = kavo_services::mime_type_for_extension("c");
    EnvScope data_home{"XDG_DATA_HOME", tree.path("home-data").string()};
    EnvScope data_dirs{"XDG_DATA_DIRS", tree.path("data").string()};
    EnvScope config_home{"XDG_CONFIG_HOME", tree.path("config").string()};
    EnvScope config_dirs{"XDG_CONFIG_DIRS", tree.path("config-dirs").string()};
    EnvScope desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    std::unique_ptr<app::ExplorerWindow> explorer;
};

}

// The application that declares the file's own type comes first as its default, the one that
// declares only a parent type after it; choosing one starts it on the file, and making the other
// the default writes the user's mimeapps.list and puts it first.
TEST_F(OpenWith, ListsTheDefaultFirstLaunchesAndChangesTheDefault)
{
    ASSERT_TRUE(c_type.starts_with("text/")) << "the system's MIME database knows C sources: " << c_type;
    auto menu = open_with_submenu([](const auto&) { return true; });
    ASSERT_EQ(labels(menu), std::vector<std::string>{"Loading…"}) << "nothing is read on the window's thread";
    EXPECT_FALSE(menu.front().enabled);
    menu = open_with_submenu(loaded);
    ASSERT_EQ(labels(menu), (std::vector<std::string>{"Editor (default)", "Notes", "—", "Other Application…", "Set as default"}));
    EXPECT_EQ(labels(menu.back().submenu), (std::vector<std::string>{"Editor", "Notes"}));
    EXPECT_TRUE(menu.back().submenu[0].checked);
    EXPECT_FALSE(menu.back().submenu[1].checked);

    choose({"Open With", "Notes"});
    EXPECT_FALSE(explorer->menus().menu().is_open());
    auto args = tree.path("bin/notes.args");
    for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read(args), tree.path("work/main.c").string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(tree.path("bin/editor.args")));

    open_with_submenu(loaded);
    choose({"Open With", "Set as default", "Notes"});
    EXPECT_EQ(explorer->status().message(), "Notes now opens " + c_type + " files");
    EXPECT_NE(read(tree.path("config/mimeapps.list")).find(c_type + "=notes.desktop"), std::string::npos);
    menu = open_with_submenu([](const std::vector<Item>& items) { return !items.empty() && items.front().label == "Notes (default)"; });
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Notes (default)", "Editor", "—", "Other Application…", "Set as default"}));

    // Another program changes the user's defaults: the next menu reads them again.
    auto list = tree.path("config/mimeapps.list");
    auto written = std::filesystem::last_write_time(list);
    std::ofstream(list) << "[Default Applications]\n" << c_type << "=editor.desktop\n";
    std::filesystem::last_write_time(list, written + std::chrono::seconds(2));
    menu = open_with_submenu([](const std::vector<Item>& items) { return !items.empty() && items.front().label == "Editor (default)"; });
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Editor (default)", "Notes", "—", "Other Application…", "Set as default"}));
}

// A menu opened before the applications were read shows them once they are, without closing.
TEST_F(OpenWith, AMenuThatOpenedWhileLoadingShowsTheApplicationsWhenTheyArrive)
{
    explorer->menus().open_context_menu({100, 100});
    auto submenu = [&] {
        const auto& items = explorer->menus().menu().items();
        auto it = std::find_if(items.begin(), items.end(), [](const Item& item) { return item.label == "Open With"; });
        return it == items.end() ? std::vector<Item>{} : it->submenu;
    };
    ASSERT_EQ(labels(submenu()), std::vector<std::string>{"Loading…"});
    auto opened_at = explorer->menus().menu().level_rects().front();
    auto now = kavo_ui::Clock::now();
    for (int i = 0; i < 500 && labels(submenu()) == std::vector<std::string>{"Loading…"}; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        explorer->sync(kavo_ui::FrameContext{now, kavo_ui::dark_theme()});
    }
    ASSERT_TRUE(explorer->menus().menu().is_open());
    EXPECT_EQ(labels(submenu()), (std::vector<std::string>{"Editor (default)", "Notes", "—", "Other Application…", "Set as default"}));
    EXPECT_EQ(explorer->menus().menu().level_rects().front(), opened_at);
}

// Other Application lists every application, also one that does not declare the file's type,
// the default chosen first; choosing one and confirming starts it on the file, all by keys.
TEST_F(OpenWith, OtherApplicationListsEveryApplication)
{
    auto script = tree.file("bin/viewer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
    ::chmod(script.c_str(), 0755);
    tree.file("data/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + script.string() + " %f\nMimeType=image/png;\n");
    tree.file("data/applications/hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=/bin/true\n");
    auto menu = open_with_submenu(loaded);
    ASSERT_EQ(labels(menu), (std::vector<std::string>{"Editor (default)", "Notes", "—", "Other Application…", "Set as default"}));
    choose({"Open With", "Other Application…"});
    ASSERT_TRUE(explorer->menus().sheet());
    EXPECT_EQ(explorer->menus().sheet()->title, "Open “main.c” With");
    std::vector<std::string> offered;
    for (const auto& choice : explorer->menus().sheet()->choices)
        offered.push_back(choice.label);
    EXPECT_EQ(offered, (std::vector<std::string>{"Editor", "Notes", "Viewer"})) << "every application a chooser lists, by name";
    EXPECT_EQ(explorer->menus().sheet_choice(), 0u) << "the default";
    key(Key::Down);
    key(Key::Down);
    key(Key::Enter);
    EXPECT_FALSE(explorer->menus().sheet());
    auto args = tree.path("bin/viewer.args");
    for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read(args), tree.path("work/main.c").string() + "\n");
}

// A launch that cannot start is a failure status with the reason; the kept list does not hide it.
TEST_F(OpenWith, ALaunchThatCannotStartIsAFailureWithItsReason)
{
    auto menu = open_with_submenu(loaded);
    ASSERT_FALSE(menu.empty());
    std::filesystem::remove(tree.path("bin/editor"));
    choose({"Open With", menu.front().label});
    ASSERT_TRUE(explorer->status().message());
    EXPECT_TRUE(explorer->status().message()->starts_with("Could not open “main.c”: ")) << *explorer->status().message();
    EXPECT_GT(explorer->status().message()->size(), std::string("Could not open “main.c”: ").size());
}

// Folders, several files, the Trash and archives have no Open With.
TEST(OpenWithMenu, IsOfferedOnlyForOneFile)
{
    TempTree tree;
    tree.file("a.txt");
    tree.file("b.txt");
    tree.folder("sub");
    auto explorer = app::ExplorerWindow::create(std::nullopt, tree.path());
    explorer->layout(kavo_ui::Rect{0, 0, 1000, 700}, kavo_ui::dark_theme());
    auto index = [&](const std::string& name) {
        const auto& entries = explorer->pane().folder().entries();
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
        return size_t(it - entries.begin());
    };
    struct Case {
        std::vector<std::string> selected;
        bool offered;
    } cases[] = {{{"a.txt"}, true}, {{"sub"}, false}, {{"a.txt", "b.txt"}, false}, {{}, false}};
    for (const auto& c : cases) {
        std::vector<size_t> selected;
        for (const auto& name : c.selected)
            selected.push_back(index(name));
        explorer->pane().folder().selection().set_selected(selected);
        explorer->menus().open_context_menu({100, 100});
        auto l = labels(explorer->menus().menu().items());
        EXPECT_EQ(std::find(l.begin(), l.end(), "Open With") != l.end(), c.offered) << ::testing::PrintToString(c.selected);
        explorer->handle_event(KeyEvent{Key::Escape, 0, {false, false, false}, false, {}});
    }

    model::DirectoryEntry file;
    file.name = "a.txt";
    const model::DirectoryEntry* one[] = {&file};
    for (bool trash : {true, false}) {
        app::MenuState state;
        state.selection = one;
        state.open_with = app::MenuItems{};
        state.situation.in_trash = trash;
        state.situation.in_archive = !trash;
        EXPECT_EQ(labels(context_menu_items(state)), labels(context_menu_items([&] {
                      auto plain = state;
                      plain.open_with.reset();
                      return plain;
                  }())));
    }
}

// Open starts the same default that Open With marks, through our own reading of the desktop
// entries and mimeapps.list, also where no desktop opener is installed at all.
TEST_F(OpenWith, OpenStartsTheDefaultOpenWithMarks)
{
    // The applications' scripts need mv; nothing else is on the search path.
    tree.folder("tools");
    std::filesystem::create_symlink("/bin/mv", tree.path("tools/mv"));
    EnvScope no_opener{"PATH", tree.path("tools").string()};
    explorer->handle_event(KeyEvent{Key::Enter, 0, {false, false, false}, false, {}});
    auto args = tree.path("bin/editor.args");
    for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read(args), tree.path("work/main.c").string() + "\n") << explorer->status().message().value_or("");
    EXPECT_FALSE(std::filesystem::exists(tree.path("bin/notes.args")));
}
