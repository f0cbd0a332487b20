#include "collab/history_control.hpp"

#include "i18n/catalog.hpp"

#include "kavo_services/error.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#include <sys/xattr.h>

namespace files::collab {

namespace {

bool is_restore(const HistoryControlRequest& request) { return std::holds_alternative<RestoreVersion>(request); }

}

std::string_view strategy_word(ConflictStrategy strategy)
{
    switch (strategy) {
    case ConflictStrategy::KeepCurrent: return "KeepCurrent";
    case ConflictStrategy::UseOther: return "UseOther";
    case ConflictStrategy::KeepBoth: return "KeepBoth";
    case ConflictStrategy::Merge: return "Merge";
    }
    return "KeepCurrent";
}

std::string encode_history_control(const HistoryControlRequest& request)
{
    nlohmann::ordered_json operation;
    if (const auto* resolve = std::get_if<ResolveConflict>(&request)) {
        operation["operation"] = "resolve_conflict";
        operation["conflict_id"] = kavo_collab::uuid_text(resolve->conflict_id);
        operation["strategy"] = strategy_word(resolve->strategy);
        operation["version_id"] = kavo_collab::uuid_text(resolve->version_id);
    } else {
        operation["operation"] = "restore";
        operation["version_id"] = kavo_collab::uuid_text(std::get<RestoreVersion>(request).version_id);
    }
    nlohmann::ordered_json body;
    body["schema_version"] = 1;
    body["operation"] = std::move(operation);
    return body.dump();
}

std::expected<void, std::string> write_history_control_text(const std::filesystem::path& path, std::string_view text,
                                                            const HistoryControlRequest& request)
{
    bool restore = is_restore(request);
    if (text.size() > k_history_control_bound)
        return std::unexpected(i18n::t(restore ? "files-history-request-too-large" : "files-conflict-request-too-large"));
    if (::lsetxattr(path.c_str(), k_history_control_attr.data(), text.data(), text.size(), 0) != 0) {
        std::string error = kavo_services::system_error_text(errno);
        return std::unexpected(
            i18n::t_args(restore ? "files-history-restore-failed" : "files-conflict-resolve-failed", {i18n::arg("error", error)}));
    }
    return {};
}

std::expected<void, std::string> write_history_control(const std::filesystem::path& path, const HistoryControlRequest& request)
{
    return write_history_control_text(path, encode_history_control(request), request);
}

std::optional<Uuid> restorable_version(const HistoryProjection& history)
{
    // Every listed id passed the projection's reader as a UUID, so the newest version that is
    // no head and has content is the one.
    for (auto it = history.versions.rbegin(); it != history.versions.rend(); ++it) {
        bool head = std::find(history.heads.begin(), history.heads.end(), it->id) != history.heads.end();
        if (!head && it->content_hash && !kavo_collab::is_nil(it->id))
            return it->id;
    }
    return std::nullopt;
}

std::string_view history_action_key(ProvenanceKind kind)
{
    switch (kind) {
    case ProvenanceKind::Create: return "files-history-action-created";
    case ProvenanceKind::Edit: return "files-history-action-edited";
    case ProvenanceKind::Rename: return "files-history-action-renamed";
    case ProvenanceKind::Move: return "files-history-action-moved";
    case ProvenanceKind::Delete: return "files-history-action-deleted";
    case ProvenanceKind::ConflictResolution: return "files-history-action-conflict-resolved";
    case ProvenanceKind::Restore: return "files-history-action-restored";
    }
    return "files-history-action-changed";
}

std::string history_action_text(const FileProvenance& provenance) { return i18n::t(history_action_key(provenance.kind)); }

std::optional<Uuid> history_version_argument(std::string_view argument)
{
    if (!argument.starts_with(k_history_version_argument))
        return std::nullopt;
    return kavo_collab::parse_uuid(argument.substr(k_history_version_argument.size()));
}

}
