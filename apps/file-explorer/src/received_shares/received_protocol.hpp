#pragma once

#include "service_channel/wire_encoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// The messages of the received-file service, in the envelope's schema version 1.
namespace files::received_shares {

inline constexpr uint16_t k_received_schema_version = 1;

// Asks the service to admit a shared-file link.
struct AdmitLink {
    std::string link;
    friend auto fields(service_channel::FieldsOf<AdmitLink> auto& self) { return std::tie(self.link); }
    bool operator==(const AdmitLink&) const = default;
};

// Asks whether the service is up; answered with Alive.
struct Probe {
    bool operator==(const Probe&) const = default;
};

// Asks the service to try an admitted share's mount again.
struct RetryMount {
    service_channel::Uuid workspace_id;
    service_channel::Uuid record_id;
    friend auto fields(service_channel::FieldsOf<RetryMount> auto& self) { return std::tie(self.workspace_id, self.record_id); }
    bool operator==(const RetryMount&) const = default;
};

using ReceivedRequest = std::variant<AdmitLink, Probe, RetryMount>;

// The share is admitted. The mount location is an absolute path of the folder that holds the
// shared file, when the service has one; `mount_ready` tells whether that folder can be browsed.
struct Admitted {
    std::optional<std::string> mount_location;
    bool mount_ready = false;
    service_channel::Uuid workspace_id;
    service_channel::Uuid record_id;
    friend auto fields(service_channel::FieldsOf<Admitted> auto& self)
    {
        return std::tie(self.mount_location, self.mount_ready, self.workspace_id, self.record_id);
    }
    bool operator==(const Admitted&) const = default;
};

struct Alive {
    bool operator==(const Alive&) const = default;
};

using ReceivedResponse = std::variant<Admitted, Alive, service_channel::Refusal>;

using ReceivedRequestEnvelope = service_channel::Envelope<ReceivedRequest>;
using ReceivedResponseEnvelope = service_channel::Envelope<ReceivedResponse>;

}
