#pragma once

#include "command/outcome.hpp"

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

    // The confirmation to delete these items of the Trash for good.
    static Outcome confirm_purge(const std::vector<std::filesystem::path>& paths);
    // The confirmation to delete items outside the Trash for good, without passing through it
    // (Shift+Delete), and the deletion itself, safe on any thread.
    static Outcome confirm_delete(const std::vector<std::filesystem::path>& paths);
    static Outcome delete_permanently(const std::vector<std::filesystem::path>& paths);

    // What a move to Trash did, found on a worker and applied to the window by moved().
    struct Moved {
        size_t total = 0;
        size_t moved = 0;
        std::vector<std::string> failures;
        // The entries this move added to the Trash, when they could be told exactly.
        std::optional<std::vector<std::filesystem::path>> added;
        bool cancelled = false;
    };
    // Moves the items to the Trash one after another (a cancelled job stops between them).
    // Safe on any thread.
    static Moved move_to_trash(const std::vector<std::filesystem::path>& paths);
    // The window's side of a finished move: the undo record and the status.
    Outcome moved(const Moved& result);

    // The permanent steps and restoring, safe on any thread; the caller drops the undo record
    // first (forget_undo), as every Trash operation but a move does. An item restored where its
    // name is taken now goes back beside it under the first free numbered name.
    static Outcome purge(const std::vector<std::filesystem::path>& paths);
    static Outcome restore(const std::vector<std::filesystem::path>& paths);
    static Outcome empty_confirmed();
    void forget_undo() { m_undo.reset(); }

    // Restores exactly what the last move to Trash put there, while nothing else changed it,
    // each item to its own path; an item whose name is taken now fails and stays in the Trash.
    Outcome undo();
    // The confirmation to empty a Trash holding `count` items.
    Outcome empty(size_t count) const;

    bool undo_available() const { return m_undo.has_value(); }
    // Screenshots: a move to Trash that can be undone.
    void set_undo(std::vector<std::filesystem::path> trashed) { m_undo = std::move(trashed); }

private:
    // The Trash entries the last move to Trash created, while undo can restore exactly them.
    std::optional<std::vector<std::filesystem::path>> m_undo;
};

}
