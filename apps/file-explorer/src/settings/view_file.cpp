#include "settings/view_file.hpp"

#include "settings/small_file.hpp"

#include "kavo_services/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <span>

namespace files::settings {

namespace {

// A handful of short words and the folder choices; anything larger is not a view file.
constexpr size_t k_max_view_file = 256 * 1024;

constexpr std::string_view k_view_modes[] = {"list", "grid"};
constexpr std::string_view k_sort_keys[] = {"name", "size", "modified", "type"};
constexpr std::string_view k_sort_orders[] = {"ascending", "descending"};
constexpr std::string_view k_number_orders[] = {"text", "value"};

void take_word(const nlohmann::json& object, const char* key, std::span<const std::string_view> allowed, std::string& out)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    const auto& word = it->get_ref<const std::string&>();
    for (auto a : allowed)
        if (word == a)
            out = word;
}

bool valid_folder_path(std::string_view path)
{
    return path.starts_with('/') && path.size() <= k_max_folder_path && kavo_services::is_valid_utf8(path)
        && path.find('\0') == std::string_view::npos;
}

void take_folders(const nlohmann::json& object, ViewChoice& choice)
{
    auto it = object.find("folders");
    if (it == object.end() || !it->is_array())
        return;
    for (const auto& item : *it) {
        auto path = item.is_object() ? item.find("path") : item.end();
        if (!item.is_object() || path == item.end() || !path->is_string())
            continue;
        const auto& text = path->get_ref<const std::string&>();
        if (!valid_folder_path(text))
            continue;
        FolderChoice folder;
        take_word(item, "view_mode", k_view_modes, folder.view_mode);
        take_word(item, "sort_by", k_sort_keys, folder.sort_by);
        take_word(item, "sort_order", k_sort_orders, folder.sort_order);
        // A path listed twice counts where it stands last, as a later choice replaced it.
        std::erase_if(choice.folders, [&](const auto& kept) { return kept.first == text; });
        choice.folders.emplace_back(text, std::move(folder));
    }
    if (choice.folders.size() > k_max_folder_choices)
        choice.folders.erase(choice.folders.begin(), choice.folders.end() - k_max_folder_choices);
}

void take_window(const nlohmann::json& object, ViewChoice& choice)
{
    auto it = object.find("window");
    if (it == object.end() || !it->is_object())
        return;
    auto side = [&](const char* key) -> std::optional<int> {
        auto v = it->find(key);
        if (v == it->end() || !v->is_number_integer())
            return std::nullopt;
        auto n = v->get<int64_t>();
        if (n < k_window_sides.first || n > k_window_sides.second)
            return std::nullopt;
        return int(n);
    };
    auto width = side("width"), height = side("height");
    if (width && height)
        choice.window = std::pair{*width, *height};
}

}

FolderChoice ViewChoice::for_folder(std::string_view path) const
{
    for (const auto& [kept, folder] : folders)
        if (kept == path)
            return folder;
    return {view_mode, sort_by, sort_order};
}

void ViewChoice::choose_in(std::string_view path, FolderChoice choice)
{
    view_mode = choice.view_mode;
    sort_by = choice.sort_by;
    sort_order = choice.sort_order;
    if (!valid_folder_path(path))
        return;
    std::erase_if(folders, [&](const auto& kept) { return kept.first == path; });
    folders.emplace_back(std::string(path), std::move(choice));
    if (folders.size() > k_max_folder_choices)
        folders.erase(folders.begin());
}

ViewChoice parse_view_choice(std::string_view text)
{
    ViewChoice choice;
    if (text.size() > k_max_view_file)
        return choice;
    auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object())
        return choice;
    take_word(object, "view_mode", k_view_modes, choice.view_mode);
    take_word(object, "sort_by", k_sort_keys, choice.sort_by);
    take_word(object, "sort_order", k_sort_orders, choice.sort_order);
    take_word(object, "numbers", k_number_orders, choice.numbers);
    if (auto it = object.find("show_hidden"); it != object.end() && it->is_boolean())
        choice.show_hidden = it->get<bool>();
    take_folders(object, choice);
    take_window(object, choice);
    if (auto it = object.find("sidebar_width"); it != object.end() && it->is_number_integer()) {
        auto width = it->get<int64_t>();
        if (width >= k_sidebar_widths.first && width <= k_sidebar_widths.second)
            choice.sidebar_width = int(width);
    }
    return choice;
}

std::string encode_view_choice(const ViewChoice& choice)
{
    nlohmann::ordered_json object{{"view_mode", choice.view_mode},
                                  {"show_hidden", choice.show_hidden},
                                  {"sort_by", choice.sort_by},
                                  {"sort_order", choice.sort_order},
                                  {"numbers", choice.numbers}};
    auto folders = nlohmann::ordered_json::array();
    for (const auto& [path, folder] : choice.folders)
        folders.push_back({{"path", path}, {"view_mode", folder.view_mode}, {"sort_by", folder.sort_by}, {"sort_order", folder.sort_order}});
    object["folders"] = std::move(folders);
    if (choice.window)
        object["window"] = {{"width", choice.window->first}, {"height", choice.window->second}};
    if (choice.sidebar_width)
        object["sidebar_width"] = *choice.sidebar_width;
    return object.dump() + "\n";
}

ViewChoice read_view_choice(const std::optional<std::filesystem::path>& config_dir)
{
    if (!config_dir)
        return {};
    auto text = read_small_file(*config_dir / "view", k_max_view_file);
    if (!text || !*text)
        return {};
    return parse_view_choice(**text);
}

void write_view_choice(const std::optional<std::filesystem::path>& config_dir, const ViewChoice& choice)
{
    if (!config_dir)
        return;
    (void)write_settings_file(*config_dir / "view", encode_view_choice(choice), 0644);
}

}
