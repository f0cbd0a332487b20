/*
 * Decodes share-service request payloads and encodes response payloads. A private Reader walks the
 * payload with a cursor and keeps only the first error text. Because of that, decode_request can
 * chain reads without checking each one and look at failed() once at the end. After a failure,
 * every later read returns zeros. A private Writer appends varints, bytes and length-prefixed
 * fields to a buffer, which encode_response hands back with take(). Both directions put the schema
 * version first and the variant index right after it.
 */
#include "services/share_wire.hpp"

#include <algorithm>

namespace kavo_platformd::share_wire {

namespace {

// Every step of a decoding reports its failure as a text; this keeps the steps short.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : m_in(in) { }

    bool failed() const { return m_error.has_value(); }
    const std::string& error() const { return *m_error; }
    size_t left() const { return m_in.size() - m_at; }

    // Base-128, lowest seven bits first; a set high bit means another byte follows. For example,
    // 0xAC 0x02 gives 0x2C | (0x02 << 7) = 300. Reading fails if max_bytes bytes pass without a
    // final byte, or if the value passes max_value. Three bytes carry 21 bits, enough for a 16-bit
    // limit.
    uint64_t varint(int max_bytes, uint64_t max_value)
    {
        uint64_t value = 0;
        for (int i = 0; i < max_bytes && !failed(); ++i) {
            if (m_at == m_in.size())
                return fail("the request ends inside a varint");
            uint8_t b = m_in[m_at++];
            value |= uint64_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80))
                return value <= max_value ? value : fail("a number is out of range");
        }
        return fail("a varint is too long");
    }

    uint8_t byte()
    {
        if (failed())
            return 0;
        if (m_at == m_in.size())
            return uint8_t(fail("the request ends early"));
        return m_in[m_at++];
    }

    bool flag()
    {
        uint8_t b = byte();
        if (b > 1)
            fail("a flag is neither 0 nor 1");
        return b == 1;
    }

    template<size_t N>
    std::array<uint8_t, N> raw()
    {
        std::array<uint8_t, N> out{};
        if (failed())
            return out;
        if (left() < N) {
            fail("the request ends early");
            return out;
        }
        std::copy_n(m_in.begin() + std::ptrdiff_t(m_at), N, out.begin());
        m_at += N;
        return out;
    }

    // A UUID travels as a length varint that must be 16, then 16 raw bytes, the same form
    // Writer::uuid produces.
    Uuid uuid()
    {
        if (varint(10, UINT64_MAX) != 16 && !failed())
            fail("a UUID is not 16 bytes");
        return raw<16>();
    }

private:
    // Only the first error is kept, so the reported text names the step where decoding first went
    // wrong. Returning 0 lets numeric readers write return fail(...).
    uint64_t fail(std::string text)
    {
        if (!m_error)
            m_error = std::move(text);
        return 0;
    }

    std::span<const uint8_t> m_in;
    size_t m_at = 0;
    std::optional<std::string> m_error;
};

class Writer {
public:
    void byte(uint8_t b) { m_out.push_back(b); }
    void varint(uint64_t v)
    {
        for (; v >= 0x80; v >>= 7)
            m_out.push_back(uint8_t(v | 0x80));
        m_out.push_back(uint8_t(v));
    }
    void uuid(const Uuid& id)
    {
        varint(id.size());
        m_out.insert(m_out.end(), id.begin(), id.end());
    }
    void text(const std::string& s)
    {
        varint(s.size());
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
};

}

std::expected<Request, std::string> decode_request(std::span<const uint8_t> payload)
{
    Reader in(payload);
    Request request;
    request.schema_version = uint16_t(in.varint(3, 0xffff));
    uint64_t index = in.varint(5, UINT32_MAX);
    // The index picks the request variant in the order of Request::body: 0 a person grant, 1 a
    // bearer link, 2 a revoke.
    if (!in.failed() && index == 0) {
        CreatePersonGrant grant;
        grant.record_id = in.uuid();
        grant.person = in.raw<32>();
        uint64_t count = in.varint(10, UINT64_MAX);
        // Each key takes 32 bytes, so the count cannot promise more than the payload holds.
        if (!in.failed() && count > in.left() / 32)
            return std::unexpected("the device count passes the end of the request");
        for (uint64_t i = 0; i < count && !in.failed(); ++i)
            grant.devices.push_back(in.raw<32>());
        grant.permission = in.byte();
        // An optional field is a flag byte, 0 for absent, or 1 followed by the value.
        if (in.flag())
            grant.expires_at_ms = in.varint(10, UINT64_MAX);
        request.body = std::move(grant);
    } else if (!in.failed() && index == 1) {
        CreateBearerLink link;
        link.record_id = in.uuid();
        link.permission = in.byte();
        link.expires_at_ms = in.varint(10, UINT64_MAX);
        if (in.flag())
            link.max_redemptions = uint32_t(in.varint(5, UINT32_MAX));
        request.body = link;
    } else if (!in.failed() && index == 2) {
        request.body = RevokeGrant{in.uuid()};
    } else if (!in.failed()) {
        return std::unexpected("unknown request " + std::to_string(index));
    }
    // Any read failure in the chosen branch surfaces here with its first error text.
    if (in.failed())
        return std::unexpected(in.error());
    // Trailing bytes are refused. For example, a revoke payload with one extra byte gives "1 bytes
    // after the request".
    if (in.left() != 0)
        return std::unexpected(std::to_string(in.left()) + " bytes after the request");
    return request;
}

std::vector<uint8_t> encode_response(const Response& response)
{
    Writer out;
    out.varint(k_schema_version);
    // The response's variant index lets a reader choose the fields: 0 GrantCreated, 1 LinkCreated,
    // 2 RevokeResult, 3 Refused.
    out.varint(response.index());
    if (const auto* grant = std::get_if<GrantCreated>(&response)) {
        out.uuid(grant->grant_id);
        out.byte(grant->delivered ? 1 : 0);
    } else if (const auto* link = std::get_if<LinkCreated>(&response)) {
        out.text(link->link);
    } else if (const auto* revoked = std::get_if<RevokeResult>(&response)) {
        out.byte(revoked->was_active ? 1 : 0);
    } else if (const auto* refused = std::get_if<Refused>(&response)) {
        out.byte(refused->code);
    }
    return out.take();
}

}
