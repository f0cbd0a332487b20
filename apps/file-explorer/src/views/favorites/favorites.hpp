#pragma once

#include "kavo_ui/user_dirs.hpp"

#include <filesystem>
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

// The favourites list and its file "favorites" in the configuration folder: one absolute path a
// line, as raw bytes, no trailing newline.
class Favorites {
public:
    // Reads the file: lines trimmed, blank lines skipped. A line that names no usable folder (not
    // absolute, or holding a NUL) is skipped but kept, and every save writes it back after the
    // favourites, so a line this version does not understand is never lost. A missing file, or
    // one without a usable line, gives the defaults (home, then the content folders). A file
    // that exists but cannot be read also gives the defaults, and is then never written over.
    static Favorites load(const std::optional<std::filesystem::path>& config_dir, const kavo_ui::UserDirs& dirs);
    static std::vector<Place> defaults(const kavo_ui::UserDirs& dirs);

    const std::vector<Place>& places() const { return m_places; }
    bool contains(const std::filesystem::path& path) const;
    void add(Place place);
    // Removes every favourite with this path except the home row; true when something went.
    bool remove(const std::filesystem::path& path);
    // Moves the favourite at from to position to of the shortened list; out-of-range or equal
    // indices change nothing.
    bool reorder(size_t from, size_t to);
    // Replaces the file with the favourites' paths, then the kept lines, joined by "\n". A path
    // that would not read back as itself (a newline inside, white space at either end) stays in
    // the list but is left out of the file. The new file is written beside the old one, synced
    // and renamed over it, so the file is always either the old list or the new one. Does
    // nothing without a configuration folder or when the file could not be read at load; errors
    // are ignored.
    void save() const;

private:
    std::optional<std::filesystem::path> m_config_dir;
    std::vector<Place> m_places;
    std::vector<std::string> m_kept_lines;
    bool m_may_write = true;
};

}
