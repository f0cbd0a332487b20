/*
 * Checks the wire encoding with tables: each row of the first test pairs a value with its exact
 * bytes and confirms that decoding those bytes returns the same value. Each row of the strict test
 * pairs bytes with the exact description the decoder gives for refusing them. Integers wider than
 * eight bits are base-128 varints, low bits first, with the high bit of each byte meaning more
 * follow. Texts, byte strings and sequences carry a varint count first, while fixed arrays carry
 * none. Records encode the members their fields() function lists, in that order, and variants put
 * their index before the alternative.
 */
#include "service_channel/wire_encoding.hpp"
#include "service_channel/scripted_service.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace files::service_channel;
using files::service_channel::testing::bytes;

namespace {

struct Unit {
    // An empty alternative: as the first in Union, it encodes as index 0 alone.
    bool operator==(const Unit&) const = default;
};

struct Pair {
    uint16_t small = 0;
    std::optional<std::string> name;
    // The encoder reaches Pair's members through this friend, which returns references in wire
    // order; swapping the tie would change the bytes expected below.
    friend auto fields(FieldsOf<Pair> auto& self) { return std::tie(self.small, self.name); }
    bool operator==(const Pair&) const = default;
};

using Union = std::variant<Unit, Pair, uint8_t>;

// One row: a value, its encoding, and whether decoding the encoding gives the value back.
struct EncodingCase {
    const char* name;
    // Encoding and decoding sit behind std::function so that rows of different value types share
    // one array.
    std::function<std::expected<std::vector<uint8_t>, std::string>()> encoded;
    std::vector<uint8_t> expected;
    std::function<bool(const std::vector<uint8_t>&)> decodes_back;
};

template<typename T>
EncodingCase row(const char* name, T value, std::vector<uint8_t> expected)
{
    // Both lambdas capture the value by copy, so each row carries its own value, and the decode
    // check is fixed to type T.
    return {name, [value] { return encode(value); }, std::move(expected),
            [value](const std::vector<uint8_t>& in) {
                auto decoded = decode<T>(in);
                return decoded && *decoded == value;
            }};
}

// Appends fill_count copies of fill after prefix; for example, with_prefix({0x80, 0x01}, 128, 'a')
// is the 130-byte encoding of a 128-byte text.
std::vector<uint8_t> with_prefix(std::vector<uint8_t> prefix, size_t fill_count, uint8_t fill)
{
    prefix.insert(prefix.end(), fill_count, fill);
    return prefix;
}

// Holds the bytes 0 through 15, so counting_bytes can build its expected encoding from the same
// numbers.
Uuid counting_uuid()
{
    Uuid id;
    for (size_t i = 0; i < id.bytes.size(); ++i)
        id.bytes[i] = uint8_t(i);
    return id;
}

std::vector<uint8_t> counting_bytes(std::vector<uint8_t> prefix, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        prefix.push_back(uint8_t(i));
    return prefix;
}

// One row: bytes that must not decode as T, and the decoder's description.
struct ErrorCase {
    const char* name;
    // The decoded value is discarded; only success or the error text matters for these rows.
    std::function<std::expected<void, std::string>(const std::vector<uint8_t>&)> decode_as;
    std::vector<uint8_t> input;
    std::string description;
};

template<typename T>
auto as()
{
    // Wrapping decode<T> like this gives every type the same signature, so they all fit one
    // ErrorCase table.
    return [](const std::vector<uint8_t>& in) -> std::expected<void, std::string> {
        auto value = decode<T>(in);
        if (!value)
            return std::unexpected(value.error());
        return {};
    };
}

}

TEST(WireEncoding, EncodesEachTypeAndDecodesItBack)
{
    // Worked varints: 128 is 0x80 (low seven bits 0, continue bit set) then 0x01; 300 is 0x2c|0x80
    // = 0xac then 300>>7 = 2; 65535 leaves 65535>>14 = 3 after two full bytes; 2^32-1 leaves 0x0f
    // after four; 2^64-1 leaves 1 after nine, ten bytes in all.
    const EncodingCase cases[] = {
        row("u8 zero", uint8_t(0), bytes({0x00})),
        row("u8 max is one byte, no varint", uint8_t(255), bytes({0xff})),
        row("u16 zero", uint16_t(0), bytes({0x00})),
        row("u16 largest one-byte varint", uint16_t(127), bytes({0x7f})),
        row("u16 smallest two-byte varint", uint16_t(128), bytes({0x80, 0x01})),
        row("u16 max in three bytes", uint16_t(65535), bytes({0xff, 0xff, 0x03})),
        row("u32 max in five bytes", uint32_t(0xffffffff), bytes({0xff, 0xff, 0xff, 0xff, 0x0f})),
        row("u64 max in ten bytes", uint64_t(~0ull), bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})),
        row("false", false, bytes({0x00})),
        row("true", true, bytes({0x01})),
        row("empty text", std::string(), bytes({0x00})),
        row("text is its UTF-8 bytes", std::string("\xc3\xa9!"), bytes({0x03, 0xc3, 0xa9, 0x21})),
        row("text of 128 bytes has a two-byte length", std::string(128, 'a'), with_prefix(bytes({0x80, 0x01}), 128, 'a')),
        row("byte string", std::vector<uint8_t>{1, 2}, bytes({0x02, 0x01, 0x02})),
        row("sequence of varints", std::vector<uint16_t>{1, 300}, bytes({0x02, 0x01, 0xac, 0x02})),
        row("fixed array has no count", std::array<uint8_t, 3>{7, 8, 9}, bytes({0x07, 0x08, 0x09})),
        row("UUID is a byte string of 16", counting_uuid(), counting_bytes(bytes({0x10}), 16)),
        row("absent optional", std::optional<uint8_t>(), bytes({0x00})),
        row("present optional", std::optional<uint8_t>(5), bytes({0x01, 0x05})),
        row("record fields in order", Pair{300, "ab"}, bytes({0xac, 0x02, 0x01, 0x02, 'a', 'b'})),
        row("unit variant is its index alone", Union(Unit{}), bytes({0x00})),
        row("record variant", Union(Pair{1, std::nullopt}), bytes({0x01, 0x01, 0x00})),
        row("envelope", Envelope<Union>{2, uint8_t(9)}, bytes({0x02, 0x02, 0x09})),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = c.encoded();
        ASSERT_TRUE(encoded) << encoded.error();
        EXPECT_EQ(*encoded, c.expected);
        // The decode check runs on the expected bytes, not on the encoder's output, so every row
        // proves decoding on its own.
        EXPECT_TRUE(c.decodes_back(c.expected));
    }
}

