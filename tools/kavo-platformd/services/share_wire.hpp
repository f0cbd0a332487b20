#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The share service's messages on the wire, as the platform reads and writes them: the frame as
// for the received-file service; a payload is the schema version (varint), the variant index
// (varint) and the variant's fields in the compact binary encoding. Written apart from any
// client, so that a test of both sides finds a mistake either side makes.
namespace kavo_platformd::share_wire {

inline constexpr uint16_t k_schema_version = 2;

using Uuid = std::array<uint8_t, 16>;
using Key = std::array<uint8_t, 32>;

struct CreatePersonGrant {
    Uuid record_id{};
    Key person{};
    std::vector<Key> devices;
    uint8_t permission = 0;  // 0 View, 1 Edit
    std::optional<uint64_t> expires_at_ms;
};
struct CreateBearerLink {
    Uuid record_id{};
    uint8_t permission = 0;
    uint64_t expires_at_ms = 0;
    std::optional<uint32_t> max_redemptions;
};
struct RevokeGrant {
    Uuid grant_id{};
};

struct Request {
    uint16_t schema_version = 0;
    std::variant<CreatePersonGrant, CreateBearerLink, RevokeGrant> body;
};

// Decodes a request payload strictly; a text saying what is wrong with it.
std::expected<Request, std::string> decode_request(std::span<const uint8_t> payload);

struct GrantCreated {
    Uuid grant_id{};
    bool delivered = false;
};
struct LinkCreated {
    std::string link;
};
struct RevokeResult {
    bool was_active = false;
};
struct Refused {
    uint8_t code = 0;
};

using Response = std::variant<GrantCreated, LinkCreated, RevokeResult, Refused>;

// The payload of a response, schema version 2.
std::vector<uint8_t> encode_response(const Response& response);

}
