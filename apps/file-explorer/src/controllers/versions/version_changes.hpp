#pragma once

#include "collab/history_control.hpp"
#include "model/projections.hpp"
#include "command/outcome.hpp"
#include "command/sheet.hpp"
#include "jobs/job_runner.hpp"
#include "model/directory_entry.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace files::app {

// The versions of a conflict the context menu offers: the one this device shows now, and the
// competing one.
struct ConflictSides {
    collab::Uuid current{};
    collab::Uuid other{};
};
// The current side is the file's current version when the conflict names it, else the conflict's
// version listed last in the history (the newest); the other is the first competing version that
// is not the current one.
std::optional<ConflictSides> conflict_sides(const model::DirectoryEntry& entry, const kavo_collab::FileConflictV1& conflict);

// The open conflicts of an entry, in the order the history lists them.
std::vector<const kavo_collab::FileConflictV1*> open_conflicts(const model::DirectoryEntry& entry);

// Changes of a file's history (resolve a conflict, restore a version) and the merge review.
// The writes go to the platform's file system, which may take its time, so they run on a worker;
// one change is outstanding at a time, and a second one is refused until its outcome is taken.
class VersionChanges {
public:
    explicit VersionChanges(std::function<void()> wake = kavo_ui::wake) : m_changes(wake), m_preflights(std::move(wake)) { }

    // Starts the request on a worker and gives the progress status; or the refusal, when a
    // change is outstanding or no thread can start (nothing is written then).
    Outcome start_change(std::filesystem::path path, collab::HistoryControlRequest request);
    // The outcome of the outstanding change once it is in: the remembered success text, or the
    // failure (nothing is changed by a failed request). Nothing while it runs.
    std::optional<Outcome> take_change();
    bool change_pending() const { return m_pending.has_value(); }

    // Opens the review of a conflict's proposed merge and starts reading the platform's
    // preflight for it. The sheet says it is checking until the preflight is read.
    Sheet open_merge_review(const model::DirectoryEntry& entry, const kavo_collab::FileConflictV1& conflict);
    // The review sheet with the preflight's verdict, once it is read, when it belongs to the
    // review still remembered (the same conflict of the same file); a verdict for another review
    // is dropped.
    std::optional<Sheet> take_merge_review();
    // The review shown was closed or replaced: a verdict arriving later is dropped.
    void forget_merge_review() { m_review.reset(); }
    bool merge_review_pending() const { return m_review && m_review->pending; }

private:
    struct Pending {
        std::filesystem::path path;
        std::optional<std::string> success;
    };
    struct ChangeResult {
        std::expected<void, std::string> written;
    };
    struct Review {
        collab::Uuid record{};
        collab::Uuid conflict{};
        collab::Uuid incoming{};
        std::filesystem::path path;
        Sheet checking;
        bool pending = true;
    };
    struct Preflight {
        collab::Uuid conflict{};
        std::filesystem::path path;
        std::optional<collab::MergePreflightProjectionV1> projection;
    };

    std::optional<Pending> m_pending;
    jobs::JobRunner<ChangeResult> m_changes;
    std::optional<Review> m_review;
    jobs::JobRunner<Preflight> m_preflights;
};

// The sheet of a finished preflight: safe (with the Apply safe merge button), needing a manual
// review, or without any check. `checking` is the sheet shown while it was read.
Sheet merge_review_verdict(Sheet checking, const std::optional<collab::MergePreflightProjectionV1>& preflight,
                           const collab::Uuid& conflict, const collab::Uuid& incoming, const std::filesystem::path& path);

// The progress status of a request.
std::string history_progress_text(const collab::HistoryControlRequest& request);

// The history block's commands: restore the previous version, resolve a conflict (its id
// follows the prefix) either way, review a conflict's proposed merge.
inline constexpr std::string_view k_restore_previous = "restore-previous";
inline constexpr std::string_view k_resolve_keep_prefix = "resolve-keep-current:";
inline constexpr std::string_view k_resolve_other_prefix = "resolve-use-other:";
inline constexpr std::string_view k_merge_review_prefix = "merge-review:";

// The result id an invoker gets for a history change or restore that failed.
inline constexpr std::string_view k_history_failed = "files.history_failed";
// The invoke that resolves a conflict: "files.entry-command" with this kind, the entry, the
// conflict id and the strategy word.
inline constexpr std::string_view k_resolve_conflict_word = "resolve-conflict";

// Marks a sheet as the merge review of a conflict, so the window can tell whether it still shows.
inline constexpr std::string_view k_merge_review_mark = "merge_review";

}
