/*
 * Converts the 16-byte nearby ids to and from hexadecimal and derives locators with libsodium's
 * SHA-256. locator reuses NearbyId and id_hex to print its truncated digest.
 */
#include "nearby_send/nearby_ids.hpp"

#include "kavo_services/hex.hpp"

#include <sodium.h>

#include <algorithm>

namespace files::nearby {

namespace {

constexpr std::string_view k_locator_domain = "so.kavo.files.nearby-action-locator.v1";

// Feeds a string_view's bytes into the running hash.
void update(crypto_hash_sha256_state& state, std::string_view bytes)
{
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}

std::string id_hex(const NearbyId& id)
{
    return kavo_services::to_hex(id);
}

std::optional<NearbyId> parse_id(std::string_view hex)
{
    NearbyId id{};
    // The length must be exactly 32 digits. Longer or shorter text gives nothing.
    if (hex.size() != id.size() * 2)
        return std::nullopt;
    for (size_t i = 0; i < id.size(); ++i) {
        int high = kavo_services::hex_digit_value(hex[2 * i]), low = kavo_services::hex_digit_value(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The high digit comes first: "a0" gives high 10, low 0, so the byte is 0xa0.
        id[i] = uint8_t(high << 4 | low);
    }
    return id;
}

std::string locator(LocatorKind kind, const NearbyId& id)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    update(state, k_locator_domain);
    // The NUL bytes separate domain, kind word and id, so adjacent fields cannot run together into
    // the same hashed bytes.
    update(state, std::string_view("\0", 1));
    update(state, kind == LocatorKind::Transfer ? "transfer" : "destination");
    update(state, std::string_view("\0", 1));
    crypto_hash_sha256_update(&state, id.data(), id.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // Only the first 16 of the 32 digest bytes are kept, which gives 32 hexadecimal digits.
    NearbyId first{};
    std::copy_n(digest, first.size(), first.begin());
    return id_hex(first);
}

}
