#pragma once

#include <filesystem>
#include <optional>

namespace kavo_platformd {

struct ServeOptions {
    std::filesystem::path backing;
    std::filesystem::path mount;
    std::filesystem::path runtime;
    std::optional<std::filesystem::path> seed;
};

// `kavo-platformd serve`: loads the store (RUNTIME/store.json, then the seed), mounts the
// workspace, serves the control socket and prints "ready MOUNT" once the mount answers. Runs
// in the foreground until SIGTERM or SIGINT, then unmounts and returns 0; 1 when it cannot
// start.
int serve(const ServeOptions& options);

}
