#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::settings {

// One pane as the next start opens it again: its folder (an absolute path in UTF-8) and its view.
struct SavedPane {
    std::string folder;
    std::string view_mode = "list";  // "list" or "grid"
    bool operator==(const SavedPane&) const = default;
};

// One tab: one pane, or two side by side, and the one the commands acted on.
struct SavedTab {
    std::vector<SavedPane> panes;
    size_t active_pane = 0;
    bool operator==(const SavedTab&) const = default;
};

// The tabs of the window as it closed, and the one that showed.
struct SavedTabs {
    std::vector<SavedTab> tabs;
    size_t active_tab = 0;
    bool operator==(const SavedTabs&) const = default;
};
inline constexpr size_t k_max_saved_tabs = 100;
inline constexpr size_t k_max_panes_per_tab = 2;
inline constexpr size_t k_max_saved_path = 4096;

// The tabs a "tabs" file's JSON names. A tab without a usable pane is left out, a pane whose
// folder is no absolute UTF-8 path is left out, unknown words keep their defaults, indices out of
// range point at the first; text that is no JSON object gives no tabs.
SavedTabs parse_saved_tabs(std::string_view text);
std::string encode_saved_tabs(const SavedTabs& tabs);

// The "tabs" file of the configuration folder; a missing, unreadable or oversized file gives no
// tabs.
SavedTabs read_saved_tabs(const std::optional<std::filesystem::path>& config_dir);
// Stores the tabs so that the file holds the old ones or the new ones whenever the write stops,
// and they survive a crash of the machine right after. Failures are ignored: the window works on.
void write_saved_tabs(const std::optional<std::filesystem::path>& config_dir, const SavedTabs& tabs);

}
