#pragma once

#include "kavo_services/unique_fd.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavo_platformd {

// A Unix stream socket listening at `path` (mode 0600). A socket file left by a daemon that was
// killed is in the way and is replaced; anything else at the path is not ours and fails the
// bind. `what` names the socket in the error texts ("the control socket").
std::expected<kavo_services::UniqueFd, std::string> listen_unix(const std::filesystem::path& path, std::string_view what);

}
