#pragma once

#include "kavo_ui/painter.hpp"

#include <filesystem>
#include <string_view>

namespace kavo_ui {

enum class Icon {
    Folder,
    File,
    FileText,
    FileImage,
    FileAudio,
    FileVideo,
    FileArchive,
    FileDocument,
    FileSpreadsheet,
    FilePresentation,
    FileCode,
    FilePdf,
    Home,
    Root,
    Trash,
    Workspace,
    Documents,
    Downloads,
    Pictures,
    Music,
    Videos,
    Back,
    Forward,
    Up,
    Menu,
    Grid,
    List,
    Refresh,
    Warning,
    // An arrow down into an open tray: taking items out of an archive.
    Extract,
};

// The icon for an item from its kind and MIME type (the path only decides special folders).
Icon icon_for_path(const std::filesystem::path& path, bool is_folder, std::string_view mime_type);

// Draws the icon into the square centred in r. Glyphs (Back … Refresh) use `ink`; item icons use
// their own palette.
void draw_icon(Painter& painter, Icon icon, const Rect& r, Color ink);

enum class LinkEmblem { Link, Broken };

// Where the emblem of an item icon drawn in `icon` goes: a small square on the lower left corner
// of the icon's square, half a small icon (so that it reads at list size), a third of a large one.
Rect link_emblem_rect(const Rect& icon);

// Marks an item icon drawn in `icon` as a symbolic link: an arrow on a light disc, or, for a link
// whose target is gone, a cross on a red disc. Drawn after the icon, over its corner.
void draw_link_emblem(Painter& painter, LinkEmblem emblem, const Rect& icon);

}
