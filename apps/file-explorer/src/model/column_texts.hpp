#pragma once

#include "model/directory_entry.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace files::model {

// The Size column: for a file the formatted byte count; for a folder its item count once it is
// known ("12 items"), else "—".
std::string size_text(const DirectoryEntry& entry, std::optional<uint64_t> folder_items = std::nullopt);
// The Modified column: "—" without a time, else the local time in the locale's format.
std::string modified_text(const DirectoryEntry& entry);
// The Type column: "Folder", a name of the kind for the usual families of types ("PNG image"),
// else the MIME type as it is; "—" for a file of no known type.
std::string type_text(const DirectoryEntry& entry);

// What the Trash knows of one of its items: the folder it was deleted from and when.
struct TrashedFrom {
    std::string folder;  // lossy UTF-8, empty when unknown
    std::optional<LocalDateTime> deleted;
};
// The Original Location and Deleted columns; "—" for what is unknown.
std::string origin_text(const TrashedFrom* from);
std::string deleted_text(const TrashedFrom* from);

}
