#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// The runtime portal: descriptors of platform services that were handed to this process at
// start by the socket-activation convention (LISTEN_PID, LISTEN_FDS, LISTEN_FDNAMES, descriptors
// from 3 on).
namespace kavo_services::portal {

// The named descriptors of one hand-over.
class NamedDescriptors {
public:
    // Reads the convention's variables as they were given to process `self`. The descriptors
    // belong to that process only when LISTEN_PID names it; otherwise, and whenever the values
    // do not parse, there are none. A descriptor without a name is called "unknown".
    static NamedDescriptors from_values(const char* listen_pid, const char* listen_fds, const char* listen_fdnames,
                                        pid_t self);

    // The first descriptor handed over under `name`, or none.
    std::optional<int> find(std::string_view name) const;
    const std::vector<std::pair<std::string, int>>& all() const { return m_descriptors; }

private:
    std::vector<std::pair<std::string, int>> m_descriptors;
};

// A borrowed descriptor for the named service, or none when the platform handed over none by
// that name. The hand-over is read once, on the first call, and its descriptors are marked
// close-on-exec so programs this one starts do not inherit them (the variables stay: other
// threads may read the environment, and LISTEN_PID names no child), and non-blocking, as the
// exchanges over them use them. The caller duplicates a descriptor it wants to use and never
// closes the one it got.
std::optional<int> service_fd(std::string_view name);

}
