#include "settings/favorites.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>

namespace files::views {

namespace {

std::optional<PlaceKind> kind_of(kavo_ui::UserDirKind kind)
{
    switch (kind) {
    case kavo_ui::UserDirKind::Documents: return PlaceKind::Documents;
    case kavo_ui::UserDirKind::Downloads: return PlaceKind::Downloads;
    case kavo_ui::UserDirKind::Pictures: return PlaceKind::Pictures;
    case kavo_ui::UserDirKind::Music: return PlaceKind::Music;
    case kavo_ui::UserDirKind::Videos: return PlaceKind::Videos;
    default: return std::nullopt;
    }
}

Place home_place(const std::filesystem::path& home) { return {i18n::t("files-place-home"), home, true, PlaceKind::Home}; }

}

Place classify_place(const std::filesystem::path& path, const kavo_ui::UserDirs& dirs)
{
    auto kind = dirs.classify(path);
    if (kind == kavo_ui::UserDirKind::Home)
        return home_place(path);
    auto name = path.lexically_normal();
    if (!name.has_filename() && name != name.root_path())
        name = name.parent_path();
    std::string label = kavo_services::lossy_utf8(name.filename());
    if (label.empty())
        label = kavo_services::lossy_utf8(path);
    Place place{label, path, false, PlaceKind::Folder};
    if (kind)
        if (auto k = kind_of(*kind))
            place.kind = *k;
    return place;
}

std::vector<Place> Favorites::defaults(const kavo_ui::UserDirs& dirs)
{
    std::vector<Place> places{home_place(dirs.home())};
    for (const auto& content : dirs.content_places())
        places.push_back({content.label, content.path, false, kind_of(content.kind).value_or(PlaceKind::Folder)});
    return places;
}

bool Favorites::contains(const std::filesystem::path& path) const
{
    return std::any_of(m_places.begin(), m_places.end(), [&](const Place& p) { return p.path == path; });
}

bool Favorites::removable(const std::filesystem::path& path) const
{
    return std::any_of(m_places.begin(), m_places.end(), [&](const Place& p) { return p.path == path && !p.is_home; });
}

void Favorites::insert(size_t position, Place place)
{
    m_places.insert(m_places.begin() + std::ptrdiff_t(std::min(position, m_places.size())), std::move(place));
}

std::optional<size_t> Favorites::position_of(const std::filesystem::path& path) const
{
    auto it = std::find_if(m_places.begin(), m_places.end(), [&](const Place& p) { return p.path == path; });
    if (it == m_places.end())
        return std::nullopt;
    return size_t(it - m_places.begin());
}

void Favorites::add(Place place) { m_places.push_back(std::move(place)); }

bool Favorites::remove(const std::filesystem::path& path)
{
    auto before = m_places.size();
    std::erase_if(m_places, [&](const Place& p) { return p.path == path && !p.is_home; });
    return m_places.size() != before;
}

bool Favorites::reorder(size_t from, size_t to)
{
    if (from >= m_places.size() || to >= m_places.size() || from == to)
        return false;
    Place moved = std::move(m_places[from]);
    m_places.erase(m_places.begin() + long(from));
    m_places.insert(m_places.begin() + long(to), std::move(moved));
    return true;
}

}
