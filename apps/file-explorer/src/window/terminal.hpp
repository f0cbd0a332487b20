#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace files::app {

// Starts a terminal in the folder, without waiting for it: the program "terminal" when there is
// one on PATH, else the user's $TERMINAL, xdg-terminal-exec and x-terminal-emulator, the first
// that exists. The error is "could not open terminal: " and the system's message, or the list
// of what was tried when none exists.
std::expected<void, std::string> open_terminal(const std::filesystem::path& folder);

}
