#pragma once

#include <span>
#include <string_view>

namespace kavo_platformd {

// `kavo-platformd launch --runtime DIR -- COMMAND ARGS…`: connects to the received-file service
// of the daemon serving DIR and becomes COMMAND, with the connection as descriptor 3 handed
// over by the socket-activation convention under the name "kavo-fs" (LISTEN_PID, LISTEN_FDS=1,
// LISTEN_FDNAMES=kavo-fs). Returns only when it cannot: 1 when the service is not reachable, 2
// on a usage error, 127 when COMMAND cannot be run.
int launch(std::span<const std::string_view> args);

}
