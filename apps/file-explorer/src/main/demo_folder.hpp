#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::launch {

// Extended attributes set on an item right after it is written, in this order.
using DemoAttributes = std::vector<std::pair<std::string, std::string>>;

// The item `name` directly in the system's temporary folder, after removing whatever the last run
// left there (a missing item is no error).
std::expected<std::filesystem::path, std::string> fresh_temp_item(std::string_view name);
// The same, then the folder made anew, only for this user.
std::expected<std::filesystem::path, std::string> fresh_demo_folder(std::string_view name);
// Writes a new file (an existing name is an error, a link is not followed) and then its attributes.
// A `length` beyond the bytes makes the file that long without writing the rest (a hole), as a
// large file whose content is elsewhere looks.
std::expected<void, std::string> write_demo_file(const std::filesystem::path& path, std::string_view bytes,
                                                 const DemoAttributes& attributes = {}, uint64_t length = 0);
std::expected<void, std::string> make_demo_subfolder(const std::filesystem::path& path);
std::expected<void, std::string> set_demo_attribute(const std::filesystem::path& path, const std::string& name, std::string_view value);

}
