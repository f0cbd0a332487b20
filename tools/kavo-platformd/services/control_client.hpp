#pragma once

#include <filesystem>
#include <string>

namespace kavo_platformd {

inline constexpr int k_ctl_ok = 0;
inline constexpr int k_ctl_error_reply = 1;
inline constexpr int k_ctl_unreachable = 2;

// `kavo-platformd ctl`: sends one request line to RUNTIME/control.sock and prints the reply
// line. The exit status: k_ctl_ok, k_ctl_error_reply for a reply with "ok": false, and
// k_ctl_unreachable when the request is no JSON or the daemon cannot be reached.
int run_control_client(const std::filesystem::path& runtime, const std::string& request);

}
