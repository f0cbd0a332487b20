#pragma once

#include "nearby_send/nearby_ids.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace files::nearby {

// The commands Files posts to the platform's nearby service. The record's first byte is the kind.
enum class CommandKind : uint8_t { Refresh = 0, Send = 1, Decide = 2, Retry = 3, Cancel = 4 };

struct RefreshDevices {
    bool operator==(const RefreshDevices&) const = default;
};
struct SendItem {
    std::filesystem::path item;
    NearbyId device{};
    bool operator==(const SendItem&) const = default;
};
// Accept into a destination, or decline when there is none.
struct Decide {
    std::optional<NearbyId> destination;
    bool remember = false;
    NearbyId transfer{};
    bool operator==(const Decide&) const = default;
};
struct Retry {
    NearbyId transfer{};
    bool operator==(const Retry&) const = default;
};
struct Cancel {
    NearbyId transfer{};
    bool operator==(const Cancel&) const = default;
};

using Command = std::variant<RefreshDevices, SendItem, Decide, Retry, Cancel>;

CommandKind kind_of(const Command& command);

// The command record: the kind byte, then its fields. The item's path is a varint byte count and
// its bytes; ids are their 16 bytes; the optional destination is a presence byte (0 or 1) and,
// when present, the id; the remember flag is one byte.
std::vector<uint8_t> encode_command(const Command& command);
// Strict: the record must end at its last byte.
std::expected<Command, std::string> decode_command(std::span<const uint8_t> record);

// A command as the action channel carries it: its kind as a number and a word, the record in
// lower-case hexadecimal, and the fields spelled out for readers that do not decode records.
nlohmann::ordered_json command_json(const Command& command);
// The record of a command_json value.
std::expected<Command, std::string> command_from_json(const nlohmann::ordered_json& json);

}
