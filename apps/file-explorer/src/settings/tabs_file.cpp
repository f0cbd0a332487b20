#include "settings/tabs_file.hpp"

#include "settings/small_file.hpp"

#include "kavo_services/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace files::settings {

namespace {

constexpr size_t k_max_tabs_file = 1024 * 1024;

bool valid_folder(std::string_view path)
{
    return path.starts_with('/') && path.size() <= k_max_saved_path && kavo_services::is_valid_utf8(path)
        && path.find('\0') == std::string_view::npos;
}

std::optional<SavedPane> take_pane(const nlohmann::json& item)
{
    if (!item.is_object())
        return std::nullopt;
    auto folder = item.find("folder");
    if (folder == item.end() || !folder->is_string() || !valid_folder(folder->get_ref<const std::string&>()))
        return std::nullopt;
    SavedPane pane;
    pane.folder = folder->get<std::string>();
    if (auto mode = item.find("view_mode"); mode != item.end() && mode->is_string() && *mode == "grid")
        pane.view_mode = "grid";
    return pane;
}

size_t take_index(const nlohmann::json& object, const char* key, size_t count)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned())
        return 0;
    auto index = it->get<uint64_t>();
    return index < count ? size_t(index) : 0;
}

std::optional<SavedTab> take_tab(const nlohmann::json& item)
{
    auto panes = item.is_object() ? item.find("panes") : item.end();
    if (!item.is_object() || panes == item.end() || !panes->is_array())
        return std::nullopt;
    SavedTab tab;
    for (const auto& pane : *panes)
        if (auto taken = take_pane(pane); taken && tab.panes.size() < k_max_panes_per_tab)
            tab.panes.push_back(std::move(*taken));
    if (tab.panes.empty())
        return std::nullopt;
    tab.active_pane = take_index(item, "active_pane", tab.panes.size());
    return tab;
}

}

SavedTabs parse_saved_tabs(std::string_view text)
{
    SavedTabs saved;
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return saved;
    auto tabs = json.find("tabs");
    if (tabs == json.end() || !tabs->is_array())
        return saved;
    for (const auto& item : *tabs)
        if (auto tab = take_tab(item); tab && saved.tabs.size() < k_max_saved_tabs)
            saved.tabs.push_back(std::move(*tab));
    saved.active_tab = take_index(json, "active_tab", saved.tabs.size());
    return saved;
}

std::string encode_saved_tabs(const SavedTabs& saved)
{
    nlohmann::json tabs = nlohmann::json::array();
    for (const auto& tab : saved.tabs) {
        nlohmann::json panes = nlohmann::json::array();
        // A folder whose path is no UTF-8 cannot be written as JSON text; its pane is left out
        // (a tab left with none is dropped when read).
        for (const auto& pane : tab.panes)
            if (valid_folder(pane.folder))
                panes.push_back({{"folder", pane.folder}, {"view_mode", pane.view_mode == "grid" ? "grid" : "list"}});
        tabs.push_back({{"panes", std::move(panes)}, {"active_pane", tab.active_pane}});
    }
    nlohmann::json out = {{"tabs", std::move(tabs)}, {"active_tab", saved.active_tab}};
    return out.dump(2) + "\n";
}

SavedTabs read_saved_tabs(const std::optional<std::filesystem::path>& config_dir)
{
    if (!config_dir)
        return {};
    auto bytes = read_small_file(*config_dir / "tabs", k_max_tabs_file);
    if (!bytes || !*bytes)
        return {};
    return parse_saved_tabs(**bytes);
}

void write_saved_tabs(const std::optional<std::filesystem::path>& config_dir, const SavedTabs& tabs)
{
    if (!config_dir)
        return;
    (void)write_settings_file(*config_dir / "tabs", encode_saved_tabs(tabs), 0644);
}

}
