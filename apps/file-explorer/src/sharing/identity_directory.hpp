#pragma once

#include "kavo_user_identity/trusted_identities.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files::sharing {

using kavo_user_identity::DeviceCapabilities;
using kavo_user_identity::PublicKey;

// The platform publishes the directory here unless KAVO_TRUSTED_IDENTITIES names another file.
inline constexpr std::string_view k_default_identity_directory = "/run/kavo/identity-projection/trusted-identities.json";
// The directory is read whole; a larger file is refused before any of it is parsed.
inline constexpr size_t k_identity_directory_bound = 131072;

struct CertifiedDevice {
    std::string label;
    PublicKey key{};
    DeviceCapabilities capabilities;
    uint64_t issued_at_ns = 0;
    std::optional<uint64_t> expires_at_ns;

    // Whether its certificate still makes it a device shares can be delivered to.
    bool delivers_at(uint64_t now_ns) const { return !expires_at_ns || now_ns < *expires_at_ns; }
    bool operator==(const CertifiedDevice&) const = default;
};

struct Person {
    std::string name;  // trimmed
    PublicKey root_key{};
    std::vector<CertifiedDevice> devices;  // every certificate, expired ones included

    // The keys of the devices a share can be delivered to at `now_ns`.
    std::vector<PublicKey> delivery_keys(uint64_t now_ns) const;
    bool operator==(const Person&) const = default;
};

// The people the user trusts, in the directory's order. A missing directory file is empty.
struct IdentityDirectory {
    std::vector<Person> people;

    const Person* find(const PublicKey& root_key) const;
    bool operator==(const IdentityDirectory&) const = default;
};

// KAVO_TRUSTED_IDENTITIES when it is set and not empty, else the default location.
std::filesystem::path identity_directory_path();

// Reads, bounds and validates the directory at `path` at the time `now_ns` (nanoseconds since
// the Unix epoch). The error is the user-ready message.
std::expected<IdentityDirectory, std::string> load_identity_directory(const std::filesystem::path& path, uint64_t now_ns);
// The directory at identity_directory_path(), validated now.
std::expected<IdentityDirectory, std::string> load_identity_directory();
// The directory from the bytes of its file, already bounded.
std::expected<IdentityDirectory, std::string> parse_identity_directory(std::string_view bytes, uint64_t now_ns);

// The directory as the window keeps it: read again on every refresh, but parsed and its
// signatures checked again only when the file changed since the last read that succeeded.
class IdentityDirectoryWatch {
public:
    // The directory when it was read anew, or nothing when the file is as it was.
    std::optional<std::expected<IdentityDirectory, std::string>> reload(const std::filesystem::path& path, uint64_t now_ns);

private:
    struct Stamp {
        std::filesystem::path path;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified_ns = 0, changed_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> m_loaded;
};

// How a person is named: the directory's display name for the root key, else the first and the
// last 6 bytes of the key in hexadecimal around "…".
std::string person_name(const IdentityDirectory& directory, const PublicKey& root_key);
// The first 6 bytes of a device key as 12 hexadecimal digits.
std::string key_fingerprint(const PublicKey& key);

uint64_t now_ns();

}
