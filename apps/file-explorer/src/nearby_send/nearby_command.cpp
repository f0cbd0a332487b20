/*
 * Turns nearby commands into binary records and back, and wraps records in JSON for the action
 * channel. encode_command writes the kind byte, taken from the variant index, and then the fields.
 * decode_command reads the kind, lets read_body parse the matching fields in the same order, and
 * rejects any bytes left over. command_json adds the record as hex beside readable fields, but
 * command_from_json reads back only the record.
 */
#include "nearby_send/nearby_command.hpp"

#include "kavo_services/utf8.hpp"
#include "service_channel/wire_encoding.hpp"

#include <fmt/format.h>

namespace files::nearby {

namespace {

using service_channel::Decoder;
using service_channel::Encoder;

// A path in a record is at most this long; the kernel takes no longer path.
constexpr size_t k_max_path_bytes = 4096;

// Takes exactly 16 bytes. A record that ends sooner gives the decoder's error.
std::expected<NearbyId, std::string> read_id(Decoder& in)
{
    auto bytes = in.take(16);
    if (!bytes)
        return std::unexpected(bytes.error());
    NearbyId id{};
    std::copy(bytes->begin(), bytes->end(), id.begin());
    return id;
}

// Only 0 or 1 is accepted, so each flag has a single encoding.
std::expected<bool, std::string> read_flag(Decoder& in, const char* what)
{
    auto b = in.byte();
    if (!b)
        return std::unexpected(b.error());
    if (*b > 1)
        return std::unexpected(fmt::format("bad {} byte {}", what, *b));
    return *b == 1;
}

std::expected<Command, std::string> read_body(Decoder& in, uint8_t kind)
{
    // A kind byte outside the enumerators matches no case and falls through to the error below.
    // For example, 7 gives "unknown command kind 7".
    switch (CommandKind(kind)) {
    case CommandKind::Refresh:
        return RefreshDevices{};
    case CommandKind::Send: {
        auto length = in.length();
        if (!length)
            return std::unexpected(length.error());
        // The length is checked before any bytes are taken, so a huge count fails here. A zero
        // count also fails, because an empty path is rejected.
        if (*length == 0 || *length > k_max_path_bytes)
            return std::unexpected("bad item path length");
        auto bytes = in.take(*length);
        if (!bytes)
            return std::unexpected(bytes.error());
        std::string path(bytes->begin(), bytes->end());
        // A path with an embedded NUL would be cut short wherever it is passed on as a C string.
        if (path.find('\0') != std::string::npos)
            return std::unexpected("item path holds a NUL byte");
        auto device = read_id(in);
        if (!device)
            return std::unexpected(device.error());
        return SendItem{std::filesystem::path(std::move(path)), *device};
    }
    case CommandKind::Decide: {
        Decide decide;
        // The field order is presence, optional destination, remember, then transfer, which
        // matches encode_command.
        auto present = read_flag(in, "destination presence");
        if (!present)
            return std::unexpected(present.error());
        if (*present) {
            auto destination = read_id(in);
            if (!destination)
                return std::unexpected(destination.error());
            decide.destination = *destination;
        }
        auto remember = read_flag(in, "remember");
        if (!remember)
            return std::unexpected(remember.error());
        decide.remember = *remember;
        auto transfer = read_id(in);
        if (!transfer)
            return std::unexpected(transfer.error());
        decide.transfer = *transfer;
        return decide;
    }
    case CommandKind::Retry:
    case CommandKind::Cancel: {
        auto transfer = read_id(in);
        if (!transfer)
            return std::unexpected(transfer.error());
        // Retry and Cancel share one layout and differ only in their kind byte.
        if (CommandKind(kind) == CommandKind::Retry)
            return Retry{*transfer};
        return Cancel{*transfer};
    }
    }
    return std::unexpected(fmt::format("unknown command kind {}", kind));
}

constexpr const char* k_kind_words[] = {"refresh", "send", "decide", "retry", "cancel"};

}

// The variant index is the kind, which holds because Command lists its alternatives in the same
// order as the CommandKind values, from RefreshDevices at 0 to Cancel at 4.
CommandKind kind_of(const Command& command) { return CommandKind(command.index()); }

std::vector<uint8_t> encode_command(const Command& command)
{
    Encoder out;
    out.byte(uint8_t(kind_of(command)));
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SendItem>) {
                const std::string& bytes = c.item.native();
                // The byte count goes first, so a decoder knows where the path ends and the device
                // id begins.
                out.varint(bytes.size());
                out.raw(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
                out.raw(c.device);
            } else if constexpr (std::is_same_v<T, Decide>) {
                // RefreshDevices matches no branch, so its record is the kind byte alone.
                out.byte(c.destination ? 1 : 0);
                if (c.destination)
                    out.raw(*c.destination);
                out.byte(c.remember ? 1 : 0);
                out.raw(c.transfer);
            } else if constexpr (std::is_same_v<T, Retry> || std::is_same_v<T, Cancel>) {
                out.raw(c.transfer);
            }
        },
        command);
    return out.take();
}

