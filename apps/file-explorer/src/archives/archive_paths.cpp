/*
 * Turns archive entry names into relative paths that stay inside a destination, and finds where a
 * filesystem path enters an archive file. normalize_entry_name has a fast path that returns a view
 * of the input when every component is ordinary; any other name is rebuilt into the caller's
 * scratch string. The owning overload and sanitize_entry_path are built on that view, and
 * sanitize_entry_path also refuses an empty result.
 */
#include "archives/archive_paths.hpp"

#include "archives/archive_kind.hpp"

#include <sys/stat.h>

namespace files::fileops {

using kavo_services::Error;

namespace {

// Whether every component is ordinary, a single trailing "/" allowed.
bool is_normal(std::string_view name)
{
    // Only one trailing slash is tolerated: "a//" leaves "a/", whose empty last component sends
    // the name to the rebuild.
    if (name.ends_with('/'))
        name.remove_suffix(1);
    if (name.empty())
        return false;
    for (size_t begin = 0;;) {
        size_t end = name.find('/', begin);
        std::string_view component = name.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        begin = end + 1;
    }
}

}

std::expected<std::string_view, Error> normalize_entry_name(std::string_view name, std::string& scratch)
{
    if (name.starts_with('/'))
        return std::unexpected(Error::text_only(std::string(k_entry_escapes)));
    if (is_normal(name))
        return name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
    // Example: "./a//b/" fails is_normal and rebuilds to "a/b"; "a/../b" fails with
    // k_entry_escapes even though it would stay inside.
    scratch.clear();
    size_t begin = 0;
    // The loop uses <= so a name ending in "/" still visits its final empty component; begin then
    // passes size and ends the loop.
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view component = name.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::unexpected(Error::text_only(std::string(k_entry_escapes)));
        if (!scratch.empty())
            scratch.push_back('/');
        scratch.append(component);
    }
    return std::string_view(scratch);
}

std::expected<std::string, Error> normalize_entry_name(std::string_view name)
{
    std::string scratch;
    std::string_view normalized = KAVO_TRY(normalize_entry_name(name, scratch));
    return std::string(normalized);
}

std::expected<std::filesystem::path, Error> sanitize_entry_path(std::string_view name)
{
    std::string normalized = KAVO_TRY(normalize_entry_name(name));
    if (normalized.empty())
        return std::unexpected(Error::text_only(std::string(k_empty_entry)));
    return std::filesystem::path(std::move(normalized));
}

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> split_archive_path(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('/', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string_view component = std::string_view(text).substr(begin, end - begin);
        // Only names of a supported kind cost a status read.
        if (!component.empty() && archive_kind(std::filesystem::path(component))) {
            std::string archive = text.substr(0, end);
            struct stat st {};
            if (::stat(archive.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                // Slashes after the archive are skipped, so "/d/a.zip//b" gives "b".
                size_t rest = text.find_first_not_of('/', end);
                return std::pair {std::filesystem::path(std::move(archive)),
                                  std::filesystem::path(rest == std::string::npos ? std::string() : text.substr(rest))};
            }
        }
        begin = end + 1;
    }
    return std::nullopt;
}

}
