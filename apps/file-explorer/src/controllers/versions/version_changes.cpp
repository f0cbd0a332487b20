/*
 * Runs history changes and merge-review preflights of a file on background runners and turns their
 * results into status outcomes and sheets for the window. A change starts with start_change, which
 * records its success text in m_pending, and ends with take_change, which clears it. A merge
 * review opens with open_merge_review, which stores the review in m_review; its verdict comes back
 * through take_merge_review and is built by merge_review_verdict.
 */
#include "controllers/versions/version_changes.hpp"

#include "model/projection_readers.hpp"
#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"

#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace files::app {

namespace {

using kavo_collab::ConflictStatus;
using kavo_collab::ConflictStrategy;

// Only status and failed are set; every other field of the Outcome keeps its default.
Outcome status_only(std::string status, bool failed)
{
    Outcome outcome;
    outcome.status = std::move(status);
    outcome.failed = failed;
    return outcome;
}

const collab::HistoryVersion* find_version(const collab::HistoryProjection& history, const collab::Uuid& id)
{
    auto it = std::find_if(history.versions.begin(), history.versions.end(), [&](const auto& v) { return v.id == id; });
    return it == history.versions.end() ? nullptr : &*it;
}

// The device a change came from. The platform names devices by their key; a name that starts
// with a key's hexadecimal text is shortened to its first 6 bytes, anything else is shown as it is.
std::string device_text(const std::string& device)
{
    // Twelve hexadecimal characters are six bytes of key text, lowercased so one key always shows
    // the same way: "ABCDEF0123456789-laptop" becomes "abcdef012345", while "laptop" comes back
    // unchanged.
    if (device.size() >= 12 && std::all_of(device.begin(), device.begin() + 12, [](unsigned char c) { return std::isxdigit(c); })) {
        std::string key = device.substr(0, 12);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return key;
    }
    return device;
}

}

// The pointers point into entry.history, so they are valid only while that entry lives unchanged;
// an entry without history gives an empty list.
std::vector<const kavo_collab::FileConflictV1*> open_conflicts(const model::DirectoryEntry& entry)
{
    std::vector<const kavo_collab::FileConflictV1*> out;
    if (entry.history)
        for (const auto& c : entry.history->conflicts)
            if (c.status == ConflictStatus::Open)
                out.push_back(&c);
    return out;
}

std::optional<ConflictSides> conflict_sides(const model::DirectoryEntry& entry, const kavo_collab::FileConflictV1& conflict)
{
    if (conflict.versions.size() < 2)
        return std::nullopt;
    auto named = [&](const collab::Uuid& id) { return std::find(conflict.versions.begin(), conflict.versions.end(), id) != conflict.versions.end(); };
    std::optional<collab::Uuid> current;
    // The availability's current version counts only when the conflict names it; otherwise the
    // history is scanned from its end, so the newest named version wins. For example conflict
    // versions {A, B}, an unnamed current C and a history listing A then B give current B and
    // other A.
    if (entry.availability && entry.availability->current_version && named(*entry.availability->current_version))
        current = entry.availability->current_version;
    if (!current && entry.history)
        for (auto it = entry.history->versions.rbegin(); it != entry.history->versions.rend() && !current; ++it)
            if (named(it->id))
                current = it->id;
    if (!current)
        current = conflict.versions.front();
    auto other = std::find_if(conflict.versions.begin(), conflict.versions.end(), [&](const auto& v) { return v != *current; });
    // Reached when every listed version equals the current one, as in {A, A}.
    if (other == conflict.versions.end())
        return std::nullopt;
    return ConflictSides{*current, *other};
}

std::string history_progress_text(const collab::HistoryControlRequest& request)
{
    const auto* resolve = std::get_if<collab::ResolveConflict>(&request);
    if (!resolve)
        return i18n::t("files-restoring-version");
    switch (resolve->strategy) {
    case ConflictStrategy::KeepCurrent: return i18n::t("files-keeping-current");
    case ConflictStrategy::UseOther: return i18n::t("files-applying-other");
    case ConflictStrategy::KeepBoth: return i18n::t("files-strategy-keep-both");
    case ConflictStrategy::Merge: return i18n::t("files-merging-versions");
    }
    return i18n::t("files-merging-versions");
}

Outcome VersionChanges::start_change(std::filesystem::path path, collab::HistoryControlRequest request)
{
    if (m_pending)
        return status_only(i18n::t("files-history-change-pending"), true);
    // A restore and a conflict resolution report different success texts; the choice waits in
    // m_pending until take_change.
    std::string success = std::holds_alternative<collab::RestoreVersion>(request) ? i18n::t("files-version-restored")
                                                                                  : i18n::t("files-conflict-resolved-signed");
    std::string progress = history_progress_text(request);
    auto started = m_changes.start(
        jobs::Threading::Detached,
        [](std::filesystem::path p, collab::HistoryControlRequest r) { return ChangeResult{collab::write_history_control(p, r)}; }, path,
        request);
    if (!started)
        return status_only(started.error().text, true);
    // m_pending is set only once the worker has started, so a failed start leaves nothing
    // outstanding; path is moved here only after it was handed to start.
    m_pending = Pending{std::move(path), std::move(success)};
    return status_only(std::move(progress), false);
}

