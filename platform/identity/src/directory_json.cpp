#include "kavo_user_identity/trusted_identities.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace kavo_user_identity {

std::string directory_json(const TrustedIdentityProjectionV2& directory)
{
    using nlohmann::ordered_json;
    ordered_json humans = ordered_json::array();
    for (const auto& h : directory.humans) {
        ordered_json devices = ordered_json::array();
        for (const auto& d : h.devices) {
            const DeviceCert& c = d.certificate;
            ordered_json cert = {
                {"user_public_key", key_text(c.user_public_key)},
                {"device_public_key", key_text(c.device_public_key)},
                {"device_label", c.device_label},
                {"capabilities",
                 {{"can_own_workspaces", c.capabilities.can_own_workspaces},
                  {"can_admit_devices", c.capabilities.can_admit_devices},
                  {"can_act_as_host", c.capabilities.can_act_as_host},
                  {"can_read_all_workspaces", c.capabilities.can_read_all_workspaces}}},
                {"issued_at_ns", c.issued_at_ns},
            };
            if (c.expires_at_ns)
                cert["expires_at_ns"] = *c.expires_at_ns;
            cert["signature"] = key_text(c.signature);
            devices.push_back({{"certificate", std::move(cert)}});
        }
        humans.push_back({{"root_public_key", key_text(h.root_public_key)}, {"display_name", h.display_name}, {"devices", std::move(devices)}});
    }
    ordered_json document = {{"schema_version", directory.schema_version}, {"humans", std::move(humans)}};
    return document.dump(2) + "\n";
}

KeyPair generate_key_pair()
{
    KeyPair pair;
    if (sodium_init() >= 0)
        crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    return pair;
}

}