std::expected<Command, std::string> decode_command(std::span<const uint8_t> record)
{
    Decoder in(record);
    auto kind = in.byte();
    // Only a zero-length record fails here.
    if (!kind)
        return std::unexpected("empty command record");
    auto command = read_body(in, *kind);
    // Leftover bytes are checked only when the body parsed. A body error is returned as it is.
    if (command && in.remaining() != 0)
        return std::unexpected(service_channel::trailing_bytes_description(in.remaining()));
    return command;
}

nlohmann::ordered_json command_json(const Command& command)
{
    std::vector<uint8_t> record = encode_command(command);
    std::string hex;
    // Each byte becomes two lower-case digits: a Cancel record starts with "04".
    for (uint8_t b : record)
        hex += fmt::format("{:02x}", b);
    auto kind = uint8_t(kind_of(command));
    // k_kind_words is indexed by the kind byte and lists the words in CommandKind order.
    nlohmann::ordered_json out{{"kind", kind}, {"name", k_kind_words[kind]}, {"record", hex}};
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SendItem>) {
                out["path"] = kavo_services::lossy_utf8(c.item);
                out["device"] = id_hex(c.device);
            } else if constexpr (std::is_same_v<T, Decide>) {
                // An absent destination becomes JSON null.
                out["destination"] = c.destination ? nlohmann::ordered_json(id_hex(*c.destination)) : nlohmann::ordered_json();
                out["remember"] = c.remember;
                out["transfer"] = id_hex(c.transfer);
            } else if constexpr (std::is_same_v<T, Retry> || std::is_same_v<T, Cancel>) {
                out["transfer"] = id_hex(c.transfer);
            }
        },
        command);
    return out;
}

std::expected<Command, std::string> command_from_json(const nlohmann::ordered_json& json)
{
    // Only "record" is read. The spelled-out fields are ignored, so the record wins when the two
    // disagree.
    if (!json.is_object() || !json.contains("record") || !json["record"].is_string())
        return std::unexpected("a command carries its record as hexadecimal text");
    const auto& hex = json["record"].get_ref<const std::string&>();
    if (hex.size() % 2 != 0)
        return std::unexpected("odd number of hexadecimal digits");
    std::vector<uint8_t> record;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // parse_id accepts only 32 digits, so the pair is padded with 30 zeros and the first byte
        // of the result is the pair's value: "4A" becomes 0x4a. Either case is accepted.
        auto byte = parse_id(hex.substr(i, 2) + std::string(30, '0'));
        if (!byte)
            return std::unexpected("bad hexadecimal digit");
        record.push_back((*byte)[0]);
    }
    // The rebuilt record goes through the same strict checks as any other.
    return decode_command(record);
}

}
