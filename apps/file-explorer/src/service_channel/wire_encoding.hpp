#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The compact binary encoding of service messages. Fields are written in declaration order with
// no names, padding or alignment:
//
//   uint8_t                          one byte
//   uint16_t / uint32_t / uint64_t   unsigned LEB128 varint of at most 3 / 5 / 10 bytes
//   bool                             one byte, 0 or 1
//   std::string (text)               varint byte length, then UTF-8 bytes
//   std::vector<uint8_t>, vector<T>  varint count, then the elements
//   std::array<T, N>                 the elements only
//   Uuid                             varint 16, then the 16 bytes
//   std::optional<T>                 byte 0, or byte 1 and the value
//   record                           its fields in order; a record type names them with a
//                                    friend `fields(FieldsOf<Record> auto& self)` returning
//                                    std::tie(...) of its members
//   std::variant<...> (tagged union) varint index, then the alternative; an empty struct
//                                    alternative is the index alone
//
// Decoding is strict: a value must end exactly at the last byte of its input.
namespace files::service_channel {

// The parameter of a record's `fields` friend: the record itself, const or not.
template<typename T, typename Record>
concept FieldsOf = std::same_as<std::remove_const_t<T>, Record>;

struct Uuid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Uuid&) const = default;
};

// The body variant a service answers with when it refuses a request.
struct Refusal {
    uint8_t code = 0;
    friend auto fields(FieldsOf<Refusal> auto& self) { return std::tie(self.code); }
    bool operator==(const Refusal&) const = default;
};

// What every request and response payload is: the schema version, then the body.
template<typename Body>
struct Envelope {
    uint16_t schema_version = 0;
    Body body{};
    friend auto fields(FieldsOf<Envelope> auto& self) { return std::tie(self.schema_version, self.body); }
    bool operator==(const Envelope&) const = default;
};

class Encoder {
public:
    void byte(uint8_t value) { m_out.push_back(value); }
    void varint(uint64_t value);
    void raw(std::span<const uint8_t> bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }
    void text(const std::string& value);
    // Keeps the first failure; the output is worthless once there is one.
    void fail(std::string description);

    const std::optional<std::string>& failure() const { return m_failure; }
    std::vector<uint8_t> take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
    std::optional<std::string> m_failure;
};

using Decoded = std::expected<void, std::string>;

class Decoder {
public:
    explicit Decoder(std::span<const uint8_t> input) : m_input(input) { }

    std::expected<uint8_t, std::string> byte();
    // A varint of at most `max_bytes` bytes whose value must not exceed `max_value`.
    std::expected<uint64_t, std::string> varint(int max_bytes, uint64_t max_value);
    // A length or count: a 64-bit varint that must not exceed the bytes left, so nothing is
    // allocated beyond the size of the input.
    std::expected<size_t, std::string> length();
    std::expected<std::span<const uint8_t>, std::string> take(size_t count);
    Decoded text(std::string& out);

    size_t remaining() const { return m_input.size() - m_used; }

private:
    std::span<const uint8_t> m_input;
    size_t m_used = 0;
};

// The description of leftover input, the one decoding error whose words are fixed.
std::string trailing_bytes_description(size_t count);

namespace detail {

template<typename T>
struct IsVector : std::false_type { };
template<typename T>
struct IsVector<std::vector<T>> : std::true_type { };

template<typename T>
struct IsArray : std::false_type { };
template<typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type { };

template<typename T>
struct IsOptional : std::false_type { };
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type { };

template<typename T>
struct IsVariant : std::false_type { };
template<typename... T>
struct IsVariant<std::variant<T...>> : std::true_type { };

template<typename T>
concept HasFields = requires(T& value) { fields(value); };

template<typename T>
inline constexpr bool k_unsupported = false;

template<typename T>
constexpr int varint_limit()
{
    return sizeof(T) == 2 ? 3 : sizeof(T) == 4 ? 5 : 10;
}

}

