/*
 * Builds signed identity directories for tests. people() gives each person a fresh root key pair
 * and the requested number of device key pairs, with no expiries. directory() issues one
 * certificate per device, signed with the person's root secret key at the fixed issue time. Only
 * device 0 of each person may act as host. directory_text serializes the result as the directory
 * JSON.
 */
#pragma once

#include "kavo_user_identity/trusted_identities.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Signed identity directories as the platform publishes them.
namespace identity_fixtures {

namespace id = kavo_user_identity;

// A fixed issue time in nanoseconds, which the tests offset to build their "now".
inline constexpr uint64_t k_issued_ns = 1'600'000'000'000'000'000ull;

struct TestPerson {
    std::string name;
    // Each TestPerson gets a newly generated root key pair unless one is assigned.
    id::KeyPair root = id::generate_key_pair();
    std::vector<id::KeyPair> devices;
    // Indexed alongside devices: directory() reads expiries[i] for devices[i], so both vectors
    // must keep the same length.
    std::vector<std::optional<uint64_t>> expiries;  // per device; none: no expiry
};

// People with `devices[i]` devices each, named "Person i".
inline std::vector<TestPerson> people(std::vector<size_t> devices)
{
    std::vector<TestPerson> out;
    for (size_t i = 0; i < devices.size(); ++i) {
        TestPerson p;
        p.name = "Person " + std::to_string(i);
        for (size_t d = 0; d < devices[i]; ++d) {
            p.devices.push_back(id::generate_key_pair());
            p.expiries.push_back(std::nullopt);
        }
        out.push_back(std::move(p));
    }
    return out;
}

inline id::TrustedIdentityProjectionV2 directory(const std::vector<TestPerson>& people)
{
    id::TrustedIdentityProjectionV2 d;
    for (const auto& p : people) {
        id::GovernedHumanIdentityV2 h{p.root.public_key, p.name, {}};
        for (size_t i = 0; i < p.devices.size(); ++i) {
            id::DeviceCert c;
            c.user_public_key = p.root.public_key;
            c.device_public_key = p.devices[i].public_key;
            c.device_label = "Device " + std::to_string(i);
            // Makes the first device of each person the only host-capable one, which the loader
            // tests check.
            c.capabilities.can_act_as_host = i == 0;
            c.issued_at_ns = k_issued_ns;
            c.expires_at_ns = p.expiries[i];
            // Signs only after every field is set, since the signature covers them.
            id::sign_certificate(c, p.root.secret_key);
            h.devices.push_back({c});
        }
        d.humans.push_back(std::move(h));
    }
    return d;
}

inline std::string directory_text(const std::vector<TestPerson>& people) { return id::directory_json(directory(people)); }

}
