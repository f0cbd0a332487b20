#pragma once

#include "command/sheet.hpp"
#include "model/directory_entry.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace files::app {

// The line under the title of the Properties and Availability sheets: what kind of item it is.
std::string properties_summary(const model::DirectoryEntry& entry);

// The Availability sheet of an entry with an availability projection: where its content is, its
// storage policy, its replicas and any transfer.
Sheet availability_sheet(const model::DirectoryEntry& entry);

// The confirmation to remove local copies the platform could not prove safe to remove.
Sheet destructive_eviction_sheet(std::vector<std::filesystem::path> paths);

}
