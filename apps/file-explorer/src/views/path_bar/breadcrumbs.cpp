/*
 * Turns a folder path into a trail of named crumbs, places those crumbs within a bar width, and
 * resolves or completes the text typed into the location entry. build_breadcrumbs picks the base
 * crumb (a workspace root, home or "/"), and append_components adds one crumb per component below
 * it. layout_breadcrumbs turns the crumbs into placed items using a width-measuring callback from
 * the caller, so it draws nothing itself. completion_candidates calls expand_typed_path to find
 * the folder to list, then reads that folder and filters its names by a lower-cased prefix; no
 * state is shared between calls.
 */
#include "views/path_bar/breadcrumbs.hpp"

#include "kavo_services/dir_stream.hpp"
#include "kavo_services/file_uris.hpp"
#include "kavo_services/paths.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace files::views {

namespace {

// Matches are sorted before this cut, so the candidates kept are the folders first and then the
// alphabetically earliest names.
constexpr size_t k_candidate_limit = 60;

// The crumbs for the components of path below base, appended after the first crumb.
void append_components(std::vector<Breadcrumb>& crumbs, const std::filesystem::path& base, const std::filesystem::path& path)
{
    // Each crumb carries the full path up to its component: base /home/a and path /home/a/x/y give
    // x → /home/a/x and y → /home/a/x/y.
    std::filesystem::path so_far = base;
    auto rel = path.lexically_relative(base);
    // "." means path equals base, so the base crumb is the whole trail; an empty result means
    // lexically_relative found no relation.
    if (rel.empty() || rel == ".")
        return;
    for (const auto& part : rel) {
        // A trailing separator in path yields an empty last element, which must not become a
        // crumb.
        if (part.empty() || part == ".")
            continue;
        so_far /= part;
        crumbs.push_back({kavo_services::lossy_utf8(part), so_far});
    }
}

// ICU lower-casing with the root locale gives the same result whatever the user's locale and
// handles non-ASCII names; prefix and names both pass through here so they compare alike.
std::string lower(std::string_view s)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size()))).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}

BreadcrumbTrail build_breadcrumbs(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home,
                                  const std::vector<std::filesystem::path>& workspace_roots)
{
    BreadcrumbTrail trail;
    const std::filesystem::path* root = nullptr;
    for (const auto& r : workspace_roots)
        // The longest root wins; on a tie the later one.
        if (kavo_services::path_is_within(path, r) && (!root || r.native().size() >= root->native().size()))
            root = &r;
    if (root) {
        auto named = root->lexically_normal();
        if (!named.has_filename() && named != named.root_path())
            named = named.parent_path();  // "/var/workspace/" is named by "workspace"
        std::string label = kavo_services::lossy_utf8(named.filename());
        // A root such as "/" has no filename, so it gets the translated workspace label.
        if (label.empty())
            label = i18n::t("files-place-workspace");
        trail.icon = kavo_ui::Icon::Workspace;
        // The first crumb keeps the root as given, not its normalized form, so opening it goes
        // exactly where the root points.
        trail.crumbs.push_back({label, *root});
        append_components(trail.crumbs, *root, path);
        return trail;
    }
    // Home is tried only when no workspace root holds the path, so a workspace inside home is
    // shown from the workspace.
    if (home && kavo_services::path_is_within(path, *home)) {
        trail.icon = kavo_ui::Icon::Home;
        trail.crumbs.push_back({i18n::t("files-place-home"), *home});
        append_components(trail.crumbs, *home, path);
        return trail;
    }
    trail.icon = kavo_ui::Icon::Root;
    trail.crumbs.push_back({"/", "/"});
    append_components(trail.crumbs, "/", path);
    return trail;
}

BreadcrumbTrail build_named_breadcrumbs(const std::filesystem::path& path, const std::filesystem::path& root,
                                        const std::string& label, kavo_ui::Icon icon)
{
    BreadcrumbTrail trail{{{label, root}}, icon};
    std::filesystem::path at = root;
    // Same component walk as append_components: a path equal to root leaves only the labelled
    // crumb.
    for (const auto& part : path.lexically_relative(root)) {
        if (part == "." || part.empty())
            continue;
        at /= part;
        trail.crumbs.push_back({kavo_services::lossy_utf8(part), at});
    }
    return trail;
}

