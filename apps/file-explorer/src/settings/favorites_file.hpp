#pragma once

#include "kavo_ui/user_dirs.hpp"
#include "settings/favorites.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::settings {

struct LoadedFavorites;

// The file "favorites" in the configuration folder: one absolute path a line, as raw bytes, no
// trailing newline. It remembers what it must not lose or overwrite between a load and a save.
class FavoritesFile {
public:
    // Reads the file: lines trimmed, blank lines skipped. A line that names no usable folder (not
    // absolute, or holding a NUL) is skipped but kept, and every save writes it back after the
    // favourites, so a line this version does not understand is never lost. A missing file, or
    // one without a usable line, gives the defaults (home, then the content folders). A file
    // that exists but cannot be read also gives the defaults, and is then never written over.
    static LoadedFavorites load(const std::optional<std::filesystem::path>& config_dir, const kavo_ui::UserDirs& dirs);
    // What load() makes of the file's bytes; the result has no folder to save into.
    static LoadedFavorites parse(std::string_view bytes, const kavo_ui::UserDirs& dirs);

    // Replaces the file with the favourites' paths, then the kept lines, joined by "\n". A path
    // that would not read back as itself (a newline inside, white space at either end) stays in
    // the list but is left out of the file. The file is always either the old list or the new
    // one, also after a crash. Does nothing without a configuration folder or when the file could
    // not be read at load; errors are ignored.
    void save(const views::Favorites& favorites) const;
    // The bytes save() writes.
    std::string text(const views::Favorites& favorites) const;

private:
    std::optional<std::filesystem::path> m_config_dir;
    std::vector<std::string> m_kept_lines;
    bool m_may_write = true;
};

struct LoadedFavorites {
    views::Favorites favorites;
    FavoritesFile file;
};

}
