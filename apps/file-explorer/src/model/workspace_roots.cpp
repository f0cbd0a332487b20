/*
 * Works out the workspace root folders, either from the KAVO_WORKSPACE_ROOTS list or from two
 * default places, and keeps those that exist at the moment of the call. It also tests whether a
 * folder lies inside any root by comparing path components as text, and drops hidden-named entries
 * from a listing. workspace_roots filters the output of workspace_root_candidates, and
 * is_inside_roots takes such a list from its caller.
 */
#include "model/workspace_roots.hpp"

#include "kavo_ui/sysdirs.hpp"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace files::model {

namespace {

// The first default candidate, used only when KAVO_WORKSPACE_ROOTS is not set.
constexpr const char* k_system_workspace = "/var/workspace";

// Follows links, so a link to a folder counts as the folder.
bool path_exists(const std::filesystem::path& path)
{
    // Any stat failure, whether the path is missing or unreadable, counts as absent.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The components that carry meaning: repeated separators, a trailing separator and "." do not.
std::vector<std::string_view> components(const std::filesystem::path& path)
{
    // An absolute path gets "/" as its first component, so "/a" and "a" never match. For example,
    // "//a/./b/" gives "/", "a", "b".
    std::vector<std::string_view> parts;
    std::string_view text = path.native();
    if (text.starts_with('/'))
        parts.push_back("/");
    while (!text.empty()) {
        // When no slash is left, substr(0, npos) takes the rest of the text as the last part.
        size_t slash = text.find('/');
        std::string_view part = text.substr(0, slash);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    return parts;
}

}

std::vector<std::filesystem::path> workspace_root_candidates()
{
    std::vector<std::filesystem::path> candidates;
    // A set variable decides alone, even when empty: "" yields no candidates and no defaults.
    // "a::b:" yields "a" and "b", because empty parts are skipped.
    if (const char* list = std::getenv("KAVO_WORKSPACE_ROOTS")) {
        std::string_view rest = list;
        for (;;) {
            size_t colon = rest.find(':');
            std::filesystem::path root(rest.substr(0, colon));
            if (!root.empty())
                candidates.push_back(std::move(root));
            if (colon == std::string_view::npos)
                return candidates;
            rest.remove_prefix(colon + 1);
        }
    }
    candidates.emplace_back(k_system_workspace);
    if (auto home = kavo_ui::sysdirs::user_home()) {
        auto shared = *home / "Shared";
        // Shared is added only when it is not already in the list.
        if (std::find(candidates.begin(), candidates.end(), shared) == candidates.end())
            candidates.push_back(std::move(shared));
    }
    return candidates;
}

std::vector<std::filesystem::path> workspace_roots()
{
    auto roots = workspace_root_candidates();
    // Existence is checked afresh at each call. Nothing is cached.
    std::erase_if(roots, [](const std::filesystem::path& root) { return !path_exists(root); });
    return roots;
}

bool is_inside_roots(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& roots)
{
    // The folder is split once; each root is split as it is tried.
    auto folder_parts = components(folder);
    return std::any_of(roots.begin(), roots.end(), [&](const std::filesystem::path& root) {
        auto root_parts = components(root);
        // A root with no components, such as "" or ".", matches nothing. Otherwise the root's
        // components must be a prefix of the folder's: "/a/b" gives "/", "a", "b", which does not
        // match "/", "a", "bc".
        return !root_parts.empty() && root_parts.size() <= folder_parts.size()
            && std::equal(root_parts.begin(), root_parts.end(), folder_parts.begin());
    });
}

void remove_hidden(EntryList& entries)
{
    // is_hidden_name alone decides. erase_if keeps the survivors in their order.
    std::erase_if(entries, [](const DirectoryEntry& e) { return is_hidden_name(e.name); });
}

}
