/*
 * Runs the archive commands of the shown folder as jobs. Each public method gathers its paths and
 * job claims (the trees it reads, the folders it writes into, and their devices), then starts a
 * job whose worker does the archive work and returns a Finish callback for the window's thread.
 * That callback records the undo operation for what was created, reloads or selects the listing,
 * and sets the status or failure text. Extraction gathers its results in an Extracted record,
 * which passes the worker's outcome over to that callback.
 */
#include "controllers/archive/archive_controller.hpp"

#include "archives/archive_create.hpp"
#include "archives/archive_extract.hpp"
#include "archives/archive_kind.hpp"
#include "archives/archive_names.hpp"
#include "controllers/transfer/transfer_controller.hpp"
#include "fileops/file_clipboard.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

#include <memory>

namespace files::app {

using std::filesystem::path;

namespace {

// An outcome that only asks the host to list the shown folder again.
Outcome reloaded()
{
    Outcome outcome;
    outcome.reload = true;
    return outcome;
}

// An outcome that only carries an operation for the undo history.
Outcome recorded(jobs::Operation operation)
{
    Outcome outcome;
    outcome.operation = std::move(operation);
    return outcome;
}

// What an extraction did, carried from the worker to the window's thread.
struct Extracted {
    // Files placed across all archives, summed from each extraction's file list; this is the count
    // in the status text.
    size_t total = 0;
    std::vector<std::string> failures;
    // One created item and its print for each archive whose result could be printed; these alone
    // make up the Extract operation.
    std::vector<jobs::Operation::Created> prints;
    // Every archive that extracted, printed or not; left empty when nothing was placed.
    std::vector<path> extracted_from;
    // Set when a cancel is seen before an archive starts, or right after one fails.
    bool cancelled = false;
};

// Extracts the archives in order and stops before the next one once a cancel is requested. A
// failure seen while a cancel is requested counts as the cancel and is not listed; otherwise the
// archive's path and error text join the failures and the loop goes on.
Extracted extract_each(const std::vector<path>& archives, jobs::JobProgress& progress)
{
    Extracted done;
    for (const path& archive : archives) {
        if (progress.cancel_requested()) {
            done.cancelled = true;
            break;
        }
        auto extracted = fileops::extract_archive(archive);
        if (extracted) {
            done.total += extracted->files.size();
            // An item that could not be printed is left out, so undo never claims it.
            if (extracted->print)
                done.prints.push_back({extracted->item, *extracted->print});
            done.extracted_from.push_back(archive);
        } else if (progress.cancel_requested()) {
            done.cancelled = true;
            break;
        } else {
            done.failures.push_back(kavo_services::lossy_utf8(archive) + ": " + extracted.error().text);
        }
    }
    return done;
}

void finish_extract(ControllerHost& host, Extracted done, bool browsed)
{
    // Collected before done.prints is moved into the operation below.
    std::vector<path> placed;
    for (const auto& print : done.prints)
        placed.push_back(print.item);
    // Judged on extracted_from rather than prints, so an archive that extracted without a print
    // still counts as having placed something.
    bool placed_nothing = done.extracted_from.empty();
    bool printed = !done.prints.empty();
    if (printed)
        host.apply(recorded(jobs::Operation{jobs::OperationKind::Extract, {}, std::move(done.prints), std::move(done.extracted_from), {}, {}}));
    if (!browsed) {
        host.apply(reloaded());
        host.select_placed(placed);
    }
    // For example, with three archives outside a browsed one, where two extract 5 files and one
    // fails: nothing is cancelled and placed_nothing is false, so the partial message reports a
    // count of 5 and the one failure. A browsed extraction has a single archive, so any failure
    // there means nothing was placed.
    auto& failures = done.failures;
    // A cancel is no failure, unless some archive failed before it.
    if (done.cancelled && !printed && failures.empty())
        host.set_status(i18n::t("files-extract-cancelled"));
    else if (done.cancelled && !printed)
        host.set_failure(i18n::t("files-extract-cancelled"), std::move(failures));
    // "Extracted 0 files" would read like a success: an extraction that placed nothing failed.
    else if ((browsed || placed_nothing) && !failures.empty())
        host.set_failure(i18n::t_args("files-archive-extract-failed", {i18n::arg("error", join_failures(failures))}));
    else if (failures.empty())
        host.set_status(i18n::t_args("files-archive-extracted", {i18n::count_arg("count", done.total)}));
    else
        host.set_failure(i18n::t_args("files-archive-extracted-partial",
                                      {i18n::count_arg("count", done.total), i18n::arg("failures", join_failures(failures))}),
                         failures);
}

}

// Refuses an empty selection, then derives the ZIP's path from the folder and the sources. It
// claims the source trees, the folder the ZIP is written into, and that folder's device.
void ArchiveController::compress(const std::vector<size_t>& indices)
{
    auto sources = m_host.shown_folder().paths_of(indices);
    if (sources.empty()) {
        m_host.set_failure(i18n::t("files-archive-select-compress"));
        return;
    }
    path folder = m_host.shown_folder().current_dir();
    path zip = fileops::zip_destination(folder, sources);
    jobs::JobClaims claims;
    claims.trees = sources;
    claims.folders = {folder};
    if (auto device = jobs::device_of(folder))
        claims.devices.push_back(*device);
    std::string title = i18n::t_args("files-job-compressing", {i18n::arg("name", kavo_services::lossy_utf8(zip.filename()))});
    // The cancel flag is read after create_zip returns, so a failed create while a cancel is
    // requested is reported as cancelled, not as failed. Prints are taken only when the ZIP
    // exists.
    m_host.start_job(std::move(title), std::move(claims), [this, sources, folder, zip](jobs::JobProgress& progress) {
        progress.set_items_total(sources.size());
        progress.add_bytes_total(bytes_in(sources));
        auto created = fileops::create_zip(zip, sources);
        bool cancelled = progress.cancel_requested();
        std::vector<jobs::Operation::Created> prints = created ? jobs::created_items({zip}) : std::vector<jobs::Operation::Created>{};
        return jobs::Finish([this, created, cancelled, sources, folder, zip, prints = std::move(prints)] {
            if (!created) {
                if (cancelled)
                    m_host.set_status(i18n::t("files-compress-cancelled"));
                else
                    m_host.set_failure(i18n::t_args("files-archive-create-failed", {i18n::arg("error", created.error().text)}));
                return;
            }
            // The operation holds the ZIP's print, the sources and the folder, and is applied
            // before the reload and the rename offer.
            m_host.apply(recorded(jobs::Operation{jobs::OperationKind::Compress, {}, prints, sources, folder, {}}));
            m_host.apply(reloaded());
            // The name came from the selection; the user may want another one, as for a new folder.
            m_host.offer_name_of_created(folder, zip);
            auto name = i18n::arg("name", kavo_services::lossy_utf8(zip.filename()));
            // A nonzero left_out count from create_zip gets its own message naming how many
            // sources were left out.
            if (created->left_out == 0)
                m_host.set_status(i18n::t_args("files-archive-created", {std::move(name)}));
            else
                m_host.set_status(i18n::t_args("files-archive-created-left-out", {std::move(name), i18n::count_arg("count", created->left_out)}));
        });
    });
}

// With nothing selected in a browsed archive, that archive is the only one; otherwise the selected
// paths that archive_kind recognises are used and other entries are skipped silently. Each
// archive's tree, parent folder and device are claimed.
void ArchiveController::extract(const std::vector<size_t>& indices)
{
    // Without a selection inside a browsed archive: the archive itself ("Extract Archive").
    const auto& browsing = m_host.shown_folder().archive();
    bool browsed = indices.empty() && browsing;
    std::vector<path> archives;
    if (browsed) {
        archives.push_back(browsing->first);
    } else {
        for (const auto& p : m_host.shown_folder().paths_of(indices))
            if (fileops::archive_kind(p))
                archives.push_back(p);
    }
    if (archives.empty()) {
        m_host.set_failure(i18n::t("files-archive-select"));
        return;
    }
    jobs::JobClaims claims;
    claims.trees = archives;
    for (const path& archive : archives) {
        claims.folders.push_back(archive.parent_path());
        if (auto device = jobs::device_of(archive))
            claims.devices.push_back(*device);
    }
    std::string title = i18n::t_args("files-job-extracting", {i18n::arg("name", kavo_services::lossy_utf8(archives.front().filename()))});
    m_host.start_job(std::move(title), std::move(claims), [this, archives, browsed](jobs::JobProgress& progress) {
        // The record lives behind a shared_ptr, so the finish callback captures a pointer and
        // moves the record out when it runs.
        auto done = std::make_shared<Extracted>(extract_each(archives, progress));
        return jobs::Finish([this, done, browsed] { finish_extract(m_host, std::move(*done), browsed); });
    });
}

// Claims the archive's tree, the destination folder, and the devices of both paths, which may add
// the same device twice.
void ArchiveController::paste_members(path archive, std::vector<path> items, path destination)
{
    jobs::JobClaims claims;
    claims.trees = {archive};
    claims.folders = {destination};
    for (const path& at : {archive, destination})
        if (auto device = jobs::device_of(at))
            claims.devices.push_back(*device);
    std::string title = i18n::t_args("files-job-copying", {i18n::count_arg("count", items.size()), i18n::arg("destination", folder_label(destination))});
    // This worker ignores its progress, so it sets no totals and never checks for a cancel.
    m_host.start_job(std::move(title), std::move(claims), [this, archive, items, destination](jobs::JobProgress&) {
        std::vector<path> members;
        members.reserve(items.size());
        for (const auto& item : items)
            members.push_back(fileops::member_path(archive, item));
        auto outcomes = fileops::extract_members(archive, members, destination);
        std::vector<std::string> failures;
        // Outcomes are paired with items by index, so each failure names the item at the same
        // position.
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (!outcomes[i])
                failures.push_back(kavo_services::lossy_utf8(items[i]) + ": " + outcomes[i].error().text);
        size_t total = items.size();
        return jobs::Finish([this, failures = std::move(failures), total]() mutable {
            m_host.apply(reloaded());
            if (failures.empty()) {
                m_host.set_status(i18n::t_args("files-pasted", {i18n::count_arg("count", total)}));
                return;
            }
            // The pasted count is the total less the failures: for example, 4 items with 1 failure
            // report 3 pasted and 1 failed.
            std::string text = i18n::t_args("files-pasted-with-errors", {i18n::count_arg("count", total - failures.size()),
                                                                         i18n::count_arg("failed", failures.size()),
                                                                         i18n::arg("failures", join_failures(failures))});
            m_host.set_failure(std::move(text), std::move(failures));
        });
    });
}

}
