#pragma once

#include "service_channel/service_client.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files::received_shares {

// A link the received-file service admitted: where its shared file is mounted, when the service
// says, and whether that mount is ready to browse.
struct Admission {
    std::optional<std::filesystem::path> mount_location;
    bool mount_ready = false;
    bool operator==(const Admission&) const = default;
};

// The admission, or the user-ready message of why there is none.
using AdmissionOutcome = std::expected<Admission, std::string>;

// Hands a shared-file link to the received-file service in one blocking exchange, with its own
// runtime; made at start, before the window exists.
AdmissionOutcome admit_received_link(std::string_view link);
AdmissionOutcome admit_received_link(std::string_view link, const service_channel::ServiceClient& client);

}
