#include "settings/view_file.hpp"

#include "settings/small_file.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace files::settings {

namespace {

// A handful of short words; anything larger is not a view file.
constexpr size_t k_max_view_file = 4096;

void take_word(const nlohmann::json& object, const char* key, std::initializer_list<std::string_view> allowed, std::string& out)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    const auto& word = it->get_ref<const std::string&>();
    for (auto a : allowed)
        if (word == a)
            out = word;
}

}

ViewChoice parse_view_choice(std::string_view text)
{
    ViewChoice choice;
    if (text.size() > k_max_view_file)
        return choice;
    auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object())
        return choice;
    take_word(object, "view_mode", {"list", "grid"}, choice.view_mode);
    take_word(object, "sort_by", {"name", "size", "modified", "type"}, choice.sort_by);
    take_word(object, "sort_order", {"ascending", "descending"}, choice.sort_order);
    if (auto it = object.find("show_hidden"); it != object.end() && it->is_boolean())
        choice.show_hidden = it->get<bool>();
    return choice;
}

std::string encode_view_choice(const ViewChoice& choice)
{
    nlohmann::ordered_json object{{"view_mode", choice.view_mode},
                                  {"show_hidden", choice.show_hidden},
                                  {"sort_by", choice.sort_by},
                                  {"sort_order", choice.sort_order}};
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
