/*
 * Computes a SHA-256 digest, through libsodium, of everything one root's index is made of, so that
 * poll can detect a change by comparing two strings. Fields are fed in a fixed order with tags and
 * length prefixes, so different inputs cannot run together into the same byte stream.
 */
#include "record_index/root_generation.hpp"

#include "record_index/index_documents.hpp"

#include "kavo_services/hex.hpp"

#include <sodium.h>

namespace files::record_index {

namespace {

// Wraps an incremental SHA-256 state: values are added in order, and hex finalizes the state, so
// hex is called once at the end.
class Digest {
public:
    Digest() { crypto_hash_sha256_init(&m_state); }
    void bytes(std::string_view data)
    {
        crypto_hash_sha256_update(&m_state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    // Big-endian bytes keep the digest independent of the host's byte order; for example, 1
    // becomes seven zero bytes followed by 0x01.
    void u64(uint64_t value)
    {
        unsigned char be[8];
        for (int i = 0; i < 8; ++i)
            be[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
        crypto_hash_sha256_update(&m_state, be, sizeof be);
    }
    void u32(uint32_t value)
    {
        unsigned char be[4];
        for (int i = 0; i < 4; ++i)
            be[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
        crypto_hash_sha256_update(&m_state, be, sizeof be);
    }
    // The length prefix keeps fields apart, so "ab" followed by "c" hashes differently from "a"
    // followed by "bc".
    void sized(std::string_view data)
    {
        u64(data.size());
        bytes(data);
    }
    std::string hex()
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&m_state, digest);
        return kavo_services::to_hex(std::span<const uint8_t>(digest, sizeof digest));
    }

private:
    crypto_hash_sha256_state m_state;
};

// The tags end in a backslash and the digit zero, not in a NUL byte.
constexpr std::string_view k_domain = "kavo.files.record-index-root-generation.v2\\0";
constexpr std::string_view k_opaque_v3 = "opaque-v3\\0";
constexpr std::string_view k_metadata = "metadata\\0";
constexpr std::string_view k_missing = "missing\\0";

}

std::string root_generation(RootSource& source, const std::filesystem::path& root)
{
    Digest d;
    d.bytes(k_domain);
    d.sized(root.native());
    // A readable v3 manifest alone decides the generation; the root's size, time and older
    // documents are then left out.
    if (auto v3 = source.attribute(root, std::string(k_manifest_v3_attr), k_generation_value_bound)) {
        d.bytes(k_opaque_v3);
        d.sized(*v3);
        return d.hex();
    }
    if (auto status = source.status(root)) {
        d.bytes(k_metadata);
        d.u64(status->size);
        // A modification time before the epoch is left out, so only the size is hashed for it.
        if (status->seconds) {
            d.u64(uint64_t(*status->seconds));
            d.u32(status->nanoseconds);
        }
    } else {
        d.bytes(k_missing);
    }
    // Each name is hashed even when its attribute is absent, so an absent value and an empty one
    // differ by the missing length field.
    for (std::string_view name : {k_manifest_v2_attr, k_projection_attr}) {
        d.sized(name);
        if (auto value = source.attribute(root, std::string(name), k_generation_value_bound))
            d.sized(*value);
    }
    return d.hex();
}

}
