/*
 * Connects a file's collaborative history to the shared history panel: it converts history
 * versions into panel items, marks heads, open conflicts and the current version, and supplies the
 * callbacks and localized texts the panel calls. Pages come from the paged history read, with the
 * full projection as fallback for the first page. A restore or its undo needs the encoded review
 * text from read_review first, and when the platform answers still applying, read_result is polled
 * with the returned intent id until the outcome is in.
 */
#include "controllers/versions/version_source.hpp"

#include "collab/history_control.hpp"
#include "command/app_id.hpp"
#include "model/projection_readers.hpp"
#include "i18n/catalog.hpp"
#include "i18n/plain_texts.hpp"
#include "i18n/formatters.hpp"

#include "kavo_services/hex.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>

namespace files::app {

namespace {

using kavo_ui::HistoryOutcome;


kavo_ui::HistoryVersionItem item_of(const collab::HistoryVersion& v)
{
    kavo_ui::HistoryVersionItem item;
    item.id = kavo_collab::uuid_text(v.id);
    item.action = collab::history_action_text(v.provenance);
    item.person = v.actor.person;
    item.device = v.actor.device;
    // The time is formatted from a signed value, so timestamps above INT64_MAX are clamped to it
    // instead of wrapping to negative numbers.
    item.time = i18n::format_epoch_ms(int64_t(std::min<uint64_t>(v.timestamp_ms, INT64_MAX)));
    // The content identity is set only when the version has a content hash; the metadata identity
    // is always set.
    if (v.content_hash)
        item.content_identity = kavo_services::to_hex(*v.content_hash);
    item.metadata_identity = kavo_services::to_hex(v.metadata_hash);
    return item;
}

std::optional<collab::HistoryTarget> collab_target(const kavo_ui::HistoryTarget& target)
{
    // An unparsable record id gives nothing, which every caller here answers with InvalidRequest.
    auto record = kavo_collab::parse_uuid(target.record_id);
    if (!record)
        return std::nullopt;
    return collab::HistoryTarget{*record, target.path};
}

std::optional<collab::Uuid> current_version(const std::filesystem::path& path)
{
    auto availability = collab::read_availability(path);
    // Nothing when the availability cannot be read or names no current version.
    return availability ? availability->current_version : std::nullopt;
}

// Marks the heads, the versions of open conflicts and the current version (when it is not known,
// the newest head).
void mark(kavo_ui::HistoryPage& page, const std::vector<collab::Uuid>& heads, const std::vector<kavo_collab::FileConflictV1>& conflicts,
          std::optional<collab::Uuid> current)
{
    // Items hold ids as text, so each id is turned into text for the comparison.
    auto text = [](const collab::Uuid& id) { return kavo_collab::uuid_text(id); };
    for (auto& item : page.versions) {
        item.head = std::any_of(heads.begin(), heads.end(), [&](const auto& h) { return text(h) == item.id; });
        // Only open conflicts mark a version.
        item.in_conflict = std::any_of(conflicts.begin(), conflicts.end(), [&](const auto& c) {
            return c.status == kavo_collab::ConflictStatus::Open
                && std::any_of(c.versions.begin(), c.versions.end(), [&](const auto& v) { return text(v) == item.id; });
        });
        item.current = current && text(*current) == item.id;
    }
    // any_current looks at this page only: when the current version is unknown or on another page,
    // the first head in page order is marked current instead.
    bool any_current = std::any_of(page.versions.begin(), page.versions.end(), [](const auto& i) { return i.current; });
    if (!any_current)
        for (auto& item : page.versions)
            if (item.head) {
                item.current = true;
                break;
            }
}

}

const kavo_ui::HistoryRegistration& history_registration()
{
    // Built once on first call; the returned reference stays valid for the rest of the program.
    static const kavo_ui::HistoryRegistration registration{std::string(k_app_id), {{std::string(k_history_subject), "Selected file"}}};
    return registration;
}

kavo_ui::HistoryPage history_page_items(const collab::HistoryProjection& projection, std::optional<collab::Uuid> current)
{
    kavo_ui::HistoryPage page;
    // The projection is walked backwards, so the page lists the newest version first.
    for (auto it = projection.versions.rbegin(); it != projection.versions.rend(); ++it)
        page.versions.push_back(item_of(*it));
    // The total never falls below the versions listed: a projection with total 3 and 5 listed
    // versions reports 5.
    page.total_versions = std::max<uint64_t>(projection.total_versions, projection.versions.size());
    mark(page, projection.heads, projection.conflicts, current);
    return page;
}

kavo_ui::HistoryRestoreResult restore_result(const collab::CheckedHistoryOutcomeV1& outcome, const collab::Uuid& intent)
{
    kavo_ui::HistoryRestoreResult result;
    // Converted by index, so this relies on the ordering that the static_assert in
    // file_history_operations checks.
    result.outcome = HistoryOutcome(size_t(outcome.kind));
    // A missing mapping becomes an empty detail, which the outcome text treats as no words from
    // the platform.
    result.detail = outcome.mapping.value_or("");
    result.intent_id = kavo_collab::uuid_text(intent);
    return result;
}

kavo_ui::FileHistoryOperations file_history_operations()
{
    // The two enumerations list the outcomes in the same order.
    static_assert(size_t(HistoryOutcome::InvalidRequest) == size_t(collab::CheckedOutcomeKind::InvalidRequest));
    kavo_ui::FileHistoryOperations ops;
    ops.read_page = [](const kavo_ui::HistoryTarget& target, std::optional<std::string> after) -> std::expected<kavo_ui::HistoryPage, std::string> {
        // A cursor text that does not parse is refused before anything is read; no cursor text
        // means the first page.
        std::optional<collab::Uuid> cursor = after ? kavo_collab::parse_uuid(*after) : std::nullopt;
        if (after && !cursor)
            return std::unexpected(collab::read_error_text(collab::HistoryReadError::InvalidRequest));
        // The full projection and the current version are read on every call: the page gives
        // versions and heads, while open conflicts always come from the projection.
        auto projection = collab::read_history(target.path);
        auto current = current_version(target.path);
        auto page = collab::read_history_page(target.path, cursor);
        if (page) {
            kavo_ui::HistoryPage out;
            for (const auto& v : page->versions)
                out.versions.push_back(item_of(v));
            out.total_versions = page->total_versions;
            if (page->next_after)
                out.next_after = kavo_collab::uuid_text(*page->next_after);
            // Without a readable projection, no version of the page is marked in conflict.
            mark(out, page->heads, projection ? projection->conflicts : std::vector<kavo_collab::FileConflictV1>{}, current);
            return out;
        }
        // The projection stands in for the first page only; an older page that cannot be read
        // is no page at all.
        if (!projection || after)
            return std::unexpected(collab::read_error_text(page.error()));
        // The fallback lists the whole projection, newest first, and sets no next cursor.
        return history_page_items(*projection, current);
    };
    ops.preview_content = [](const kavo_ui::HistoryTarget& target, const kavo_ui::HistoryVersionItem& item) {
        // Only the id and whether a content hash exists are carried from the item: a default Hash
        // is set so content_preview_text receives a version with a content hash, and the recorded
        // content is read by the callback, by version id, from the target path. An id that does
        // not parse leaves version.id at its default.
        collab::HistoryVersion version;
        if (auto id = kavo_collab::parse_uuid(item.id))
            version.id = *id;
        if (item.content_identity)
            version.content_hash = collab::Hash{};
        return i18n::shown_text(collab::content_preview_text(version, [&] { return collab::read_recorded_content(target.path, version.id); }));
    };
    ops.read_review = [](const kavo_ui::HistoryTarget& target) -> std::expected<std::string, kavo_ui::HistoryRestoreResult> {
        auto collab = collab_target(target);
        // A bad target and a failed read both come back as a result, the latter with a default
        // intent; a good review is returned encoded, and that text is what restore and
        // undo_restore take back.
        if (!collab)
            return std::unexpected(kavo_ui::HistoryRestoreResult{HistoryOutcome::InvalidRequest, {}, {}});
        auto review = collab::read_review(*collab);
        if (!review)
            return std::unexpected(restore_result(review.error(), {}));
        return collab::encode_review_response(*review);
    };
    ops.restore = [](const kavo_ui::HistoryTarget& target, const std::string& review_text, const std::string& version_id) {
        auto collab = collab_target(target);
        auto review = collab::parse_review_response(review_text);
        auto version = kavo_collab::parse_uuid(version_id);
        // A target, review text or version id that fails to parse refuses the request before
        // restore_intent is called.
        if (!collab || !review || !version)
            return kavo_ui::HistoryRestoreResult{HistoryOutcome::InvalidRequest, {}, {}};
        // The intent id comes from the review, so the result names the intent that the review
        // started.
        collab::RestoreRequestV1 request{1, review->intent_id, review->review, {collab::RestoreOperationKind::Restore, *version}};
        auto reply = collab::restore_intent(*collab, request);
        // While the platform is still applying, the intent id it returns is passed back so
        // read_result can poll it; any other reply is read as a checked outcome.
        if (auto* applying = std::get_if<collab::RestoreStillApplying>(&reply))
            return kavo_ui::HistoryRestoreResult{HistoryOutcome::StillApplying, {}, kavo_collab::uuid_text(applying->intent_id)};
        return restore_result(std::get<collab::CheckedHistoryOutcomeV1>(reply), request.intent_id);
    };
    // Taking a restore back is a request of its own through the same review: the platform puts
    // back the version that was current before that restore, as a new version.
    ops.undo_restore = [](const kavo_ui::HistoryTarget& target, const std::string& review_text, const std::string& restore_intent) {
        auto collab = collab_target(target);
        auto review = collab::parse_review_response(review_text);
        auto intent = kavo_collab::parse_uuid(restore_intent);
        if (!collab || !review || !intent)
            return kavo_ui::HistoryRestoreResult{HistoryOutcome::InvalidRequest, {}, {}};
        // As in restore, but the operation is Undo and names the earlier restore's intent instead
        // of a version.
        collab::RestoreRequestV1 request{1, review->intent_id, review->review, {collab::RestoreOperationKind::Undo, *intent}};
        auto reply = collab::restore_intent(*collab, request);
        if (auto* applying = std::get_if<collab::RestoreStillApplying>(&reply))
            return kavo_ui::HistoryRestoreResult{HistoryOutcome::StillApplying, {}, kavo_collab::uuid_text(applying->intent_id)};
        return restore_result(std::get<collab::CheckedHistoryOutcomeV1>(reply), request.intent_id);
    };
    ops.read_result = [](const kavo_ui::HistoryTarget& target, const std::string& intent_id) {
        auto intent = kavo_collab::parse_uuid(intent_id);
        if (!intent)
            return kavo_ui::HistoryRestoreResult{HistoryOutcome::InvalidRequest, {}, {}};
        auto outcome = collab::read_result_when_in(target.path, *intent);
        // An outcome not yet in is reported as still applying with the same intent id, so the
        // caller can ask again.
        if (!outcome)
            return kavo_ui::HistoryRestoreResult{HistoryOutcome::StillApplying, {}, intent_id};
        return restore_result(*outcome, *intent);
    };
    return ops;
}

kavo_ui::HistoryTexts history_texts(const model::DirectoryEntry& entry)
{
    kavo_ui::HistoryTexts texts;
    texts.title = i18n::t_args("files-history-title", {i18n::arg("name", entry.name)});
    if (const auto& h = entry.history) {
        // The summary appears only with a history, and its count never falls below the versions
        // listed.
        uint64_t versions = std::max<uint64_t>(h->total_versions, h->versions.size());
        texts.summary = i18n::t_args("files-history-summary", {i18n::count_arg("versions", versions), i18n::count_arg("heads", h->heads.size())});
    }
    texts.older = [](uint64_t count) { return i18n::t_args("files-history-older", {i18n::count_arg("count", count)}); };
    texts.current_version = i18n::t("files-history-current-version");
    texts.timeline_detail = i18n::t("files-history-timeline-detail");
    texts.compare_title = i18n::t("files-history-compare-title");
    texts.restore_selected = i18n::t("files-history-restore-selected");
    // The same and different words are shared by the content and metadata comparison lines.
    auto state = [](bool same) { return i18n::t(same ? "files-history-same" : "files-history-different"); };
    texts.compare_content = [state](bool same) { return i18n::t_args("files-history-compare-content", {i18n::arg("state", state(same))}); };
    texts.compare_metadata = [state](bool same) { return i18n::t_args("files-history-compare-metadata", {i18n::arg("state", state(same))}); };
    texts.timeline_a11y = [](size_t count) { return i18n::t_args("files-history-timeline-a11y", {i18n::count_arg("count", count)}); };
    texts.item_a11y = [](const kavo_ui::HistoryVersionItem& v) {
        return i18n::t_args("files-history-timeline-a11y-item", {i18n::arg("action", v.action), i18n::arg("person", v.person), i18n::arg("time", v.time)});
    };
    texts.close = i18n::t("files-history-close");
    texts.undo_restore = i18n::t("files-history-undo-restore");
    texts.outcome = [](const kavo_ui::HistoryRestoreResult& result) -> std::string {
        switch (result.outcome) {
        // An applied result reads as undone when its undo flag is set.
        case HistoryOutcome::Applied: return i18n::t(result.undo ? "files-history-outcome-undone" : "files-history-outcome-applied");
        case HistoryOutcome::Unchanged: return i18n::t("files-history-outcome-unchanged");
        case HistoryOutcome::RecoveryPending: return i18n::t("files-history-outcome-recovery-pending");
        case HistoryOutcome::ReviewRequired: return i18n::t("files-history-outcome-review-required");
        case HistoryOutcome::NotVisible: return i18n::t("files-history-outcome-not-visible");
        case HistoryOutcome::ReadOnly: return i18n::t("files-history-outcome-read-only");
        case HistoryOutcome::PendingWrites: return i18n::t("files-history-outcome-pending-writes");
        // The platform's own words, when it gave some, are shown as they came.
        case HistoryOutcome::UnsupportedOwner:
            return result.detail.empty() ? i18n::t("files-history-outcome-unsupported-owner") : result.detail;
        // Unavailable, and any value outside the listed cases, fall through to the unavailable
        // text.
        case HistoryOutcome::Unavailable: break;
        case HistoryOutcome::InvalidRequest: return i18n::t("files-history-outcome-invalid-request");
        case HistoryOutcome::StillApplying: return i18n::t("files-history-outcome-still-applying");
        }
        return i18n::t("files-history-outcome-unavailable");
    };
    return texts;
}

}
