#pragma once

#include "collab/storage_actions.hpp"
#include "command/outcome.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/operation_gate.hpp"
#include "model/directory_entry.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace files::app {

// The storage actions of the selection (Keep Offline, Use Automatic Storage, Free Local Space,
// Retry Download) and the confirmed removal of unverified local copies. The writes go to the
// platform's file system, which may take its time to answer, so they run on a worker while the
// window goes on; the outcome comes back through the runner's slot and is taken during sync.
// One change runs at a time, under the window's operation gate.
class AvailabilityController {
public:
    explicit AvailabilityController(std::function<void()> wake = kavo_ui::wake) : m_jobs(std::move(wake)) { }

    // Starts the action for the entries of the selection that qualify, in selection order. The
    // outcome now when nothing qualifies or the change cannot start; nothing when it started.
    std::optional<Outcome> start(collab::StorageAction action, std::span<const model::DirectoryEntry* const> selection,
                                 jobs::OperationGate& gate);
    // Removes the local copies the user confirmed although no replica was proven.
    std::optional<Outcome> start_destructive(std::vector<std::filesystem::path> paths, jobs::OperationGate& gate);

    // The finished change: its status, its failures, and the confirmation sheet when some local
    // copies could not be proven safe to remove. Nothing while it runs.
    std::optional<Outcome> take();
    bool running() const { return m_jobs.running(); }

private:
    std::optional<Outcome> launch(collab::StorageAction action, std::vector<std::filesystem::path> paths, jobs::OperationGate& gate);

    jobs::JobRunner<collab::StorageResult> m_jobs;
};

// What the window shows for a finished change.
Outcome storage_outcome(const collab::StorageResult& result);

}
