#pragma once

#include "window/folder_tally.hpp"
#include "model/directory_entry.hpp"

#include "kavo_actions/actions.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace files::app {

class Overlays;
class WindowHost;

// The Properties sheet of the selected entries, with the contents of their folders counted in
// the background while it is shown, and the permission choices it offers for items this user
// owns.
class ItemProperties {
public:
    ItemProperties(WindowHost& host, Overlays& overlays) : m_host(host), m_overlays(overlays) {}
    ItemProperties(const ItemProperties&) = delete;
    ItemProperties& operator=(const ItemProperties&) = delete;

    // The sheet of these entries of the shown folder; fails for an index no longer listed.
    std::expected<kavo_actions::Json, std::string> show(const std::vector<size_t>& indices);
    void open_permissions(const std::vector<std::filesystem::path>& paths);
    // Once a frame: the sheet's size line takes the count so far; a count whose sheet is gone
    // stops.
    void show_tally();

private:
    void start_tally(const std::vector<const model::DirectoryEntry*>& chosen, bool local);

    WindowHost& m_host;
    Overlays& m_overlays;
    FolderTally m_tally;
    // The title of the sheet the count is shown in.
    std::string m_tally_sheet;
};

}
