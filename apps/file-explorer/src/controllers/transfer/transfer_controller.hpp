#pragma once

#include "fileops/transfer_engine.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/job_progress.hpp"
#include "jobs/undo_history.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// A folder's name as job titles and statuses say it; the whole path for the root.
std::string folder_label(const std::filesystem::path& folder);
// The bytes a copy of these items will write: regular files, links not followed. A job that is
// cancelled meanwhile stops counting.
uint64_t bytes_in(const std::vector<std::filesystem::path>& items);

// Copies and moves of several items into one folder, as a job: what the job holds, the work on
// the worker, and what the window does with its report.
class TransferController {
public:
    // Paste: from the clipboard; Drop: a drag inside the window; Handed: files another
    // application dropped (said as a paste, but the clipboard is not theirs).
    enum class Kind { Paste, Drop, Handed };

    // The job a transfer runs as: its title, what it holds, and whether data streams (a move
    // within one file system is a rename per item: nothing to queue behind other copies).
    struct Plan {
        std::string title;
        jobs::JobClaims claims;
        bool streams = false;
    };
    static Plan plan(const std::vector<std::filesystem::path>& items, const std::filesystem::path& destination, fileops::TransferMode mode);

    // What a copy or move of several items did.
    struct Report {
        fileops::TransferMode mode = fileops::TransferMode::Copy;
        std::filesystem::path destination;
        std::vector<std::filesystem::path> items;
        // Each item that arrived, and where.
        std::vector<jobs::Operation::Moved> placed;
        // Items that did not arrive, those a cancel left untouched included.
        std::vector<std::filesystem::path> not_placed;
        std::vector<std::string> failures;
        // Copies: the prints of what was placed, for an exact undo.
        std::vector<jobs::Operation::Created> created;
        bool cancelled = false;
    };
    // The worker's side: each item in turn, until the job is cancelled.
    static Report run(std::vector<std::filesystem::path> items, std::filesystem::path destination, fileops::TransferMode mode, bool streams,
                      jobs::JobProgress& progress);

    // The window's side of a finished transfer.
    struct Finished {
        // The undo record, when anything arrived.
        std::optional<jobs::Operation> operation;
        // What arrived, to be selected.
        std::vector<std::filesystem::path> landed;
        // After a paste of cut items, those that did not move: they go back on the clipboard,
        // still cut, unless the user put something else there meanwhile.
        std::vector<std::filesystem::path> still_cut;
        std::string status;
        std::vector<std::string> failures;
    };
    static Finished finished(const Report& report, Kind kind);
};

}
