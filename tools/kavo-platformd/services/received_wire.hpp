#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The received-file service's messages on the wire, as the platform writes and reads them: a
// frame is a 4-byte big-endian length and 1 to 131072 payload bytes; a payload is the schema
// version (varint), the variant index (varint) and the variant's fields in the compact binary
// encoding. Written apart from any client, so that a test of both sides finds a mistake either
// side makes.
namespace kavo_platformd::received_wire {

inline constexpr size_t k_max_payload = 131072;
inline constexpr uint16_t k_schema_version = 1;

using Uuid = std::array<uint8_t, 16>;

struct AdmitLink {
    std::string link;
};
struct Probe { };
struct RetryMount {
    Uuid workspace_id;
    Uuid record_id;
};

struct Request {
    uint16_t schema_version = 0;
    std::variant<AdmitLink, Probe, RetryMount> body;
};

// Decodes a request payload strictly; a text saying what is wrong with it.
std::expected<Request, std::string> decode_request(std::span<const uint8_t> payload);

struct Admitted {
    std::optional<std::string> mount_location;
    bool mount_ready = false;
    Uuid workspace_id{};
    Uuid record_id{};
};
struct Alive { };
struct Refused {
    uint8_t code = 0;
};

using Response = std::variant<Admitted, Alive, Refused>;

// The payload of a response, schema version 1.
std::vector<uint8_t> encode_response(const Response& response);

// The 4-byte big-endian length of a frame.
std::array<uint8_t, 4> frame_header(uint32_t size);

}
