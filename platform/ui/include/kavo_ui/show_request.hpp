#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kavo_ui {

// What the desktop asks a file manager to show (a browser's "Show in folder", the portal, a
// second start of the program): folders to open, items to select in their folder, or the
// properties of items.
enum class ShowKind { Folders, Items, ItemProperties };

// A request as it travels between programs: the URIs as given.
struct ShowRequest {
    ShowKind kind = ShowKind::Folders;
    std::vector<std::string> uris;
};

// The local paths of the URIs of such a request, or why it is refused: each must be an absolute
// file:// URI of this machine naming something that exists (a folder, for Folders). One bad URI
// refuses the whole request, so that a refused request changes nothing.
std::expected<std::vector<std::filesystem::path>, std::string> paths_of_show_request(const std::vector<std::string>& uris,
                                                                                    ShowKind kind);

}
