/*
 * Starts a detached "terminal" process in the given folder and reports a start failure as text.
 */
#include "files_app/terminal.hpp"

#include "kavo_services/spawn.hpp"

namespace files::app {

std::expected<void, std::string> open_terminal(const std::filesystem::path& folder)
{
    // Spawned with no arguments and the folder as its working place; the error keeps the spawner's
    // own text.
    if (auto started = kavo_services::spawn_detached("terminal", {}, folder); !started)
        return std::unexpected("could not open terminal: " + started.error().text);
    return {};
}

}
