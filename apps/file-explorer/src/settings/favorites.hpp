#pragma once

#include "kavo_ui/user_dirs.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace files::views {

enum class PlaceKind { Home, Documents, Downloads, Pictures, Music, Videos, Folder, Root, Trash };

struct Place {
    std::string label;            // lossy UTF-8, for display only
    std::filesystem::path path;   // raw bytes, exactly as the folder is named
    bool is_home = false;
    PlaceKind kind = PlaceKind::Folder;
    bool operator==(const Place&) const = default;
};

// Names a folder: home is "Home"; the standard content folders get their kind; anything else is
// labelled by its last component (or the whole path) as a plain folder.
Place classify_place(const std::filesystem::path& path, const kavo_ui::UserDirs& dirs);

// The ordered list of favourite folders. Reading and writing its file is settings::FavoritesFile.
class Favorites {
public:
    Favorites() = default;
    explicit Favorites(std::vector<Place> places) : m_places(std::move(places)) {}
    // Home, then the content folders.
    static std::vector<Place> defaults(const kavo_ui::UserDirs& dirs);

    const std::vector<Place>& places() const { return m_places; }
    bool contains(const std::filesystem::path& path) const;
    // Whether remove() would take something away: a favourite with this path other than home.
    bool removable(const std::filesystem::path& path) const;
    void add(Place place);
    // Puts the place at `position` (at the end when that is past it).
    void insert(size_t position, Place place);
    // Where the first favourite with this path stands.
    std::optional<size_t> position_of(const std::filesystem::path& path) const;
    // Removes every favourite with this path except the home row; true when something went.
    bool remove(const std::filesystem::path& path);
    // Moves the favourite at from to position to of the shortened list; out-of-range or equal
    // indices change nothing.
    bool reorder(size_t from, size_t to);


private:
    std::vector<Place> m_places;
};

}
