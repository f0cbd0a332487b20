/*
 * Converts the file URIs of a show request into normalized absolute local paths. It fails on the
 * first URI that is not a local file, does not exist or, for ShowKind::Folders, is not a
 * directory.
 */
#include "kavo_ui/show_request.hpp"

#include "kavo_services/file_uris.hpp"

#include <system_error>

namespace kavo_ui {

std::expected<std::vector<std::filesystem::path>, std::string> paths_of_show_request(const std::vector<std::string>& uris,
                                                                                    ShowKind kind)
{
    std::vector<std::filesystem::path> paths;
    for (const auto& uri : uris) {
        auto path = kavo_services::path_of_file_uri(uri);
        if (!path || !path->is_absolute())
            return std::unexpected("not a local file URI: " + uri);
        // "a/../b" and a trailing "/" name the same file as the plain path; the item's folder is
        // then its parent_path().
        std::filesystem::path normal = path->lexically_normal();
        if (normal.has_relative_path() && !normal.has_filename())
            normal = normal.parent_path();
        std::error_code ec;
        // symlink_status lets a dangling symbolic link count as existing. The Folders test uses
        // status, which follows links, so a link to a folder passes it.
        auto status = std::filesystem::symlink_status(normal, ec);
        if (ec || !std::filesystem::exists(status))
            return std::unexpected("no such file: " + uri);
        if (kind == ShowKind::Folders && !std::filesystem::is_directory(std::filesystem::status(normal, ec)))
            return std::unexpected("not a folder: " + uri);
        paths.push_back(std::move(normal));
    }
    return paths;
}

}