std::vector<CrumbItem> layout_breadcrumbs(const std::vector<Breadcrumb>& crumbs, const kavo_ui::Rect& bounds,
                                          const TextMeasure& measure)
{
    using kavo_ui::Rect;
    std::vector<CrumbItem> items;
    float cy = bounds.center().y;
    // The icon always comes first, 16×16 and vertically centred, even with no crumbs.
    items.push_back({CrumbItem::Kind::Icon, Rect::from_xywh(bounds.left + 2, cy - 8, 16, 16), std::nullopt, {}});
    if (crumbs.empty())
        return items;
    // Text starts past the icon's 16 px plus an 8 px gap; 4 px is kept free at the right.
    float start = bounds.left + 2 + 24;
    float limit = bounds.right - 4;
    // The separator's measured glyph gets 12 px of padding, which is the only gap between
    // segments.
    float sep_w = measure("›") + 12;
    float ellipsis_w = measure("…");
    std::vector<float> widths;
    for (const auto& c : crumbs)
        widths.push_back(measure(c.label));

    // Which crumbs show: all, or the first, "…" and the longest trailing run that fits.
    std::vector<size_t> shown;
    float total = 0;
    for (size_t i = 0; i < crumbs.size(); ++i)
        total += widths[i] + (i ? sep_w : 0);
    // A single crumb never folds; it is placed at full width even when too wide.
    bool overflow = start + total > limit && crumbs.size() >= 2;
    // Without overflow every crumb from index 1 on is placed after the first.
    size_t tail_from = 1;
    if (overflow) {
        float used = widths[0] + sep_w + ellipsis_w;
        size_t first_tail = crumbs.size() - 1;
        used += sep_w + widths[first_tail];
        // Grows the tail leftwards while it fits, but never down to crumb 1, so the ellipsis hides
        // at least that. Example with room 300, widths 50,80,90,70, separator 20, ellipsis 10:
        // total 350 overflows; used starts at 80, adding crumb 3 gives 170, crumb 2 gives 280,
        // crumb 1 would need 380, so crumbs 2 and 3 show. The last crumb is taken even if it alone
        // overruns.
        while (first_tail > 1 && start + used + sep_w + widths[first_tail - 1] <= limit) {
            --first_tail;
            used += sep_w + widths[first_tail];
        }
        tail_from = first_tail;
    }

    float x = start;
    // Segments advance x by their text width only; the hit rect is widened 3 px each side for
    // pointer targeting.
    auto place_segment = [&](size_t i) {
        Rect r{x, bounds.top, x + widths[i], bounds.bottom};
        items.push_back({CrumbItem::Kind::Segment, r, i, Rect{r.left - 3, r.top, r.right + 3, r.bottom}});
        x = r.right;
    };
    auto place_separator = [&] {
        items.push_back({CrumbItem::Kind::Separator, Rect{x, bounds.top, x + sep_w, bounds.bottom}, std::nullopt, {}});
        x += sep_w;
    };
    place_segment(0);
    if (overflow) {
        place_separator();
        items.push_back({CrumbItem::Kind::Ellipsis, Rect{x, bounds.top, x + ellipsis_w, bounds.bottom}, std::nullopt, {}});
        x += ellipsis_w;
    }
    for (size_t i = tail_from; i < crumbs.size(); ++i) {
        place_separator();
        place_segment(i);
    }
    return items;
}

std::string display_form(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home)
{
    // An empty home is skipped, so an empty path is never shown as "~".
    if (home && !home->empty()) {
        if (path == *home)
            return "~";
        if (kavo_services::path_is_within(path, *home))
            return "~/" + kavo_services::lossy_utf8(path.lexically_relative(*home));
    }
    return kavo_services::lossy_utf8(path);
}

