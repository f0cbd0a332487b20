#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files::settings {

// The view the user chose last, for the next window: list or grid, hidden files shown, and the
// sort key and order. Kept as the words the file holds; the window turns them into its own.
struct ViewChoice {
    std::string view_mode = "list";    // "list" or "grid"
    bool show_hidden = false;
    std::string sort_by = "name";      // "name", "size", "modified" or "type"
    std::string sort_order = "ascending";  // "ascending" or "descending"
    bool operator==(const ViewChoice&) const = default;
};

// The choice a "view" file's JSON object names. It is read field by field: a missing field, a
// value of another type or a word not listed above keeps that field's default, and text that is
// no JSON object gives the defaults.
ViewChoice parse_view_choice(std::string_view text);
std::string encode_view_choice(const ViewChoice& choice);

// The "view" file of the configuration folder; a missing, unreadable or oversized file gives the
// defaults.
ViewChoice read_view_choice(const std::optional<std::filesystem::path>& config_dir);
// Stores the choice so that the file holds the old one or the new one whenever the write stops.
// Failures are ignored: the window works on with what is shown.
void write_view_choice(const std::optional<std::filesystem::path>& config_dir, const ViewChoice& choice);

}
