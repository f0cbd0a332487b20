#pragma once

#include "model/folder_sources.hpp"

namespace files::fileops {

// Folders inside archive files listed from the archive, and the work areas of transfers,
// extractions and compressions noted as leftovers: what a folder the user browses needs.
model::FolderSources folder_sources();

}
