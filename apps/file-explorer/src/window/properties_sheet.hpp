#pragma once

#include "command/sheet.hpp"
#include "model/directory_entry.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace files::app {

// The Properties sheet of one entry: its name in the title, the file-system facts (each shown as
// unknown where the listing could not read it), then what its collaborative projections say:
// record, content, media properties, where the content is, sharing and history.
Sheet properties_sheet(const model::DirectoryEntry& entry);
// The line of that sheet that tells the size, and for a folder the figure of its contents.
inline constexpr size_t k_properties_size_line = 2;
std::string folder_contents_text(uint64_t items, uint64_t bytes, bool counting);

// The Properties sheet of several entries: how many files and folders, where they are, and
// their total at k_properties_size_line, which counts the entries and everything in them and the
// bytes of all their files; the window completes it as the folders' contents are counted.
Sheet several_properties_sheet(const std::vector<const model::DirectoryEntry*>& entries);
std::string selection_total_text(uint64_t items, uint64_t bytes, bool counting);

// A playing time as minutes and seconds ("59:59"), from an hour on as hours, minutes and seconds
// ("1:00:00"); seconds are cut, not rounded.
std::string duration_text(uint64_t ms);

// Permission bits as `ls -l` writes them, with the octal form: "rwsr-x--- (4750)".
std::string permissions_text(mode_t mode);

}
