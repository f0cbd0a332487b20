#pragma once

#include "kavo_ui/show_request.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace files::app {

class RemoteController;
class SearchController;
class ShareController;
class StatusLine;
class ViewChoices;
class WindowHost;

// Moves the active pane from folder to folder (a path, back, forward, up, the same again) and
// takes in what changed in the folder it shows; after every new listing, what each load clears
// and announces.
class Navigator {
public:
    struct Parts {
        RemoteController& remote;
        SearchController& search;
        ShareController& share;
        StatusLine& status;
        ViewChoices& view;
    };
    Navigator(WindowHost& host, Parts parts) : m_host(host), m_parts(parts) {}

    void navigate(const std::filesystem::path& path);
    void go_back();
    void go_forward();
    void go_up();
    void reload();
    // Lists the shown folder again on its timer, keeping its selection.
    void poll_folder();
    // Applies what the shown folder's watch heard; follows the folder when it moved, and shows
    // its nearest remaining parent when it was deleted.
    void take_folder_changes();
    // After the shown folder listed anew (its generation was `generation_before`).
    void loaded(uint64_t generation_before);

    // Opens the folder holding the item and selects and focuses it, scrolled into view once the
    // new listing is laid out.
    void reveal(const std::filesystem::path& path);
    // A typed location that names a file opens its folder with the file selected.
    void open_typed_path(const std::filesystem::path& path);
    // After a layout: scrolls the item revealed before into view, above the status bubble.
    void scroll_to_revealed(float bubble_cover);
    // The desktop's requests: open a folder, select items in theirs, or show an item's properties.
    std::expected<void, std::string> show_paths(const std::vector<std::filesystem::path>& paths, kavo_ui::ShowKind kind);

private:
    WindowHost& m_host;
    Parts m_parts;
};

}