namespace {

// The home folder of the user named `name`, from the password database.
std::optional<std::filesystem::path> home_of_user(const std::string& name)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwnam_r writes its strings into this caller-owned buffer; if 16384 bytes are too few the
    // call fails and the user counts as unknown.
    std::vector<char> buffer(16384);
    if (name.empty() || ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_dir || found->pw_dir[0] != '/')
        return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

std::filesystem::path expand_tilde(std::string_view text, const std::optional<std::filesystem::path>& home)
{
    size_t slash = text.find('/');
    // The user name is what lies between "~" and the first "/": "~bob/x" gives "bob", "~" and
    // "~/x" give an empty name, meaning the caller's home.
    std::string_view user = text.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    std::optional<std::filesystem::path> base = user.empty() ? home : home_of_user(std::string(user));
    if (!base || base->empty())
        return std::filesystem::path(std::string(text));
    if (slash == std::string_view::npos)
        return *base;
    // "~/" gives base plus an empty part, i.e. a trailing separator, which expand_typed_path
    // strips.
    return *base / std::string(text.substr(slash + 1));
}

}

std::filesystem::path expand_typed_path(std::string_view text, const std::optional<std::filesystem::path>& home,
                                        const std::filesystem::path& current)
{
    std::filesystem::path path;
    if (text.starts_with("file:")) {
        auto local = kavo_services::path_of_file_uri(text);
        // A URI that does not decode to a local path is kept as literal text.
        path = local ? *local : std::filesystem::path(std::string(text));
    } else if (text.starts_with('~')) {
        path = expand_tilde(text, home);
    } else {
        path = std::filesystem::path(std::string(text));
    }
    // With an empty current folder a relative text stays relative.
    if (path.is_relative() && !current.empty())
        path = current / path;
    path = path.lexically_normal();
    // "/a/b/" normalizes with an empty filename and becomes "/a/b"; "/" itself is kept.
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    return path;
}

std::vector<PathCandidate> completion_candidates(std::string_view text, const std::optional<std::filesystem::path>& home,
                                                 const std::filesystem::path& current)
{
    std::filesystem::path folder;
    std::string prefix;
    size_t slash = text.rfind('/');
    // Here the whole text names the folder and there is no prefix: "" lists current, "~" lists
    // home, "~bob" lists that user's home.
    if (text.empty() || text == "~" || (text.starts_with('~') && slash == std::string_view::npos)) {
        folder = expand_typed_path(text, home, current);
    } else if (slash == std::string_view::npos) {
        // No slash: the text is a name prefix within current.
        folder = current;
        prefix = std::string(text);
    } else {
        // Splits at the last "/": "~/Doc" lists home with prefix "Doc".
        folder = expand_typed_path(text.substr(0, slash + 1), home, current);
        prefix = std::string(text.substr(slash + 1));
    }
    if (folder.empty())
        return {};
    // O_DIRECTORY makes the open fail on non-folders, which then yield no candidates.
    kavo_services::DirStream dir(kavo_services::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir)
        return {};
    std::string lower_prefix = lower(prefix);
    // Dot names are offered only when the prefix itself starts with ".".
    bool dot_prefix = !prefix.empty() && prefix.front() == '.';
    struct Found {
        PathCandidate candidate;
        std::string key;
    };
    std::vector<Found> found;
    while (dirent* d = ::readdir(dir.get())) {
        std::string_view name(d->d_name);
        if (name == "." || name == "..")
            continue;
        if (name.front() == '.' && !dot_prefix)
            continue;
        std::string display = kavo_services::lossy_utf8(name);
        std::string key = lower(display);
        if (!lower_prefix.empty() && key.compare(0, lower_prefix.size(), lower_prefix) != 0)
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW means a link to a folder is not marked as a folder; a failed stat
        // also counts as not a folder.
        bool is_folder = ::fstatat(dir.fd(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        // The display name is lossy UTF-8, while the path keeps the raw name bytes so it still
        // opens.
        found.push_back({{display, folder / std::string(name), is_folder}, std::move(key)});
    }
    // The directory is closed before sorting, since only the collected names are needed.
    dir.reset();
    // Stable, so names with equal lower-cased keys keep their readdir order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.candidate.is_folder != b.candidate.is_folder)
            return a.candidate.is_folder;
        return a.key < b.key;
    });
    std::vector<PathCandidate> out;
    for (size_t i = 0; i < found.size() && i < k_candidate_limit; ++i)
        out.push_back(std::move(found[i].candidate));
    return out;
}

}
