/*
 * Undoes and redoes file operations on disk. Moves and renames go through move_all, which first
 * checks every pair and then moves each with move_exactly; move_exactly falls back to the transfer
 * engine across file systems. Creating kinds are undone by removing the created items, but only
 * after every source still exists and no created item has changed since its recorded print. Redo
 * creates again and records the new created items. Trash and favourite kinds are refused with a
 * message, since they have their own undo.
 */
#include "window/operation_undo.hpp"

#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "archives/archive_names.hpp"
#include "fileops/names.hpp"
#include "fileops/os_text.hpp"
#include "fileops/rename_no_replace.hpp"
#include "fileops/transfer_engine.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::jobs {

namespace {

using std::filesystem::path;

// lstat, so a symlink counts by itself, whether or not its target exists.
bool item_exists(const path& item)
{
    struct stat status {};
    return ::lstat(item.c_str(), &status) == 0;
}

// The path in curly quotes, for messages.
std::string named(const path& item) { return "“" + kavo_services::lossy_utf8(item) + "”"; }

// Moves the item at `from` to exactly `to`, never replacing anything: one rename within a file
// system, else a move by the transfer engine and a rename to the name asked for.
std::expected<void, std::string> move_exactly(const path& from, const path& to)
{
    auto renamed = fileops::rename_no_replace(from, to);
    if (renamed)
        return {};
    // Only EXDEV, a rename across file systems, falls back; every other error is reported.
    if (renamed.error() != EXDEV)
        return std::unexpected(kavo_services::lossy_utf8(from) + ": " + fileops::os_text(renamed.error()));
    // The engine places the item in the target folder under a name it chooses. For example, /a/x
    // to /b/y may land as /b/x, which is then renamed to /b/y.
    auto placed = fileops::transfer_item(from, to.parent_path(), fileops::TransferMode::Move);
    if (!placed)
        return std::unexpected(kavo_services::lossy_utf8(from) + ": " + placed.error());
    if (*placed == to)
        return {};
    // The second rename also never replaces anything; when it fails, the item stays under the name
    // the engine gave it.
    if (auto named_again = fileops::rename_no_replace(*placed, to); !named_again)
        return std::unexpected(kavo_services::lossy_utf8(*placed) + ": " + fileops::os_text(named_again.error()));
    return {};
}

// Moves each pair, after checking all of them: every item is where the move starts and nothing
// is where it ends.
std::expected<void, std::string> move_all(const std::vector<std::pair<path, path>>& moves)
{
    // Every pair is checked before anything moves: a source that is gone gives ENOENT and a taken
    // target gives EEXIST.
    for (const auto& [from, to] : moves) {
        if (!item_exists(from))
            return std::unexpected(named(from) + ": " + fileops::os_text(ENOENT));
        if (item_exists(to))
            return std::unexpected(named(to) + ": " + fileops::os_text(EEXIST));
    }
    // Stops at the first move that fails and returns its error.
    for (const auto& [from, to] : moves)
        if (auto moved = move_exactly(from, to); !moved)
            return moved;
    return {};
}

// Collects the paths that were made and joins the errors with "; ", for example "a: e1; b: e2".
std::vector<path> paths_of(const std::vector<std::expected<path, std::string>>& outcomes, std::string& errors)
{
    std::vector<path> made;
    for (const auto& outcome : outcomes) {
        if (outcome)
            made.push_back(*outcome);
        else
            errors += (errors.empty() ? "" : "; ") + outcome.error();
    }
    return made;
}

}

std::expected<void, UndoFailure> undo_operation(const Operation& operation)
{
    switch (operation.kind) {
    case OperationKind::Rename:
    case OperationKind::Move: {
        std::vector<std::pair<path, path>> moves;
        for (const auto& moved : operation.moved)
            moves.emplace_back(moved.to, moved.from);
        if (auto moved = move_all(moves); !moved)
            return std::unexpected(UndoFailure{moved.error(), std::nullopt});
        return {};
    }
    case OperationKind::Trash: return std::unexpected(UndoFailure{"the Trash keeps its own record", std::nullopt});
    case OperationKind::AddFavourite:
    case OperationKind::RemoveFavourite: return std::unexpected(UndoFailure{"favourites are no file operation", std::nullopt});
    // All other kinds are creating kinds and fall through to removal.
    default: break;
    }
    // Without what it was made from, a created item may be the only copy left.
    for (const path& source : operation.sources)
        if (!item_exists(source))
            return std::unexpected(UndoFailure{named(source) + ": " + fileops::os_text(ENOENT), std::nullopt});
    // An item whose print no longer matches stops the undo, and the failure names it in `changed`.
    for (const auto& created : operation.created)
        if (changed_since(created.item, created.print))
            return std::unexpected(UndoFailure{named(created.item), created.item});
    // Removal starts only after all checks have passed.
    for (const auto& created : operation.created)
        if (auto removed = fileops::remove_path(created.item); !removed)
            return std::unexpected(UndoFailure{kavo_services::lossy_utf8(created.item) + ": " + removed.error(), std::nullopt});
    return {};
}

std::expected<Operation, std::string> redo_operation(const Operation& operation)
{
    // A copy keeps kind, sources and destination; only what was created is replaced.
    Operation again = operation;
    std::string errors;
    switch (operation.kind) {
    case OperationKind::Rename:
    case OperationKind::Move: {
        std::vector<std::pair<path, path>> moves;
        for (const auto& moved : operation.moved)
            moves.emplace_back(moved.from, moved.to);
        if (auto moved = move_all(moves); !moved)
            return std::unexpected(moved.error());
        return again;
    }
    case OperationKind::Trash: return std::unexpected("the Trash keeps its own record");
    case OperationKind::AddFavourite:
    case OperationKind::RemoveFavourite: return std::unexpected("favourites are no file operation");
    case OperationKind::Copy:
    case OperationKind::NewFile: {
        std::vector<std::expected<path, std::string>> outcomes;
        // Each source is copied into the destination again, and a failure does not stop the
        // others.
        for (const path& source : operation.sources)
            outcomes.push_back(fileops::transfer_item(source, operation.destination, fileops::TransferMode::Copy));
        // Only successful copies are recorded; when any copy failed, the joined errors are
        // returned instead of the operation.
        again.created = created_items(paths_of(outcomes, errors));
        break;
    }
    case OperationKind::NewFolder: {
        // Made again in the destination under the recorded name.
        auto made = fileops::create_folder(operation.destination, operation.name);
        if (!made)
            return std::unexpected(made.error().text);
        again.created = created_items({*made});
        break;
    }
    case OperationKind::Extract: {
        again.created.clear();
        for (const path& archive : operation.sources) {
            auto extracted = fileops::extract_archive(archive);
            if (!extracted)
                errors += (errors.empty() ? "" : "; ") + kavo_services::lossy_utf8(archive) + ": " + extracted.error().text;
            else if (extracted->print)
                again.created.push_back({extracted->item, *extracted->print});
        }
        break;
    }
    case OperationKind::Compress: {
        // The zip's path is derived again from the destination and the sources.
        path zip = fileops::zip_destination(operation.destination, operation.sources);
        auto made = fileops::create_zip(zip, operation.sources);
        if (!made)
            return std::unexpected(made.error().text);
        again.created = created_items({zip});
        break;
    }
    }
    // Any error collected by the creating kinds makes the whole redo an error.
    if (!errors.empty())
        return std::unexpected(errors);
    return again;
}

}
