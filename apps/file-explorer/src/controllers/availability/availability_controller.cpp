/*
 * Maps storage commands to platform storage actions and filters the selection of the shown folder
 * down to the entries that qualify. The action then runs on a detached worker under the host's
 * operation gate. sync takes the finished StorageResult, refreshes the folder, and turns the
 * result into a status, failures and, when some copies need confirmation, the destructive eviction
 * sheet. evict_destructive runs the same launch for paths given to it directly.
 */
#include "controllers/availability/availability_controller.hpp"

#include "controllers/availability/availability_sheets.hpp"

namespace files::app {

namespace {

Outcome status_only(std::string status)
{
    Outcome outcome;
    outcome.status = std::move(status);
    return outcome;
}

// Commands without a storage action map to nothing, which start treats as no request.
// EvictDestructive has no command here and is started only through evict_destructive.
std::optional<collab::StorageAction> storage_action_of(CommandKind kind)
{
    switch (kind) {
    case CommandKind::KeepOffline: return collab::StorageAction::KeepOffline;
    case CommandKind::AutomaticStorage: return collab::StorageAction::UseAutomaticStorage;
    case CommandKind::FreeLocalSpace: return collab::StorageAction::FreeLocalSpace;
    case CommandKind::RetryTransfer: return collab::StorageAction::RetryDownload;
    default: return std::nullopt;
    }
}

}

// The status and failures always come from the result; the sheet is added only when some paths
// need confirmation.
Outcome storage_outcome(const collab::StorageResult& result)
{
    Outcome outcome;
    outcome.status = collab::storage_result_message(result);
    outcome.failures = result.failures;
    if (!result.needs_confirmation.empty())
        outcome.sheet = destructive_eviction_sheet(result.needs_confirmation);
    return outcome;
}

void AvailabilityController::start(CommandKind kind, const std::vector<size_t>& indices)
{
    auto action = storage_action_of(kind);
    if (!action)
        return;
    const auto& entries = m_host.shown_folder().entries();
    std::vector<std::filesystem::path> paths;
    // Indices outside the entries are skipped, and the order of the indices is kept.
    for (size_t i : indices)
        if (i < entries.size() && collab::is_candidate(*action, entries[i]))
            paths.push_back(entries[i].path);
    if (paths.empty()) {
        m_host.apply(status_only(collab::no_candidate_message(*action)));
        return;
    }
    launch(*action, std::move(paths));
}

void AvailabilityController::evict_destructive(std::vector<std::filesystem::path> paths)
{
    if (paths.empty()) {
        m_host.apply(status_only(collab::no_candidate_message(collab::StorageAction::EvictDestructive)));
        return;
    }
    launch(collab::StorageAction::EvictDestructive, std::move(paths));
}

void AvailabilityController::launch(collab::StorageAction action, std::vector<std::filesystem::path> paths)
{
    // If the gate is busy, its reason becomes the status and nothing starts; otherwise the hold is
    // passed on to start_holding.
    auto hold = m_host.operations().try_begin();
    if (!hold) {
        m_host.apply(status_only(hold.error().text));
        return;
    }
    // Counted before paths moves into the job, so a refused start can still report how many paths
    // were asked for.
    size_t count = paths.size();
    auto started = m_jobs.start_holding(std::move(*hold), jobs::Threading::Detached, collab::perform_storage_action, action, std::move(paths));
    if (started)
        return;
    // No thread: nothing was written, and the status says why.
    collab::StorageResult refused{action, count, {started.error().text}, {}};
    m_host.apply(storage_outcome(refused));
}

// Needs exactly one in-range entry that has an availability; otherwise it returns an error string
// and opens nothing. On success it returns a JSON null.
AvailabilityController::Invoked AvailabilityController::show(const std::vector<size_t>& indices)
{
    const auto& entries = m_host.shown_folder().entries();
    if (indices.size() != 1 || indices.front() >= entries.size() || !entries[indices.front()].availability)
        return std::unexpected("file operation could not be applied");
    m_host.open_sheet(availability_sheet(entries[indices.front()]));
    return kavo_actions::Json(nullptr);
}

void AvailabilityController::sync()
{
    // take yields nothing while the job runs or when no result is waiting, so calling sync then
    // does nothing.
    auto result = m_jobs.take();
    if (!result)
        return;
    // The platform has taken the requests; what it changed at once (a pin, an eviction) shows
    // now, the rest with the refreshes that follow. The refresh keeps the selection and comes
    // before the outcome, whose status it would not clear anyway.
    m_host.refresh_shown_folder();
    m_host.apply(storage_outcome(*result));
}

}
