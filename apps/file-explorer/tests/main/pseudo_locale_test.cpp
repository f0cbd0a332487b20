// Every scene drawn in the pseudo-locale, read as a screen reader reads it: a text that is not
// marked as the catalog's did not go through the catalog, and one cut with "…" is too long for
// its place once a translation makes it a third longer.
#include "i18n/catalog.hpp"
#include "main/launch_description.hpp"
#include "main/scenes.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include "kavo_ui/catalog.hpp"
#include "kavo_ui/text.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using files::launch::SceneShot;

// The text with every marked part taken out (marks nest: a catalog text may carry another).
std::string unmarked(std::string_view text)
{
    std::string out;
    size_t depth = 0;
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with(kavo_ui::k_pseudo_open)) {
            ++depth;
            i += kavo_ui::k_pseudo_open.size();
        } else if (text.substr(i).starts_with(kavo_ui::k_pseudo_close)) {
            depth -= depth > 0;
            i += kavo_ui::k_pseudo_close.size();
            out += ' ';
        } else {
            if (depth == 0)
                out += text[i];
            ++i;
        }
    }
    return out;
}

// What a scene may show without the catalog: the names of the files, folders, places, people and
// devices it shows (user data), numbers, sizes and dates. The rule: once those names are taken out
// of the unmarked part of a text, no word of four or more letters may be left; numbers, sizes
// ("kB"), dates ("Dec 13, 2026, 11:18 PM") and punctuation have none.
std::optional<std::string> word_without_catalog(std::string text, const std::vector<std::string>& user_data)
{
    for (const auto& name : user_data)
        if (!name.empty())
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
                text.replace(at, name.size(), " ");
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += c;
            continue;
        }
        if (word.size() >= 4)
            return word;
        word.clear();
    }
    return std::nullopt;
}

// The names the shown window holds as data rather than as texts of its own.
std::vector<std::string> user_data_of(files::app::ExplorerWindow& w, const std::filesystem::path& home)
{
    std::vector<std::string> names;
    for (const auto& entry : w.pane().folder().entries())
        names.push_back(entry.name);
    for (const auto* folder : {&w.pane().folder().current_dir(), &home})
        for (const auto& part : *folder)
            names.push_back(part.string());
    for (const auto& place : w.places().favorites().places())
        names.push_back(place.label);
    // The opened remote account, and the people and devices of the history demo.
    for (const char* shown : {"Personal cloud", "Launch brief", "Draft plan", "Current plan", "Studio laptop", "Phone"})
        names.push_back(shown);
    // Longest first, so that a name holding another is taken out whole.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return names;
}

void walk(const kavo_ui::AccessNode& node, const std::function<void(const kavo_ui::AccessNode&)>& visit)
{
    visit(node);
    for (const auto& child : node.children)
        walk(child, visit);
    if (node.items)
        for (size_t i = 0; i < std::min<size_t>(node.items->count(), 200); ++i)
            walk(node.items->item(i), visit);
}

class PseudoLocale : public ::testing::Test {
protected:
    PseudoLocale()
    {
        for (const char* folder : {"Desktop", "Development", "Documents", "Downloads", "Music", "Pictures", "Videos"})
            std::filesystem::create_directories(home.path(folder));
        home.file("notes.md", "# Notes\n");
        home.file("Report.docx", std::string(3000, 'r'));
        files::i18n::use_locale(std::string(kavo_ui::k_pseudo_locale));
        kavo_ui::set_cut_text_observer([this](std::string_view text) { cut.insert(std::string(text)); });
    }
    ~PseudoLocale() override
    {
        kavo_ui::set_cut_text_observer({});
        files::i18n::use_locale(kavo_ui::current_locale());
    }

    kavo_testing::TempTree temp;
    kavo_testing::TempTree home;
    kavo_testing::EnvScope tmpdir{"TMPDIR", temp.path().string()};
    kavo_testing::EnvScope config{"XDG_CONFIG_HOME", temp.path("config").string()};
    kavo_testing::EnvScope roots{"KAVO_WORKSPACE_ROOTS", std::nullopt};
    kavo_testing::EnvScope kavo_home{"KAVO_HOME", home.path().string()};
    std::set<std::string> cut;
};

TEST_F(PseudoLocale, EverySceneShowsOnlyCatalogTextsAndCutsNone)
{
    for (const auto& scene : files::launch::scene_names()) {
        SCOPED_TRACE(scene);
        cut.clear();
        auto args = kavo_ui::launch::parse_args(files::launch::launch_description(), {"--shot", scene});
        ASSERT_TRUE(args);
        auto shot = files::launch::shoot_scene(*args);
        ASSERT_TRUE(shot) << shot.error().message;
        auto user_data = user_data_of(*shot->widget, home.path());

        std::vector<kavo_ui::AccessNode> nodes;
        shot->widget->accessibility(nodes);
        kavo_ui::AccessNode window;
        window.name = shot->widget->window_title();
        window.children = std::move(nodes);
        size_t texts = 0;
        walk(window, [&](const kavo_ui::AccessNode& node) {
            for (const std::string* text : {&node.name, &node.value, &node.description}) {
                if (text->empty())
                    continue;
                ++texts;
                if (auto word = word_without_catalog(unmarked(*text), user_data))
                    ADD_FAILURE() << "not from the catalog: \"" << *word << "\" in \"" << *text << "\"";
            }
        });
        EXPECT_GT(texts, 10u) << "the scene was read";
        for (const auto& text : cut)
            if (text.find(kavo_ui::k_pseudo_open) != std::string::npos)
                ADD_FAILURE() << "cut to fit: \"" << text << "\"";
    }
}

// The rule above, on the texts it has to tell apart.
TEST(PseudoLocaleRule, TellsCatalogTextsFromOthers)
{
    const std::vector<std::string> user_data{"Holiday plan.md", "Personal cloud"};
    struct Case {
        std::string text;
        bool passes;
    };
    const Case cases[] = {
        {kavo_ui::pseudo_text("Open"), true},
        {kavo_ui::pseudo_text("Shared with " + kavo_ui::pseudo_text("Ada")), true},
        {"Holiday plan.md", true},
        {"2.4\u00a0MB", true},
        {"Dec 13, 2026, 11:18 PM", true},
        {"1,234", true},
        {"Personal cloud · " + kavo_ui::pseudo_text("Ready"), true},
        {"Open", false},
        {"Status: " + kavo_ui::pseudo_text("Ready"), false},
        {kavo_ui::pseudo_text("Restored") + " version", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!word_without_catalog(unmarked(c.text), user_data), c.passes) << c.text;
}

}
