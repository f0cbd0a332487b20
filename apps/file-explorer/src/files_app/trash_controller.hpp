#pragma once

#include "files_app/outcome.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace files::app {

// The Trash as the window uses it: moving there with an exact undo, restoring, deleting
// permanently and emptying, each permanent step only after a confirmation sheet.
class TrashController {
public:
    // The Trash folder this user's deleted files go to, when it can be located.
    static std::optional<std::filesystem::path> folder();
    // Whether a folder lies inside it.
    static bool contains(const std::filesystem::path& path);

    // Outside the Trash the paths move there; inside, the confirmation to delete them for good.
    Outcome delete_paths(const std::vector<std::filesystem::path>& paths, bool inside_trash);
    Outcome purge(const std::vector<std::filesystem::path>& paths);
    Outcome restore(const std::vector<std::filesystem::path>& paths);
    // Restores exactly what the last move to Trash put there, while nothing else changed it.
    Outcome undo();
    // The confirmation to empty a Trash holding `count` items.
    Outcome empty(size_t count) const;
    Outcome empty_confirmed();

    bool undo_available() const { return m_undo.has_value(); }
    // Screenshots: a move to Trash that can be undone.
    void set_undo(std::vector<std::filesystem::path> trashed) { m_undo = std::move(trashed); }

private:
    // The Trash entries the last move to Trash created, while undo can restore exactly them.
    std::optional<std::vector<std::filesystem::path>> m_undo;
};

}
