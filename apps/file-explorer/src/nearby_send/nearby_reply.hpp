#pragma once

#include "nearby_send/nearby_ids.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The platform's answers to nearby commands, as JSON values on the action channel:
//
//   {"kind": "state", "loading": bool, "devices": [{"label", "id"}],
//    "destinations": [{"name", "id", "path"}], "offers": [{"transfer", "sender", "item", "size"}],
//    "transfers": [{"id", "direction": "outgoing"|"incoming", "item", "device",
//                   "state": "queued"|"sending"|"failed"|"cancelled"|"completed", "percent"}]}
//       the answer to a refresh: the whole nearby state;
//   {"kind": "transfer", "transfer": {…}}   the answer to send, retry and cancel;
//   {"kind": "decided", "transfer": {…} | null}   the answer to decide (null after a decline);
//   {"kind": "error", "text": "…"}   the service cannot act;
//   {"kind": "message", "text": "…"}   anything else the service has to say.
//
// Ids are 32 hexadecimal digits. Every value is checked before it reaches the model: a reply
// that names an item unsafely, or is malformed in any other way, is refused as a whole.
namespace files::nearby {

struct Device {
    std::string label;
    NearbyId id{};
    bool operator==(const Device&) const = default;
};

struct Destination {
    std::string name;
    NearbyId id{};
    std::filesystem::path path;  // the folder a received item is saved in
    bool operator==(const Destination&) const = default;
};

struct Offer {
    NearbyId transfer{};
    std::string sender;  // the sending device's label
    std::string item;    // a single file or folder name
    uint64_t size = 0;   // bytes
    bool operator==(const Offer&) const = default;
};

enum class TransferState { Queued, Sending, Failed, Cancelled, Completed };
enum class Direction { Outgoing, Incoming };

struct Transfer {
    NearbyId id{};
    Direction direction = Direction::Outgoing;
    std::string item;
    std::string device;
    TransferState state = TransferState::Queued;
    unsigned percent = 0;  // 0…100, while sending
    bool operator==(const Transfer&) const = default;
};

struct StateReply {
    bool loading = false;
    std::vector<Device> devices;
    std::vector<Destination> destinations;
    std::vector<Offer> offers;
    std::vector<Transfer> transfers;
    bool operator==(const StateReply&) const = default;
};
struct TransferReply {
    Transfer transfer;
    bool operator==(const TransferReply&) const = default;
};
struct DecidedReply {
    std::optional<Transfer> transfer;
    bool operator==(const DecidedReply&) const = default;
};
struct ErrorReply {
    std::string text;
    bool operator==(const ErrorReply&) const = default;
};
struct MessageReply {
    std::string text;
    bool operator==(const MessageReply&) const = default;
};

using Reply = std::variant<StateReply, TransferReply, DecidedReply, ErrorReply, MessageReply>;

// The largest lists and texts a reply may hold.
inline constexpr size_t k_max_reply_entries = 256;
inline constexpr size_t k_max_label_bytes = 255;
inline constexpr size_t k_max_text_bytes = 512;

// Whether a name offered for saving names exactly one item inside the destination: not empty, at
// most 255 bytes of valid UTF-8, no "/" and no NUL, not "." or "..". The refusal text otherwise.
std::optional<std::string> unsafe_item_name(std::string_view name);

// Reads a reply; the error is the refusal's text.
std::expected<Reply, std::string> decode_reply(const nlohmann::ordered_json& json);
// The reply as JSON, as decode_reply reads it back.
nlohmann::ordered_json reply_json(const Reply& reply);

}
