#pragma once

#include "kavo_collab/json_document.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The trusted identity directory: the people the user trusts, each with a root key, and (from
// schema 2 on) the devices each person has certified with that key.
//
// JSON form. Every key is a string of exactly 64 lower-case hexadecimal digits (32 bytes), a
// signature one of 128 (64 bytes); upper-case digits are refused, so that one key has one text
// and a duplicate cannot hide behind a change of case. Times are whole nanoseconds since the Unix
// epoch. Members not named here are ignored.
//
//   { "schema_version": 1, "humans": [ { "root_public_key", "display_name" } ] }
//   { "schema_version": 2, "humans": [ { "root_public_key", "display_name",
//       "devices": [ { "certificate": { "user_public_key", "device_public_key", "device_label",
//           "capabilities": { "can_own_workspaces", "can_admit_devices", "can_act_as_host",
//                             "can_read_all_workspaces" },
//           "issued_at_ns", "expires_at_ns" (absent or null: no expiry), "signature" } } ] } ] }
//
// Validation (both schemas): the schema version is the type's own; at most k_max_humans people;
// every root key is a canonical Ed25519 point of the prime-order subgroup (not of small or mixed
// order); no two people share a root key; every display name, with surrounding white space
// trimmed, is 1 to 128 bytes of UTF-8 without a control character (U+0000…U+001F, U+007F…U+009F).
//
// Schema 2 also, per device certificate, in this order so that no signature is checked against a
// key that is not a point: at most k_max_devices per person; `user_public_key` equals the
// person's root key; the device key is a valid point; no device key appears twice in the whole
// directory, nor equals any root key; the label follows the display-name rule; `issued_at_ns` is
// not after the time of validation; an expiry, when present, is after the issue time; and the
// signature is the person's root key's Ed25519 signature over signing_bytes(). A certificate whose
// expiry has passed is valid (the directory keeps it) but no longer certifies its device.
namespace kavo_user_identity {

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;
using Signature = std::array<uint8_t, 64>;

inline constexpr size_t k_max_humans = 1024;
inline constexpr size_t k_max_devices = 32;
inline constexpr size_t k_max_name_bytes = 128;

struct DeviceCapabilities {
    bool can_own_workspaces = false;
    bool can_admit_devices = false;
    bool can_act_as_host = false;
    bool can_read_all_workspaces = false;
    bool operator==(const DeviceCapabilities&) const = default;
};

// A person's statement, signed with their root key, that a device key belongs to them.
struct DeviceCert {
    PublicKey user_public_key{};
    PublicKey device_public_key{};
    std::string device_label;
    DeviceCapabilities capabilities;
    uint64_t issued_at_ns = 0;
    std::optional<uint64_t> expires_at_ns;
    Signature signature{};

    // What the signature covers: the domain text k_signing_domain, then every field above but the
    // signature, in the compact binary encoding of service messages (texts as a varint length and
    // their bytes, keys as their 32 bytes, booleans as one byte, times as varints, the expiry as
    // an optional). The domain keeps a certificate's signature from being mistaken for a
    // signature over any other message the same root key signs.
    static constexpr std::string_view k_signing_domain = "kavo.device-certificate.v1";
    std::vector<uint8_t> signing_bytes() const;

    // Whether the certificate still certifies its device at `now_ns`.
    bool in_force_at(uint64_t now_ns) const { return !expires_at_ns || now_ns < *expires_at_ns; }

    bool operator==(const DeviceCert&) const = default;
};

struct GovernedDeviceIdentityV2 {
    DeviceCert certificate;
    bool operator==(const GovernedDeviceIdentityV2&) const = default;
};

struct GovernedHumanIdentityV2 {
    PublicKey root_public_key{};
    std::string display_name;
    std::vector<GovernedDeviceIdentityV2> devices;
    bool operator==(const GovernedHumanIdentityV2&) const = default;
};

struct HumanIdentityV1 {
    PublicKey root_public_key{};
    std::string display_name;
    bool operator==(const HumanIdentityV1&) const = default;
};

struct TrustedIdentityProjectionV1 {
    static constexpr uint64_t k_schema_version = 1;
    uint64_t schema_version = k_schema_version;
    std::vector<HumanIdentityV1> humans;

    // The directory from its JSON object, or the reason it does not read (a member missing, of
    // the wrong type, or a key that is not 64 lower-case hexadecimal digits). Does not validate.
    static std::expected<TrustedIdentityProjectionV1, std::string> from_json(kavo_collab::JsonRef value);
    std::expected<void, std::string> validate() const;
};

struct TrustedIdentityProjectionV2 {
    static constexpr uint64_t k_schema_version = 2;
    uint64_t schema_version = k_schema_version;
    std::vector<GovernedHumanIdentityV2> humans;

    static std::expected<TrustedIdentityProjectionV2, std::string> from_json(kavo_collab::JsonRef value);
    // `now_ns`: the time of validation, nanoseconds since the Unix epoch.
    std::expected<void, std::string> validate(uint64_t now_ns) const;
};

// A key from its text: exactly 64 lower-case hexadecimal digits.
std::optional<PublicKey> parse_public_key(std::string_view text);
std::string key_text(std::span<const uint8_t> key);

// Whether the key is a canonical Ed25519 point of the prime-order subgroup.
bool is_valid_point(const PublicKey& key);

// A display name or device label with surrounding white space trimmed, when it is acceptable.
std::optional<std::string> trimmed_name(std::string_view name);

// Signs a certificate with the root key's secret half (libsodium's 64-byte form), for the
// platform's own tools and for tests; fills in `signature`.
void sign_certificate(DeviceCert& certificate, const SecretKey& root_secret_key);

// The JSON text of a directory in the form above (members in the order shown), for the
// platform's tools that publish one.
std::string directory_json(const TrustedIdentityProjectionV2& directory);

// A fresh key pair: the public key and libsodium's 64-byte secret key.
struct KeyPair {
    PublicKey public_key{};
    SecretKey secret_key{};
};
KeyPair generate_key_pair();

}
