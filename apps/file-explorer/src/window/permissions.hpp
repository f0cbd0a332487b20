#pragma once

#include "command/outcome.hpp"
#include "command/sheet.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace files::app {

// Who may read, change and run an item, as a few choices a user can tell apart, rather than
// nine bits: each gives a file's and a folder's bits (a folder needs x to be opened).
struct PermissionPreset {
    const char* key;  // the catalog key of the choice
    mode_t file_mode;
    mode_t folder_mode;
};
std::span<const PermissionPreset> permission_presets();

// The bits an item gets from a preset. A file loses its set-id bits, which no choice here should
// hand out by accident; a folder keeps set-group-id and sticky, which say how items in it are made.
mode_t preset_mode(const PermissionPreset& preset, mode_t old_mode);

// The items among `paths` whose permissions this user may change: those it owns, links aside
// (a link has no bits of its own).
std::vector<std::filesystem::path> owned_items(const std::vector<std::filesystem::path>& paths);

// The sheet that offers the presets for these items, the one they all have now chosen, if any.
Sheet permissions_sheet(const std::vector<std::filesystem::path>& owned, const std::string& subject);

// Gives each item the preset's bits, never following a link; the status counts the items
// changed and lists each failure.
Outcome apply_permissions(const std::vector<std::filesystem::path>& paths, size_t preset);

}
