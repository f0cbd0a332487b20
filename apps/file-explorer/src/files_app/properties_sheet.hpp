#pragma once

#include "files_app/sheet.hpp"
#include "model/directory_entry.hpp"

namespace files::app {

// The Properties sheet of one entry: its name in the title and the file-system facts, each
// shown as unknown where the listing could not read it.
Sheet properties_sheet(const model::DirectoryEntry& entry);

}
