/*
 * Builds the text of an entry's Availability sheet and of the confirmation before removing local
 * copies, with every string taken from the i18n catalog. availability_sheet always fills the title
 * and summary. Only when the entry has an availability projection does it add detail lines, in
 * this order: residency, storage policy, replicas, then any transfer phase.
 * destructive_eviction_sheet moves its paths into the confirm action, so confirming acts on
 * exactly the paths the sheet was built with.
 */
#include "controllers/availability/availability_sheets.hpp"

#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"

namespace files::app {

namespace {

using collab::Residency;
using i18n::arg;
using i18n::count_arg;

std::string bytes_text(uint64_t bytes) { return i18n::format_bytes(bytes); }

// A partly stored item shows only the bytes held locally (resident_bytes), while a fully stored
// one shows its whole size (bytes).
std::string stored_line(const Residency& r)
{
    switch (r.state) {
    case Residency::State::NotResident: return i18n::t("files-not-stored");
    case Residency::State::Partial: return i18n::t_args("files-partly-stored", {arg("bytes", bytes_text(r.resident_bytes))});
    case Residency::State::Resident: return i18n::t_args("files-stored", {arg("bytes", bytes_text(r.bytes))});
    }
    return {};
}

// Maps a phase to its catalog key, and any value outside the listed enumerators falls back to the
// idle key.
const char* phase_key(collab::TransferPhase phase)
{
    switch (phase) {
    case collab::TransferPhase::Idle: return "files-transfer-idle";
    case collab::TransferPhase::Queued: return "files-transfer-queued";
    case collab::TransferPhase::Downloading: return "files-transfer-downloading";
    case collab::TransferPhase::Uploading: return "files-transfer-uploading";
    case collab::TransferPhase::Verifying: return "files-transfer-verifying";
    }
    return "files-transfer-idle";
}

}

std::string properties_summary(const model::DirectoryEntry& entry)
{
    // Any truthy record_id picks the collaborative wording; an entry without one gets the plain
    // summary.
    return i18n::t(entry.record_id ? "files-properties-collab-summary" : "files-properties-summary");
}

Sheet availability_sheet(const model::DirectoryEntry& entry)
{
    Sheet sheet;
    sheet.title = i18n::t_args("files-availability-title", {arg("name", entry.name)});
    sheet.summary = properties_summary(entry);
    // With no availability projection, the sheet carries only its title and summary.
    if (!entry.availability)
        return sheet;
    const auto& a = *entry.availability;
    sheet.details.push_back(stored_line(a.residency));
    // An unpinned item reads as automatic storage; a pinned one reads as kept offline, worded as
    // coming from a parent folder when the policy is inherited.
    sheet.details.push_back(i18n::t(!a.pinned() ? "files-automatic-storage" : a.policy_inherited ? "files-kept-offline-parent" : "files-kept-offline"));
    // Replica counts are shown only when known; otherwise a single line says they are unverified.
    if (a.replicas.known)
        sheet.details.push_back(i18n::t_args("files-replica-counts", {count_arg("reachable", a.replicas.reachable), count_arg("durable", a.replicas.durable)}));
    else
        sheet.details.push_back(i18n::t("files-replica-unverified"));
    if (a.transfer)
        sheet.details.push_back(i18n::t_args("files-transfer-state", {arg("state", i18n::t(phase_key(a.transfer->phase)))}));
    return sheet;
}

Sheet destructive_eviction_sheet(std::vector<std::filesystem::path> paths)
{
    Sheet sheet;
    sheet.title = i18n::t("files-destructive-eviction-title");
    sheet.summary = i18n::t_args("files-destructive-eviction-summary", {count_arg("count", paths.size())});
    sheet.details = {
        i18n::t("files-destructive-eviction-no-replica"),
        i18n::t("files-destructive-eviction-loss"),
        i18n::t("files-destructive-eviction-protected"),
    };
    // The paths move into the confirm action, so the sheet holds them only there.
    sheet.confirm = ConfirmAction{ConfirmKind::FreeLocalSpace, i18n::t("files-destructive-eviction-confirm"), std::move(paths), {}, {}};
    return sheet;
}

}
