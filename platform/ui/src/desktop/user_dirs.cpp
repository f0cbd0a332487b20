/*
 * Maps the well-known user folders, such as documents and downloads, to paths read from the
 * user-dirs.dirs config file. from_system finds home and that file and hands the file's text to
 * parse. Without a file, every kind except Templates and PublicShare gets its default name under
 * home. With a file, each recognised KEY="value" line sets or clears its folder, and later lines
 * override earlier ones. The result answers lookups by kind, maps a path back to its kind, and
 * lists the content folders with labels.
 */
#include "kavo_ui/user_dirs.hpp"

#include "kavo_ui/sysdirs.hpp"
#include "kavo_services/app_dirs.hpp"
#include "kavo_services/text.hpp"
#include "kavo_services/utf8.hpp"

#include <fstream>
#include <sstream>

namespace kavo_ui {

namespace {

struct Key {
    std::string_view variable;
    UserDirKind kind;
    std::string_view default_name;  // below home, used when there is no user-dirs.dirs at all
};

// The order here is also the order in which classify tests the folders.
constexpr Key k_keys[] = {
    {"XDG_DESKTOP_DIR", UserDirKind::Desktop, "Desktop"},
    {"XDG_DOCUMENTS_DIR", UserDirKind::Documents, "Documents"},
    {"XDG_DOWNLOAD_DIR", UserDirKind::Downloads, "Downloads"},
    {"XDG_MUSIC_DIR", UserDirKind::Music, "Music"},
    {"XDG_PICTURES_DIR", UserDirKind::Pictures, "Pictures"},
    {"XDG_VIDEOS_DIR", UserDirKind::Videos, "Videos"},
    {"XDG_TEMPLATES_DIR", UserDirKind::Templates, "Templates"},
    {"XDG_PUBLICSHARE_DIR", UserDirKind::PublicShare, "Public"},
};

// The value of one line: a double-quoted string that may start with $HOME, with backslash
// escapes. Anything else is not a valid entry.
std::optional<std::filesystem::path> parse_value(std::string_view raw, const std::filesystem::path& home)
{
    raw = kavo_services::trim_ascii_space(raw);
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return std::nullopt;
    raw = raw.substr(1, raw.size() - 2);
    std::string value;
    bool relative_to_home = false;
    if (raw.starts_with("$HOME") && (raw.size() == 5 || raw[5] == '/')) {
        relative_to_home = true;
        raw.remove_prefix(5);
    } else if (!raw.starts_with("/")) {
        return std::nullopt;
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size())
            c = raw[++i];
        else if (c == '"')
            return std::nullopt;
        value.push_back(c);
    }
    // No folder has a NUL in its path; the system would be handed the part before it.
    if (value.find('\0') != std::string::npos)
        return std::nullopt;
    std::filesystem::path path = relative_to_home ? std::filesystem::path(home.native() + value) : std::filesystem::path(value);
    path = path.lexically_normal();
    // Drops a trailing separator: "/data/pics/" becomes "/data/pics".
    if (path.has_filename() == false && path != "/")
        path = path.parent_path();
    // A folder set to home itself means "not used" in this file's convention.
    if (path == home.lexically_normal() || path == std::filesystem::path(home.native() + "/").lexically_normal())
        return std::nullopt;
    return path;
}

// Lexically normal and without a trailing separator, except for the root "/"; an empty path stays
// empty.
std::filesystem::path normalized(const std::filesystem::path& p)
{
    auto n = p.lexically_normal();
    if (!n.has_filename() && n != "/" && !n.empty())
        n = n.parent_path();
    return n;
}

}

UserDirs UserDirs::parse(std::optional<std::string_view> text, const std::filesystem::path& home)
{
    UserDirs dirs;
    dirs.m_home = normalized(home);
    // No file at all: defaults under home.
    if (!text) {
        for (const auto& key : k_keys)
            if (key.kind != UserDirKind::Templates && key.kind != UserDirKind::PublicShare)
                dirs.m_dirs[size_t(key.kind)] = dirs.m_home / key.default_name;
        return dirs;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = kavo_services::trim_ascii_space(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // Lines are trimmed; comments, lines without '=' and unknown names are skipped.
        if (line.empty() || line.front() == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view name = kavo_services::trim_ascii_space(line.substr(0, eq));
        for (const auto& key : k_keys)
            if (key.variable == name) {
                // An invalid value clears the folder instead of keeping an earlier or default one.
                if (auto value = parse_value(line.substr(eq + 1), dirs.m_home))
                    dirs.m_dirs[size_t(key.kind)] = *value;
                else
                    dirs.m_dirs[size_t(key.kind)].reset();
            }
    }
    return dirs;
}

UserDirs UserDirs::from_system()
{
    // When the home folder cannot be found, "/" stands in for it.
    std::filesystem::path home = sysdirs::user_home().value_or("/");
    std::filesystem::path file;
    if (auto config = kavo_services::AppDirs::config("user-dirs.dirs"))
        file = *config;
    std::ifstream in(file);
    // A missing or unopenable file behaves like no file, so the defaults apply.
    if (file.empty() || !in)
        return parse(std::nullopt, home);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    return parse(std::string_view(text), home);
}

std::optional<std::filesystem::path> UserDirs::dir(UserDirKind kind) const
{
    if (kind == UserDirKind::Home)
        return m_home;
    return m_dirs[size_t(kind)];
}

std::optional<UserDirKind> UserDirs::classify(const std::filesystem::path& path) const
{
    auto p = normalized(path);
    // Home is tested before the named folders.
    if (p == m_home)
        return UserDirKind::Home;
    for (const auto& key : k_keys)
        if (m_dirs[size_t(key.kind)] && *m_dirs[size_t(key.kind)] == p)
            return key.kind;
    return std::nullopt;
}

// Lists the set folders among documents, downloads, pictures, music and videos, in that fixed
// order. Each label is the folder's last name, or the whole path when that name is empty, as for
// "/".
std::vector<ContentPlace> UserDirs::content_places() const
{
    std::vector<ContentPlace> places;
    for (UserDirKind kind : {UserDirKind::Documents, UserDirKind::Downloads, UserDirKind::Pictures, UserDirKind::Music,
                             UserDirKind::Videos}) {
        const auto& dir = m_dirs[size_t(kind)];
        if (!dir)
            continue;
        std::string label = kavo_services::lossy_utf8(dir->filename());
        places.push_back({kind, *dir, label.empty() ? kavo_services::lossy_utf8(*dir) : label});
    }
    return places;
}

}
