#pragma once

#include "kavo_services/unique_fd.hpp"

#include <expected>
#include <stop_token>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavo_platformd {

// A Unix stream socket listening at `path` (mode 0600). A socket file left by a daemon that was
// killed is in the way and is replaced; anything else at the path is not ours and fails the
// bind. `what` names the socket in the error texts ("the control socket").
std::expected<kavo_services::UniqueFd, std::string> listen_unix(const std::filesystem::path& path, std::string_view what);

// Whether the peer of a connection runs as this user: the simulator serves no one else.
bool same_user(int connection);

// Waits until `fd` is readable, in short slices so that a stop request is seen; false when stop
// is asked or `limit_ms` (negative: no limit) ran out.
bool wait_readable(int fd, std::stop_token stop, int limit_ms);

// Reads exactly `out.size()` bytes, each wait as wait_readable's; false at the end of the stream,
// on an error, on stop or when the peer stays silent for `limit_ms`.
bool read_exactly(int fd, std::span<uint8_t> out, std::stop_token stop, int limit_ms);

// Sends all of `data`; false when the peer is gone.
bool send_all(int fd, std::string_view data);

// Accepts connections on `listener` until stop is asked, and hands each one from this user to
// `serve`, one after the other.
void accept_each(int listener, std::stop_token stop, const std::function<void(kavo_services::UniqueFd)>& serve);

// One frame of the services' wire protocol: a 4-byte big-endian length of 1…`max_payload`, then
// that many bytes. Nothing when the length is out of bounds (the body is not read) or when
// read_exactly fails.
std::optional<std::vector<uint8_t>> read_frame(int fd, std::stop_token stop, int limit_ms, size_t max_payload);

}