TEST(WireEncoding, RefusesToEncodeTextThatIsNotUtf8)
{
    // Invalid text anywhere in a record fails the whole encode; here it sits in Pair's optional
    // name.
    EXPECT_EQ(encode(Pair{1, "\xff"}), std::unexpected(std::string("a text is not valid UTF-8")));
}

TEST(WireEncoding, DecodingIsStrict)
{
    // A u16 varint may take at most 3 bytes, a u32 5 and a u64 10, which is ceil(bits/7). Within
    // that length the value is still checked: 0x80 0x80 0x04 is 4<<14 = 65536, and 0x10 in a u32's
    // fifth byte is 2^32. Nine 0xff bytes carry 63 bits, so the tenth byte may only be 0 or 1, and
    // 0x02 would set bit 64.
    const ErrorCase cases[] = {
        {"one trailing byte", as<uint8_t>(), bytes({0x01, 0x02}), "1 trailing bytes after value"},
        {"trailing bytes after a record", as<Pair>(), bytes({0x01, 0x00, 0x00, 0x00}), "2 trailing bytes after value"},
        {"nothing at all", as<uint8_t>(), {}, "the value ends early"},
        {"record cut short", as<Pair>(), bytes({0x01}), "the value ends early"},
        {"varint cut short", as<uint32_t>(), bytes({0x80}), "the value ends early"},
        {"u16 varint of four bytes", as<uint16_t>(), bytes({0x80, 0x80, 0x80, 0x00}), "a varint is longer than 3 bytes"},
        {"u16 value beyond 65535", as<uint16_t>(), bytes({0x80, 0x80, 0x04}), "varint value 65536 is out of range"},
        {"u32 varint of six bytes", as<uint32_t>(), bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0x00}), "a varint is longer than 5 bytes"},
        {"u32 value beyond 2^32-1", as<uint32_t>(), bytes({0x80, 0x80, 0x80, 0x80, 0x10}), "varint value 4294967296 is out of range"},
        {"u64 varint of eleven bytes", as<uint64_t>(), with_prefix({}, 10, 0x80), "a varint is longer than 10 bytes"},
        {"u64 tenth byte beyond bit 63", as<uint64_t>(), with_prefix(with_prefix({}, 9, 0xff), 1, 0x02), "a varint overflows 64 bits"},
        {"boolean byte 2", as<bool>(), bytes({0x02}), "invalid boolean byte 2"},
        {"optional tag 2", as<std::optional<uint8_t>>(), bytes({0x02, 0x00}), "invalid optional tag 2"},
        {"text that is not UTF-8", as<std::string>(), bytes({0x02, 0xc3, 0x28}), "a text is not valid UTF-8"},
        {"text longer than the input", as<std::string>(), bytes({0x05, 'a'}), "a length of 5 runs past the end of the value"},
        {"sequence count beyond the input", as<std::vector<uint16_t>>(), bytes({0xff, 0xff, 0xff, 0xff, 0x0f}),
         "a length of 4294967295 runs past the end of the value"},
        {"fixed array cut short", as<std::array<uint8_t, 3>>(), bytes({0x01, 0x02}), "the value ends early"},
        {"UUID of 15 bytes", as<Uuid>(), counting_bytes(bytes({0x0f}), 15), "a UUID of 15 bytes"},
        {"UUID cut short", as<Uuid>(), counting_bytes(bytes({0x10}), 15), "the value ends early"},
        {"variant index one beyond the last", as<Union>(), bytes({0x03}), "variant index 3 beyond the last variant"},
        {"variant index far beyond", as<Union>(), bytes({0xff, 0xff, 0xff, 0xff, 0x0f}), "variant index 4294967295 beyond the last variant"},
    };
    // A count of 4294967295 gives a length message, not "the value ends early", so counts are
    // compared with the bytes left before any element is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decode_as(c.input), std::unexpected(c.description));
    }
}