template<typename T>
void encode_value(Encoder& out, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        out.byte(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        out.byte(value);
    } else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>) {
        out.varint(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.text(value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        out.varint(value.bytes.size());
        out.raw(value.bytes);
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        out.varint(value.size());
        out.raw(value);
    } else if constexpr (detail::IsVector<T>::value) {
        out.varint(value.size());
        for (const auto& element : value)
            encode_value(out, element);
    } else if constexpr (detail::IsArray<T>::value) {
        for (const auto& element : value)
            encode_value(out, element);
    } else if constexpr (detail::IsOptional<T>::value) {
        out.byte(value ? 1 : 0);
        if (value)
            encode_value(out, *value);
    } else if constexpr (detail::IsVariant<T>::value) {
        out.varint(value.index());
        std::visit([&](const auto& alternative) { encode_value(out, alternative); }, value);
    } else if constexpr (detail::HasFields<const T>) {
        std::apply([&](const auto&... field) { (encode_value(out, field), ...); }, fields(value));
    } else if constexpr (std::is_empty_v<T>) {
        // A unit: nothing but the variant index that chose it.
    } else {
        static_assert(detail::k_unsupported<T>, "no wire encoding for this type");
    }
}

template<typename T>
Decoded decode_value(Decoder& in, T& value);

namespace detail {

template<typename Variant, size_t... I>
Decoded decode_alternative(Decoder& in, Variant& value, size_t index, std::index_sequence<I...>)
{
    Decoded result;
    ((index == I ? (result = decode_value(in, value.template emplace<I>()), true) : false) || ...);
    return result;
}

template<typename Tuple, size_t... I>
Decoded decode_fields(Decoder& in, Tuple fields, std::index_sequence<I...>)
{
    Decoded result;
    ((result = decode_value(in, std::get<I>(fields))) && ...);
    return result;
}

}

template<typename T>
Decoded decode_value(Decoder& in, T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        auto b = in.byte();
        if (!b)
            return std::unexpected(b.error());
        if (*b > 1)
            return std::unexpected("invalid boolean byte " + std::to_string(*b));
        value = *b == 1;
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        auto b = in.byte();
        if (!b)
            return std::unexpected(b.error());
        value = *b;
    } else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>) {
        auto v = in.varint(detail::varint_limit<T>(), std::numeric_limits<T>::max());
        if (!v)
            return std::unexpected(v.error());
        value = T(*v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return in.text(value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        auto n = in.varint(10, std::numeric_limits<uint64_t>::max());
        if (!n)
            return std::unexpected(n.error());
        if (*n != value.bytes.size())
            return std::unexpected("a UUID of " + std::to_string(*n) + " bytes");
        auto bytes = in.take(value.bytes.size());
        if (!bytes)
            return std::unexpected(bytes.error());
        std::copy(bytes->begin(), bytes->end(), value.bytes.begin());
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        auto n = in.length();
        if (!n)
            return std::unexpected(n.error());
        auto bytes = in.take(*n);
        if (!bytes)
            return std::unexpected(bytes.error());
        value.assign(bytes->begin(), bytes->end());
    } else if constexpr (detail::IsVector<T>::value) {
        // Every element takes at least one byte, which is what bounds the count by the input.
        static_assert(!std::is_empty_v<typename T::value_type>, "a sequence of empty values has no bound");
        auto n = in.length();
        if (!n)
            return std::unexpected(n.error());
        value.clear();
        for (size_t i = 0; i < *n; ++i) {
            if (auto element = decode_value(in, value.emplace_back()); !element)
                return element;
        }
    } else if constexpr (detail::IsArray<T>::value) {
        for (auto& element : value) {
            if (auto decoded = decode_value(in, element); !decoded)
                return decoded;
        }
    } else if constexpr (detail::IsOptional<T>::value) {
        auto tag = in.byte();
        if (!tag)
            return std::unexpected(tag.error());
        if (*tag > 1)
            return std::unexpected("invalid optional tag " + std::to_string(*tag));
        if (*tag == 0) {
            value.reset();
            return {};
        }
        return decode_value(in, value.emplace());
    } else if constexpr (detail::IsVariant<T>::value) {
        constexpr size_t count = std::variant_size_v<T>;
        auto index = in.varint(5, std::numeric_limits<uint32_t>::max());
        if (!index)
            return std::unexpected(index.error());
        if (*index >= count)
            return std::unexpected("variant index " + std::to_string(*index) + " beyond the last variant");
        return detail::decode_alternative(in, value, size_t(*index), std::make_index_sequence<count>());
    } else if constexpr (detail::HasFields<T>) {
        auto tied = fields(value);
        return detail::decode_fields(in, tied, std::make_index_sequence<std::tuple_size_v<decltype(tied)>>());
    } else if constexpr (std::is_empty_v<T>) {
    } else {
        static_assert(detail::k_unsupported<T>, "no wire encoding for this type");
    }
    return {};
}

// The whole encoding of a value, or the description of why it cannot be encoded (a text that is
// not UTF-8).
template<typename T>
std::expected<std::vector<uint8_t>, std::string> encode(const T& value)
{
    Encoder out;
    encode_value(out, value);
    if (out.failure())
        return std::unexpected(*out.failure());
    return out.take();
}

// Decodes one value that must take exactly all of `input`.
template<typename T>
std::expected<T, std::string> decode(std::span<const uint8_t> input)
{
    Decoder in(input);
    T value{};
    if (auto decoded = decode_value(in, value); !decoded)
        return std::unexpected(decoded.error());
    if (in.remaining() != 0)
        return std::unexpected(trailing_bytes_description(in.remaining()));
    return value;
}

}
