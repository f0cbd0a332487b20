/*
 * Turns each RemoteError into the sentence shown to the user, and writes an error to a stream as
 * its stable number followed by that sentence.
 */
#include "remote/remote_error.hpp"

#include <ostream>

namespace files::remote {

std::string_view remote_error_text(RemoteError error)
{
    // Failed breaks out of the switch and gets the generic text below, as does any value outside
    // the enumeration.
    switch (error) {
    case RemoteError::AccountUnavailable: return "This remote file account is unavailable";
    case RemoteError::SignInNeeded: return "Sign in again in Settings before opening remote files";
    case RemoteError::Offline: return "The remote file service is unavailable while offline";
    case RemoteError::NeedsAttention: return "This remote account needs attention in Settings";
    case RemoteError::RedirectedElsewhere: return "The server redirected to another origin; credentials were not sent";
    case RemoteError::InvalidResponse: return "The remote server returned an invalid file response";
    case RemoteError::TooLarge: return "The remote response is larger than Files can safely handle";
    case RemoteError::Changed: return "The remote file changed before this operation completed";
    case RemoteError::Failed: break;
    }
    return "The remote file operation failed";
}

std::ostream& operator<<(std::ostream& out, RemoteError error)
{
    // The cast prints the value as a number, so TooLarge writes "6 (The remote response is larger
    // than Files can safely handle)".
    return out << int(error) << " (" << remote_error_text(error) << ")";
}

}
