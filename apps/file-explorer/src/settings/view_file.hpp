#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::settings {

// What the user chose for one folder: its view and its order.
struct FolderChoice {
    std::string view_mode = "list";
    std::string sort_by = "name";
    std::string sort_order = "ascending";
    bool operator==(const FolderChoice&) const = default;
};

// The view the user chose last, for the next window: list or grid, hidden files shown, the sort
// key and order, how names compare their numbers, the choices made for single folders, and the
// window's size. Kept as the words the file holds; the window turns them into its own.
struct ViewChoice {
    std::string view_mode = "list";    // "list" or "grid"
    bool show_hidden = false;
    std::string sort_by = "name";      // "name", "size", "modified" or "type"
    std::string sort_order = "ascending";  // "ascending" or "descending"
    std::string numbers = "text";      // "text" or "value"
    // The folders where the user changed the view or the order, by absolute path, the most
    // recent last; at most k_max_folder_choices, and only paths in UTF-8 of at most
    // k_max_folder_path bytes.
    std::vector<std::pair<std::string, FolderChoice>> folders = {};
    // The window's size in logical pixels, when one was kept (each side within k_window_sides).
    std::optional<std::pair<int, int>> window = {};
    // The sidebar's width in logical pixels, when the user changed it (within k_sidebar_widths).
    std::optional<int> sidebar_width = {};
    bool operator==(const ViewChoice&) const = default;

    // The choice for a folder: its own, else the one made last for all.
    FolderChoice for_folder(std::string_view path) const;
    // Keeps a choice made in a folder, as its own and as the one for all folders without one.
    void choose_in(std::string_view path, FolderChoice choice);
};
inline constexpr size_t k_max_folder_choices = 200;
inline constexpr size_t k_max_folder_path = 1024;
inline constexpr std::pair<int, int> k_window_sides{320, 16384};
inline constexpr std::pair<int, int> k_sidebar_widths{160, 480};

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
