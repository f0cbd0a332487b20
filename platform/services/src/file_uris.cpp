#include "kavo_services/file_uris.hpp"

#include "kavo_services/hex.hpp"

#include <cctype>

namespace kavo_services {

namespace {

// Each line of `text` without its line end, blank lines and comments left out.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty() && !line.starts_with('#'))
            visit(line);
    }
}

void add_uri(HandedFiles& files, std::string_view uri)
{
    if (auto path = path_of_file_uri(uri))
        files.paths.push_back(std::move(*path));
    else
        ++files.refused;
}

}

std::string file_uri(const std::filesystem::path& path) { return "file://" + percent_encode(path.native(), true); }

std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(uri[i]))) != scheme[i])
            return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with('/'))
        return std::nullopt;
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto decoded = percent_decode(rest);
    if (!decoded)
        return std::nullopt;
    return std::filesystem::path(std::move(*decoded));
}

std::string encode_uri_list(const std::vector<std::filesystem::path>& paths)
{
    std::string text;
    for (const auto& path : paths)
        text += file_uri(path) + "\r\n";
    return text;
}

HandedFiles decode_uri_list(std::string_view text)
{
    HandedFiles files;
    for_each_line(text, [&](std::string_view line) { add_uri(files, line); });
    return files;
}

std::string encode_copied_files(bool cut, const std::vector<std::filesystem::path>& paths)
{
    std::string text = cut ? "cut" : "copy";
    for (const auto& path : paths)
        text += "\n" + file_uri(path);
    return text;
}

std::optional<HandedFiles> decode_copied_files(std::string_view text)
{
    size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (first.ends_with('\r'))
        first.remove_suffix(1);
    if (first != "copy" && first != "cut")
        return std::nullopt;
    HandedFiles files;
    files.cut = first == "cut";
    if (end != std::string_view::npos)
        for_each_line(text.substr(end + 1), [&](std::string_view line) { add_uri(files, line); });
    return files;
}

}
