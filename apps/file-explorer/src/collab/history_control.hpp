#pragma once

#include "model/projections.hpp"

#include "kavo_collab/file_conflict.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace files::collab {

inline constexpr std::string_view k_history_control_attr = "user.kavo.history-control";
// The platform reads at most this much of a request; a longer one is never written.
inline constexpr size_t k_history_control_bound = 1024;

using kavo_collab::ConflictStrategy;

// Resolve an open conflict in favour of one of its versions.
struct ResolveConflict {
    Uuid conflict_id{};
    ConflictStrategy strategy = ConflictStrategy::KeepCurrent;
    Uuid version_id{};
};

// Bring back an earlier version as a new entry of the history.
struct RestoreVersion {
    Uuid version_id{};
};

using HistoryControlRequest = std::variant<ResolveConflict, RestoreVersion>;

// The request as the platform reads it: {"schema_version":1,"operation":{"operation":TAG,...}},
// the members in that order.
std::string encode_history_control(const HistoryControlRequest& request);

// Writes an encoded request to the file's control attribute. A text over the bound is refused
// before anything is written. The failure is the status text to show: the resolve texts for a
// conflict, the restore texts for a restore.
std::expected<void, std::string> write_history_control_text(const std::filesystem::path& path, std::string_view text,
                                                            const HistoryControlRequest& request);
// Encodes and writes the request.
std::expected<void, std::string> write_history_control(const std::filesystem::path& path, const HistoryControlRequest& request);

// The version "Restore Previous Version" brings back: scanning from the newest listed version
// to the oldest, the first that is no current head and has recorded content. Nothing when there
// is none.
std::optional<Uuid> restorable_version(const HistoryProjection& history);

// What a version's provenance says happened, for the timeline.
std::string history_action_text(const FileProvenance& provenance);
std::string_view history_action_key(ProvenanceKind kind);

// The word a strategy is written as on the wire ("KeepCurrent", …).
std::string_view strategy_word(ConflictStrategy strategy);

// The version an action argument "files-history-version:UUID" selects; nothing for any other
// argument, including one whose UUID does not parse.
inline constexpr std::string_view k_history_version_argument = "files-history-version:";
std::optional<Uuid> history_version_argument(std::string_view argument);

}
