#include "window/terminal.hpp"

#include "kavo_services/spawn.hpp"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace files::app {

std::expected<void, std::string> open_terminal(const std::filesystem::path& folder)
{
    std::vector<std::string> candidates = {"terminal"};
    if (const char* chosen = std::getenv("TERMINAL"); chosen && *chosen)
        candidates.emplace_back(chosen);
    candidates.emplace_back("xdg-terminal-exec");
    candidates.emplace_back("x-terminal-emulator");
    std::string tried;
    for (const auto& program : candidates) {
        auto started = kavo_services::spawn_detached(program, {}, folder);
        if (started)
            return {};
        // Only a missing program moves on; anything else (the folder cannot be entered) would
        // fail the same way for every terminal.
        if (started.error().errnum != ENOENT)
            return std::unexpected("could not open terminal: " + started.error().text);
        tried += (tried.empty() ? "" : ", ") + program;
    }
    return std::unexpected("could not open terminal: none of " + tried + " was found");
}

}
