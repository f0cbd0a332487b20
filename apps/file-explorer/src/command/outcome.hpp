#pragma once

#include "command/sheet.hpp"
#include "jobs/undo_history.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// What an operation of a controller asks of the window when it is done: list the folder anew
// (and select an entry in it), open a sheet, say how it went. The window applies them in that order, so the status a load
// would clear is the operation's own.
// Failures as a status shows them inline: "path: reason; path: reason".
inline std::string join_failures(const std::vector<std::string>& failures)
{
    std::string text;
    for (const auto& failure : failures)
        text += (text.empty() ? "" : "; ") + failure;
    return text;
}

struct Outcome {
    bool reload = false;
    // The entry to select once the folder is listed anew.
    std::optional<std::filesystem::path> select;
    std::optional<Sheet> sheet;
    std::optional<std::string> status;
    // "path: reason" for each item the status counts as failed.
    std::vector<std::string> failures = {};
    // The status tells of a failure (also when there is no list of items).
    bool failed = false;
    // What the operation did, for undo and redo.
    std::optional<jobs::Operation> operation = std::nullopt;
};

}
