#pragma once

#include "kavo_collab/uuid.hpp"

#include <optional>
#include <string>

namespace kavo_collab {

// One read of a file's recorded history: a page of its versions, one version, or the recorded
// content of one version. The platform answers each on an extended attribute of the file whose
// name the query gives; the name is the platform's, callers only pass it on.
struct FileHistoryReadQueryV1 {
    enum class Kind : uint8_t { Page, Version, Content };

    Kind kind = Kind::Page;
    // Page: the cursor of the previous page (its next_after); none for the newest page.
    std::optional<Uuid> after;
    // Version and Content: the version read.
    Uuid version_id{};

    static FileHistoryReadQueryV1 page(std::optional<Uuid> after = std::nullopt) { return {Kind::Page, after, {}}; }
    static FileHistoryReadQueryV1 version(const Uuid& id) { return {Kind::Version, std::nullopt, id}; }
    static FileHistoryReadQueryV1 content(const Uuid& id) { return {Kind::Content, std::nullopt, id}; }

    // "user.jux.history-page" (+ "." and the cursor), "user.jux.history-version." + id,
    // "user.jux.history-content." + id; ids in their canonical text.
    std::string xattr_name() const;
    // The query a name stands for, or nothing for any other name.
    static std::optional<FileHistoryReadQueryV1> from_xattr_name(std::string_view name);

    bool operator==(const FileHistoryReadQueryV1&) const = default;
};

}
