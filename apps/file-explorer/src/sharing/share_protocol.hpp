#pragma once

#include "service_channel/wire_encoding.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The messages of the share service, in the envelope's schema version 2.
namespace files::sharing {

inline constexpr uint16_t k_share_schema_version = 2;

using WireKey = std::array<uint8_t, 32>;

// Gives a person access, delivered to the listed devices of theirs. Permission 0 is View, 1 Edit;
// the expiry is in milliseconds since the Unix epoch, none for a grant that does not expire.
struct CreatePersonGrant {
    service_channel::Uuid record_id;
    WireKey person{};
    std::vector<WireKey> devices;
    uint8_t permission = 0;
    std::optional<uint64_t> expires_at_ms;
    friend auto fields(service_channel::FieldsOf<CreatePersonGrant> auto& self)
    {
        return std::tie(self.record_id, self.person, self.devices, self.permission, self.expires_at_ms);
    }
    bool operator==(const CreatePersonGrant&) const = default;
};

// Makes a link that gives access to whoever holds it, until it expires or has been redeemed the
// maximum number of times.
struct CreateBearerLink {
    service_channel::Uuid record_id;
    uint8_t permission = 0;
    uint64_t expires_at_ms = 0;
    std::optional<uint32_t> max_redemptions;
    friend auto fields(service_channel::FieldsOf<CreateBearerLink> auto& self)
    {
        return std::tie(self.record_id, self.permission, self.expires_at_ms, self.max_redemptions);
    }
    bool operator==(const CreateBearerLink&) const = default;
};

struct RevokeGrant {
    service_channel::Uuid grant_id;
    friend auto fields(service_channel::FieldsOf<RevokeGrant> auto& self) { return std::tie(self.grant_id); }
    bool operator==(const RevokeGrant&) const = default;
};

using ShareRequest = std::variant<CreatePersonGrant, CreateBearerLink, RevokeGrant>;

// The person's grant exists; `delivered` tells whether every recipient device has it already.
struct GrantCreated {
    service_channel::Uuid grant_id;
    bool delivered = false;
    friend auto fields(service_channel::FieldsOf<GrantCreated> auto& self) { return std::tie(self.grant_id, self.delivered); }
    bool operator==(const GrantCreated&) const = default;
};

struct LinkCreated {
    std::string link;
    friend auto fields(service_channel::FieldsOf<LinkCreated> auto& self) { return std::tie(self.link); }
    bool operator==(const LinkCreated&) const = default;
};

// `was_active`: the grant was still active when it was revoked.
struct RevokeResult {
    bool was_active = false;
    friend auto fields(service_channel::FieldsOf<RevokeResult> auto& self) { return std::tie(self.was_active); }
    bool operator==(const RevokeResult&) const = default;
};

using ShareResponse = std::variant<GrantCreated, LinkCreated, RevokeResult, service_channel::Refusal>;

using ShareRequestEnvelope = service_channel::Envelope<ShareRequest>;
using ShareResponseEnvelope = service_channel::Envelope<ShareResponse>;

}
