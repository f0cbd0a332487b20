#pragma once

#include "kavo_services/error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavo_services {

// Starts `program` with `args` after its own name and lets it run on its own: nobody waits for
// it, and a waiter thread reaps it when it ends, so it never lingers as a zombie. A program
// name without a slash is looked up on PATH. The child inherits the environment and starts in
// `working_dir` when one is given, with the default signal handling and no blocked signals,
// whatever the caller set for itself. Fails with the errno of the start (a missing program, a
// working folder that cannot be entered).
std::expected<void, Error> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                                          const std::optional<std::filesystem::path>& working_dir = std::nullopt);

}
