#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace files::remote {

// How a remote operation failed. Every failure of a remote account ends as one of these; the
// values are stable (they are what the window and the scripts that invoke it tell apart).
enum class RemoteError : uint8_t {
    AccountUnavailable = 0,
    SignInNeeded = 1,
    Offline = 2,
    NeedsAttention = 3,
    RedirectedElsewhere = 4,
    InvalidResponse = 5,
    TooLarge = 6,
    Changed = 7,
    Failed = 8,
};

// The user's text for a failure ("This remote file account is unavailable", …).
std::string_view remote_error_text(RemoteError error);

std::ostream& operator<<(std::ostream& out, RemoteError error);

}
