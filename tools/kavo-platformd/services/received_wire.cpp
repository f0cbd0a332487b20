/*
 * Decodes request payloads and encodes response payloads of the received-file service's binary
 * protocol, and builds frame length headers. A Reader walks a byte span with a cursor, taking
 * varints, length-checked byte runs and length-prefixed 16-byte UUIDs, and returns each failure as
 * a text. decode_request reads the version, hands the same Reader to decode_body for the variant,
 * then refuses leftover bytes. A Writer appends to a growing vector in the same varint and
 * length-prefixed forms, and encode_response writes the version, the variant index and the chosen
 * variant's fields.
 */
#include "services/received_wire.hpp"

#include "kavo_services/utf8.hpp"

namespace kavo_platformd::received_wire {

namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : m_in(in) { }

    // Little-endian base-128: each byte adds its low 7 bits at the next 7-bit position, and a
    // clear top bit ends the number, so bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. max_bytes
    // bounds the read, so an endless run of set top bits fails instead of being read on.
    std::expected<uint64_t, std::string> varint(int max_bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < max_bytes; ++i) {
            if (m_at == m_in.size())
                return std::unexpected("the request ends inside a varint");
            uint8_t b = m_in[m_at++];
            value |= uint64_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80))
                return value;
        }
        return std::unexpected("a varint is too long");
    }

    std::expected<std::span<const uint8_t>, std::string> bytes(uint64_t count)
    {
        // Compared against the remaining size rather than m_at + count, so a huge count taken from
        // the wire cannot wrap around; m_at never passes the size, so the subtraction cannot go
        // below zero.
        if (count > m_in.size() - m_at)
            return std::unexpected("the request ends early");
        auto out = m_in.subspan(m_at, size_t(count));
        m_at += size_t(count);
        return out;
    }

    std::expected<Uuid, std::string> uuid()
    {
        // A UUID is length-prefixed like any byte field, but only a prefix of exactly 16 is
        // accepted.
        auto length = varint(10);
        if (!length)
            return std::unexpected(length.error());
        if (*length != 16)
            return std::unexpected("a UUID is not 16 bytes");
        auto raw = bytes(16);
        if (!raw)
            return std::unexpected(raw.error());
        Uuid out;
        std::copy(raw->begin(), raw->end(), out.begin());
        return out;
    }

    size_t left() const { return m_in.size() - m_at; }

private:
    std::span<const uint8_t> m_in;
    size_t m_at = 0;
};

class Writer {
public:
    void byte(uint8_t b) { m_out.push_back(b); }
    void varint(uint64_t v)
    {
        // The mirror of Reader::varint: 7 bits at a time with the continuation bit set while more
        // remain, so 300 is written as 0xAC then 0x02.
        for (; v >= 0x80; v >>= 7)
            m_out.push_back(uint8_t(v | 0x80));
        m_out.push_back(uint8_t(v));
    }
    void text(const std::string& s)
    {
        varint(s.size());
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    void uuid(const Uuid& id)
    {
        // The same length prefix, always 16, that Reader::uuid insists on.
        varint(id.size());
        m_out.insert(m_out.end(), id.begin(), id.end());
    }
    std::vector<uint8_t> take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
};

std::expected<Request, std::string> decode_body(Reader& in, Request request)
{
    // Index 0 is AdmitLink, 1 Probe and 2 RetryMount, the order of the alternatives in
    // Request::body.
    auto index = in.varint(5);
    if (!index)
        return std::unexpected(index.error());
    if (*index == 0) {
        auto length = in.varint(10);
        if (!length)
            return std::unexpected(length.error());
        auto raw = in.bytes(*length);
        if (!raw)
            return std::unexpected(raw.error());
        std::string link(raw->begin(), raw->end());
        // Link bytes that are not valid UTF-8 are refused here instead of being kept in a string
        // field.
        if (!kavo_services::is_valid_utf8(link))
            return std::unexpected("the link is not UTF-8");
        request.body = AdmitLink{std::move(link)};
    } else if (*index == 1) {
        request.body = Probe{};
    } else if (*index == 2) {
        auto workspace = in.uuid();
        if (!workspace)
            return std::unexpected(workspace.error());
        auto record = in.uuid();
        if (!record)
            return std::unexpected(record.error());
        request.body = RetryMount{*workspace, *record};
    } else {
        return std::unexpected("unknown request " + std::to_string(*index));
    }
    return request;
}

}

std::expected<Request, std::string> decode_request(std::span<const uint8_t> payload)
{
    Reader in(payload);
    // Three varint bytes hold up to 21 bits, so the value can still exceed 16 bits and is
    // range-checked before it is narrowed to uint16_t.
    auto version = in.varint(3);
    if (!version)
        return std::unexpected(version.error());
    if (*version > 0xffff)
        return std::unexpected("the schema version is out of range");
    // Probe{} only fills the body until decode_body replaces it on success.
    auto request = decode_body(in, Request{uint16_t(*version), Probe{}});
    // Strict decoding: a well-formed request followed by extra bytes is refused, and the message
    // gives the count.
    if (request && in.left() != 0)
        return std::unexpected(std::to_string(in.left()) + " bytes after the request");
    return request;
}

std::vector<uint8_t> encode_response(const Response& response)
{
    Writer out;
    out.varint(k_schema_version);
    // The index follows Response's order (0 Admitted, 1 Alive, 2 Refused); Alive has no fields, so
    // nothing is written after its index.
    out.varint(response.index());
    if (const auto* admitted = std::get_if<Admitted>(&response)) {
        // The optional location is a presence byte, 1 or 0, followed by the text only when
        // present.
        out.byte(admitted->mount_location ? 1 : 0);
        if (admitted->mount_location)
            out.text(*admitted->mount_location);
        out.byte(admitted->mount_ready ? 1 : 0);
        out.uuid(admitted->workspace_id);
        out.uuid(admitted->record_id);
    } else if (const auto* refused = std::get_if<Refused>(&response)) {
        out.byte(refused->code);
    }
    return out.take();
}

std::array<uint8_t, 4> frame_header(uint32_t size)
{
    // Most significant byte first: size 300 (0x0000012C) gives 00 00 01 2C.
    return {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
}

}
