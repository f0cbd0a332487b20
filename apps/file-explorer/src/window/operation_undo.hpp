#pragma once

#include "jobs/undo_history.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace files::jobs {

// Takes back a Rename, Move or one of the creating kinds, exactly or not at all: every check
// runs before anything changes. Creations are removed only while each created item is exactly as
// the operation left it and what it was made from still exists (otherwise it may be the user's
// only copy); moved items go back under their old names and never replace anything. Runs on a
// worker; the text says why nothing was done, or what failed.
struct UndoFailure {
    std::string error;
    // The item that is no longer as the operation left it, when that is why.
    std::optional<std::filesystem::path> changed;
};
std::expected<void, UndoFailure> undo_operation(const Operation& operation);
// Does a Rename, Move or creating operation again; gives the operation as it was done this time.
std::expected<Operation, std::string> redo_operation(const Operation& operation);

}
