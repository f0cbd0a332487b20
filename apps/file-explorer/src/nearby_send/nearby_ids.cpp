#include "nearby_send/nearby_ids.hpp"

#include <sodium.h>

#include <algorithm>

namespace files::nearby {

namespace {

constexpr std::string_view k_locator_domain = "so.kavo.files.nearby-action-locator.v1";
constexpr char k_digits[] = "0123456789abcdef";

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void update(crypto_hash_sha256_state& state, std::string_view bytes)
{
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}

std::string id_hex(const NearbyId& id)
{
    std::string out;
    out.reserve(id.size() * 2);
    for (uint8_t b : id) {
        out.push_back(k_digits[b >> 4]);
        out.push_back(k_digits[b & 15]);
    }
    return out;
}

std::optional<NearbyId> parse_id(std::string_view hex)
{
    NearbyId id{};
    if (hex.size() != id.size() * 2)
        return std::nullopt;
    for (size_t i = 0; i < id.size(); ++i) {
        int high = digit_value(hex[2 * i]), low = digit_value(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        id[i] = uint8_t(high << 4 | low);
    }
    return id;
}

std::string locator(LocatorKind kind, const NearbyId& id)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    update(state, k_locator_domain);
    update(state, std::string_view("\0", 1));
    update(state, kind == LocatorKind::Transfer ? "transfer" : "destination");
    update(state, std::string_view("\0", 1));
    crypto_hash_sha256_update(&state, id.data(), id.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    NearbyId first{};
    std::copy_n(digest, first.size(), first.begin());
    return id_hex(first);
}

}
