#pragma once

#include "store/record.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kavo_platformd {

// The history side of the platform: the requests written to a file's history-control and
// checked-restore attributes, and the history reads it answers. Each change appends a version
// to the record (the resolution or the restore, by the workspace's own user) and writes the
// version's content to the backing file.

inline constexpr std::string_view k_history_control_attr = "user.kavo.history-control";
inline constexpr std::string_view k_history_restore_attr = "user.jux.history-restore";

// What a history change needs beyond the record.
struct HistoryContext {
    int backing_fd = -1;
    std::string path;  // relative to the backing folder
    Actor self;
    // The checked history's scope: this workspace, and this run of the mount.
    std::string workspace_id;
    std::string mount_lifetime;
};

bool is_history_control_name(std::string_view name);

// The file's content as a new version records it: files up to 48 KiB are kept whole, larger ones
// only by their hash.
std::optional<std::string> recorded_content(int backing_fd, const std::string& path);

// Acts on a control attribute's value: 0, or the errno the platform answers. A conflict that is
// gone is ENOENT, one already resolved EALREADY; a version that is not the conflict's, a value
// that is no request EINVAL; a merge without a safe preflight EBUSY; a version whose content
// was not recorded ENODATA.
int history_control(Record& record, std::string_view value, const HistoryContext& context);
// A checked restore request: 0 once its outcome is recorded; EALREADY for an intent already
// held; EBUSY when its review no longer matches the history; a scripted error first of all.
int history_restore(Record& record, std::string_view value, const HistoryContext& context);

// The history attributes a record answers (merge preflights, the review, outcomes, pages,
// versions and recorded content): the value, or the errno; nothing for any other name.
std::optional<std::expected<std::string, int>> history_value(std::string_view name, const Record& record, const HistoryContext& context);

}
