#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace files::nearby {

// The 16-byte ids the platform gives devices, transfers and destinations.
using NearbyId = std::array<uint8_t, 16>;

// 32 lower-case hexadecimal digits.
std::string id_hex(const NearbyId& id);
// The id written as 32 hexadecimal digits (either case); nothing for anything else.
std::optional<NearbyId> parse_id(std::string_view hex);

enum class LocatorKind { Transfer, Destination };

// How a transfer or a destination is addressed in published resources and operations: the first
// 16 bytes of a domain-separated SHA-256 of the kind and the id, as 32 lower-case hexadecimal
// digits. The kind is part of the digest, so a transfer and a destination that happen to share an
// id never share a locator.
std::string locator(LocatorKind kind, const NearbyId& id);

}
