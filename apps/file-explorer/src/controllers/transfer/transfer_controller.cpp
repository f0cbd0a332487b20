/*
 * Plans, runs and reports file copies and moves for the job system. plan decides from the mode and
 * the devices involved whether the transfer streams bytes, and which trees, folders and devices it
 * claims. run transfers the items one by one, feeding JobProgress and collecting a Report of what
 * was placed, not placed or failed. finished turns that Report into a jobs::Operation, the items
 * still cut, the landed paths and a status line. folder_label and bytes_in are shared helpers.
 */
#include "controllers/transfer/transfer_controller.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"

namespace files::app {

using std::filesystem::path;

namespace {

std::vector<path> sources_of(const std::vector<jobs::Operation::Moved>& placed)
{
    std::vector<path> sources;
    for (const auto& moved : placed)
        sources.push_back(moved.from);
    return sources;
}

std::string drop_status(const TransferController::Report& report)
{
    bool copy = report.mode == fileops::TransferMode::Copy;
    size_t placed = report.placed.size();
    size_t failed = report.failures.size();
    std::string destination = folder_label(report.destination);
    if (copy && failed == 0 && placed > 0)
        return i18n::t_args("files-copied-to-folder", {i18n::count_arg("count", placed), i18n::arg("destination", destination)});
    if (placed == 0 && failed == 0)
        return i18n::t("files-nothing-to-move");
    if (failed == 0)
        return i18n::t_args("files-moved-to-folder", {i18n::count_arg("count", placed), i18n::arg("destination", destination)});
    return i18n::t_args("files-moved-with-failures", {i18n::count_arg("moved", placed), i18n::arg("destination", destination),
                                                      i18n::count_arg("failed", failed)});
}

}

std::string folder_label(const path& folder)
{
    // A path with no filename part, such as a root or one ending in a separator, is shown whole.
    std::string name = kavo_services::lossy_utf8(folder.filename());
    return name.empty() ? kavo_services::lossy_utf8(folder) : name;
}

uint64_t bytes_in(const std::vector<path>& items)
{
    uint64_t total = 0;
    for (const path& item : items) {
        std::error_code ec;
        // symlink_status means a top-level link counts as neither a file nor a folder and adds
        // nothing. Items whose status cannot be read are skipped.
        auto status = std::filesystem::symlink_status(item, ec);
        if (ec)
            continue;
        if (std::filesystem::is_regular_file(status)) {
            total += std::filesystem::file_size(item, ec);
            continue;
        }
        if (!std::filesystem::is_directory(status))
            continue;
        // The walk stops at the first iteration error and keeps what was counted so far. Folders
        // denied by permission are skipped, and a cancel returns the partial total.
        for (std::filesystem::recursive_directory_iterator it(item, std::filesystem::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (jobs::cancel_requested())
                return total;
            // Links inside a tree are not counted; is_regular_file follows links, hence the second
            // check.
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                total += it->file_size(ec);
        }
    }
    return total;
}

TransferController::Plan TransferController::plan(const std::vector<path>& items, const path& destination, fileops::TransferMode mode)
{
    Plan plan;
    // A transfer always claims the item trees and the destination folder; devices are claimed only
    // when bytes stream.
    plan.claims.trees = items;
    plan.claims.folders = {destination};
    auto destination_device = jobs::device_of(destination);
    plan.streams = mode == fileops::TransferMode::Copy;
    for (const path& item : items) {
        auto device = jobs::device_of(item);
        // For example, a move within one device does not stream and claims no device. A move from
        // another device streams and claims both devices, and every copy streams. An unknown
        // device is never claimed.
        if (mode == fileops::TransferMode::Copy || device != destination_device) {
            plan.streams = true;
            if (device)
                plan.claims.devices.push_back(*device);
        }
    }
    // The destination device is added once, after all the items.
    if (plan.streams && destination_device)
        plan.claims.devices.push_back(*destination_device);
    plan.title = i18n::t_args(mode == fileops::TransferMode::Copy ? "files-job-copying" : "files-job-moving",
                              {i18n::count_arg("count", items.size()), i18n::arg("destination", folder_label(destination))});
    return plan;
}

TransferController::Report TransferController::run(std::vector<path> items, path destination, fileops::TransferMode mode, bool streams,
                                                   jobs::JobProgress& progress)
{
    Report report;
    report.mode = mode;
    report.destination = std::move(destination);
    report.items = std::move(items);
    progress.set_items_total(report.items.size());
    // Bytes are totalled up front only for streaming transfers, so a same-device move tracks items
    // alone.
    if (streams)
        progress.add_bytes_total(bytes_in(report.items));
    for (size_t i = 0; i < report.items.size(); ++i) {
        const path& item = report.items[i];
        // A cancel between items marks the current item and all the rest as not placed, then stops
        // the loop.
        if (progress.cancel_requested()) {
            report.cancelled = true;
            report.not_placed.insert(report.not_placed.end(), report.items.begin() + ptrdiff_t(i), report.items.end());
            break;
        }
        progress.set_current(item);
        auto transferred = fileops::transfer_item(item, report.destination, mode);
        progress.item_done();
        if (transferred) {
            report.placed.push_back({item, *transferred});
            continue;
        }
        report.not_placed.push_back(item);
        // A cancel in the middle of an item leaves nothing of it behind and is no failure.
        if (progress.cancel_requested() && transferred.error() == jobs::k_cancelled) {
            report.cancelled = true;
            continue;
        }
        // Each failure is recorded as "path: error" so the failures sheet can name the item.
        report.failures.push_back(kavo_services::lossy_utf8(item) + ": " + transferred.error());
    }
    // Only a copy records created items, taken from the destination paths that were placed.
    if (mode == fileops::TransferMode::Copy) {
        std::vector<path> placed;
        for (const auto& moved : report.placed)
            placed.push_back(moved.to);
        report.created = jobs::created_items(placed);
    }
    return report;
}

TransferController::Finished TransferController::finished(const Report& report, Kind kind)
{
    Finished done;
    bool copy = report.mode == fileops::TransferMode::Copy;
    // No operation is made when nothing was placed. A copy keeps its created items and sources; a
    // move keeps its from/to pairs.
    if (!report.placed.empty()) {
        jobs::Operation operation;
        operation.kind = copy ? jobs::OperationKind::Copy : jobs::OperationKind::Move;
        operation.destination = report.destination;
        if (copy) {
            operation.created = report.created;
            operation.sources = sources_of(report.placed);
        } else {
            operation.moved = report.placed;
        }
        done.operation = std::move(operation);
    }
    // Only a pasted move keeps what was not placed as still cut; a drop or a copy leaves nothing
    // cut.
    if (kind == Kind::Paste && !copy)
        done.still_cut = report.not_placed;
    for (const auto& moved : report.placed)
        done.landed.push_back(moved.to);
    size_t total = report.items.size();
    size_t failed = report.failures.size();
    // A status that counts failures keeps them for the sheet that lists them.
    done.failures = report.failures;
    // A cancel takes precedence over the other texts and counts placed items out of all items, for
    // example 2 of 5 placed before the cancel.
    if (report.cancelled)
        done.status = i18n::t_args(copy ? "files-copy-cancelled" : "files-move-cancelled",
                                   {i18n::count_arg("done", report.placed.size()), i18n::count_arg("total", total)});
    else if (kind == Kind::Drop)
        done.status = drop_status(report);
    else if (failed == 0)
        done.status = i18n::t_args("files-pasted", {i18n::count_arg("count", total)});
    else
        done.status = i18n::t_args("files-pasted-with-failures", {i18n::count_arg("count", total - failed), i18n::count_arg("failed", failed)});
    return done;
}

}
