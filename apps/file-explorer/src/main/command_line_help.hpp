#pragma once

#include "kavo_ui/launch.hpp"

#include <string>
#include <vector>

namespace files::launch {

// What --help prints, in the catalog's language: the usage, the options, the scenes, the
// environment variables and the exit status, wrapped to 79 columns.
std::string help_text(const std::vector<std::string>& scenes);

// What --version prints: the program's name and version, without a newline.
std::string version_text();

// What a wrong command line gets on standard error: what is wrong, the usage lines and where to
// read more, without a final newline.
std::string usage_error_text(const kavo_ui::LaunchError& error);

}
