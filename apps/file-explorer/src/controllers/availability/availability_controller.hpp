#pragma once

#include "collab/storage_actions.hpp"
#include "command/command.hpp"
#include "controllers/controller_host.hpp"
#include "jobs/job_runner.hpp"

#include "kavo_actions/actions.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// The storage actions of the selection (Keep Offline, Use Automatic Storage, Free Local Space,
// Retry Download), the confirmed removal of unverified local copies, and the Availability sheet.
// The writes go to the platform's file system, which may take its time to answer, so they run on
// a worker while the window goes on; the outcome comes back through the runner's slot and is
// taken during sync. One change runs at a time, under the host's operation gate.
class AvailabilityController {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    explicit AvailabilityController(ControllerHost& host, std::function<void()> wake = kavo_ui::wake) : m_host(host), m_jobs(std::move(wake)) { }

    // Starts the storage action of `kind` for the entries at `indices` of the shown folder that
    // qualify, in that order; says so when none does or the change cannot start. Nothing for a
    // kind that is no storage action.
    void start(CommandKind kind, const std::vector<size_t>& indices);
    // Removes the local copies the user confirmed although no replica was proven.
    void evict_destructive(std::vector<std::filesystem::path> paths);
    // The Availability sheet of the one entry at `indices`, which must have an availability.
    Invoked show(const std::vector<size_t>& indices);

    // Applies the finished change, after listing the shown folder again: its status, its
    // failures, and the confirmation sheet when some local copies could not be proven safe to
    // remove. Nothing while it runs.
    void sync();
    bool running() const { return m_jobs.running(); }

private:
    void launch(collab::StorageAction action, std::vector<std::filesystem::path> paths);

    ControllerHost& m_host;
    jobs::JobRunner<collab::StorageResult> m_jobs;
};

// What the window shows for a finished change.
Outcome storage_outcome(const collab::StorageResult& result);

}