std::optional<Outcome> VersionChanges::take_change()
{
    auto result = m_changes.take();
    if (!result)
        return std::nullopt;
    std::optional<std::string> success;
    // The success text is taken before m_pending is cleared; with nothing pending, the generic
    // saved text is used.
    if (m_pending)
        success = std::move(m_pending->success);
    m_pending.reset();
    // A failed write has already cleared m_pending, so a new change can start.
    if (!result->written)
        return status_only(result->written.error(), true);
    Outcome outcome = status_only(success.value_or(i18n::t("files-history-change-saved")), false);
    outcome.reload = true;
    return outcome;
}

Sheet VersionChanges::open_merge_review(const model::DirectoryEntry& entry, const kavo_collab::FileConflictV1& conflict)
{
    auto sides = conflict_sides(entry, conflict);
    // When the sides cannot be told apart, the conflict's last listed version is taken as
    // incoming.
    collab::Uuid incoming = sides ? sides->other : conflict.versions.back();
    std::string device;
    // device stays empty when the entry has no history or its history does not list the incoming
    // version.
    if (entry.history)
        if (const auto* version = find_version(*entry.history, incoming))
            device = device_text(version->actor.device);
    Sheet sheet;
    sheet.title = i18n::t_args("files-merge-review-title", {i18n::arg("name", entry.name)});
    sheet.summary = i18n::t("files-merge-review-checking");
    sheet.details = {i18n::t_args("files-merge-review-incoming", {i18n::arg("device", device)}), i18n::t("files-merge-review-checking-detail")};
    // The mark carries the conflict id, so the window can match the sheet it shows to this review.
    sheet.extra[std::string(k_merge_review_mark)] = kavo_collab::uuid_text(conflict.id);
    // The review is stored before the preflight starts, so take_merge_review can match the result;
    // the record falls back to a default id when the entry has none.
    m_review = Review{entry.record_id.value_or(collab::Uuid{}), conflict.id, incoming, entry.path, sheet, true};
    auto started = m_preflights.start(
        jobs::Threading::Detached,
        [](collab::Uuid id, std::filesystem::path path) { return Preflight{id, path, collab::read_merge_preflight(path, id)}; }, conflict.id,
        entry.path);
    if (!started) {
        // No preflight can run, so the verdict is given at once as unavailable, without an apply
        // button.
        m_review->pending = false;
        return merge_review_verdict(std::move(sheet), std::nullopt, conflict.id, incoming, entry.path);
    }
    return sheet;
}

std::optional<Sheet> VersionChanges::take_merge_review()
{
    auto result = m_preflights.take();
    if (!result || !m_review)
        return std::nullopt;
    // Conflict id and path must both match the remembered review; the record id is not compared.
    // m_review stays set afterwards, with pending cleared.
    if (result->conflict != m_review->conflict || result->path != m_review->path)
        return std::nullopt;
    m_review->pending = false;
    return merge_review_verdict(m_review->checking, result->projection, m_review->conflict, m_review->incoming, m_review->path);
}

Sheet merge_review_verdict(Sheet checking, const std::optional<collab::MergePreflightProjectionV1>& preflight, const collab::Uuid& conflict,
                           const collab::Uuid& incoming, const std::filesystem::path& path)
{
    Sheet sheet;
    sheet.title = std::move(checking.title);
    // Title and extra, which holds the merge review mark, carry over from the checking sheet;
    // summary and details are replaced.
    sheet.extra = std::move(checking.extra);
    if (!preflight) {
        sheet.summary = i18n::t("files-merge-review-needs-review");
        sheet.details = {i18n::t("files-merge-review-unavailable"), i18n::t("files-merge-review-no-apply")};
        return sheet;
    }
    if (!preflight->safe) {
        sheet.summary = i18n::t("files-merge-review-needs-review");
        sheet.details = {preflight->explanation, i18n::t("files-merge-review-no-apply")};
        return sheet;
    }
    sheet.summary = i18n::t("files-merge-review-safe");
    sheet.details = {preflight->explanation, i18n::t_args("files-merge-review-diff", {i18n::arg("summary", preflight->diff_summary)}),
                     i18n::t("files-merge-review-undo")};
    // Only a safe preflight yields a confirm action; it carries the path and the conflict and
    // incoming ids that the resolution needs.
    sheet.confirm = ConfirmAction{ConfirmKind::ResolveConflict, i18n::t("files-merge-apply-safe"), {path}, std::nullopt, std::pair{conflict, incoming}};
    return sheet;
}

}
