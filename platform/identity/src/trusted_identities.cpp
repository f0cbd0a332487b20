#include "kavo_user_identity/trusted_identities.hpp"

#include "kavo_collab/file_properties.hpp"
#include "kavo_collab/json_fields.hpp"

#include <sodium.h>

#include <algorithm>
#include <set>

namespace kavo_user_identity {

namespace {

using kavo_collab::JsonFields;
using kavo_collab::JsonRef;

template<size_t N>
std::optional<std::array<uint8_t, N>> parse_lower_hex(std::string_view text)
{
    if (text.size() != 2 * N)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        int high = digit(text[2 * i]);
        int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out[i] = uint8_t(high << 4 | low);
    }
    return out;
}

// Reads one hexadecimal member into `out`; fails the reader when it is missing or malformed.
template<size_t N>
void read_hex(JsonFields& f, std::string_view key, std::array<uint8_t, N>& out, std::string& why)
{
    auto member = f.any(key);
    if (!member)
        return;
    std::optional<std::array<uint8_t, N>> value;
    if (member->is_string())
        value = parse_lower_hex<N>(member->string());
    if (!value) {
        f.fail();
        if (why.empty())
            why = std::string(key) + " is not " + std::to_string(2 * N) + " lower-case hexadecimal digits";
        return;
    }
    out = *value;
}

std::string missing(std::string_view what) { return std::string(what) + " has a missing member or one of the wrong type"; }

std::expected<DeviceCert, std::string> certificate_from(JsonRef value)
{
    JsonFields f(value);
    std::string why;
    DeviceCert c;
    read_hex(f, "user_public_key", c.user_public_key, why);
    read_hex(f, "device_public_key", c.device_public_key, why);
    c.device_label = f.text("device_label");
    if (auto caps = f.object("capabilities")) {
        JsonFields k(*caps);
        c.capabilities.can_own_workspaces = k.boolean("can_own_workspaces");
        c.capabilities.can_admit_devices = k.boolean("can_admit_devices");
        c.capabilities.can_act_as_host = k.boolean("can_act_as_host");
        c.capabilities.can_read_all_workspaces = k.boolean("can_read_all_workspaces");
        f.require(k.ok());
    }
    c.issued_at_ns = f.u64("issued_at_ns");
    c.expires_at_ns = f.opt_u64("expires_at_ns");
    read_hex(f, "signature", c.signature, why);
    if (!f.ok())
        return std::unexpected(why.empty() ? missing("a device certificate") : why);
    return c;
}

template<typename Human>
std::expected<std::vector<Human>, std::string> humans_from(JsonFields& f, auto&& read_human)
{
    std::vector<Human> humans;
    auto list = f.array("humans");
    if (!list)
        return std::unexpected(missing("the directory"));
    if (list->size() > k_max_humans)
        return std::unexpected("the directory lists more than " + std::to_string(k_max_humans) + " people");
    for (JsonRef item : list->items()) {
        auto human = read_human(item);
        if (!human)
            return std::unexpected(human.error());
        humans.push_back(std::move(*human));
    }
    return humans;
}

std::expected<void, std::string> check_people(std::span<const PublicKey> roots, std::span<const std::string* const> names)
{
    std::set<PublicKey> seen;
    for (size_t i = 0; i < roots.size(); ++i) {
        if (!is_valid_point(roots[i]))
            return std::unexpected("a root key is not a valid Ed25519 point");
        if (!seen.insert(roots[i]).second)
            return std::unexpected("two people share a root key");
        if (!trimmed_name(*names[i]))
            return std::unexpected("a display name is empty, longer than 128 bytes or holds a control character");
    }
    return {};
}

void put_varint(std::vector<uint8_t>& out, uint64_t value)
{
    do {
        uint8_t b = value & 0x7f;
        value >>= 7;
        out.push_back(value ? (b | 0x80) : b);
    } while (value);
}

void put_text(std::vector<uint8_t>& out, std::string_view text)
{
    put_varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}

std::optional<PublicKey> parse_public_key(std::string_view text) { return parse_lower_hex<32>(text); }

std::string key_text(std::span<const uint8_t> key)
{
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(key.size() * 2);
    for (uint8_t b : key) {
        out.push_back(k_digits[b >> 4]);
        out.push_back(k_digits[b & 15]);
    }
    return out;
}

bool is_valid_point(const PublicKey& key)
{
    if (sodium_init() < 0)
        return false;
    return crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

std::optional<std::string> trimmed_name(std::string_view name)
{
    while (!name.empty() && is_space(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && is_space(name.back()))
        name.remove_suffix(1);
    if (!kavo_collab::is_short_printable_text(name, k_max_name_bytes))
        return std::nullopt;
    return std::string(name);
}

std::vector<uint8_t> DeviceCert::signing_bytes() const
{
    std::vector<uint8_t> out;
    put_text(out, k_signing_domain);
    out.insert(out.end(), user_public_key.begin(), user_public_key.end());
    out.insert(out.end(), device_public_key.begin(), device_public_key.end());
    put_text(out, device_label);
    for (bool b : {capabilities.can_own_workspaces, capabilities.can_admit_devices, capabilities.can_act_as_host,
                   capabilities.can_read_all_workspaces})
        out.push_back(b ? 1 : 0);
    put_varint(out, issued_at_ns);
    out.push_back(expires_at_ns ? 1 : 0);
    if (expires_at_ns)
        put_varint(out, *expires_at_ns);
    return out;
}

void sign_certificate(DeviceCert& certificate, const SecretKey& root_secret_key)
{
    if (sodium_init() < 0)
        return;
    auto message = certificate.signing_bytes();
    crypto_sign_detached(certificate.signature.data(), nullptr, message.data(), message.size(), root_secret_key.data());
}

std::expected<TrustedIdentityProjectionV1, std::string> TrustedIdentityProjectionV1::from_json(JsonRef value)
{
    JsonFields f(value);
    TrustedIdentityProjectionV1 d;
    d.schema_version = f.u64("schema_version");
    auto humans = humans_from<HumanIdentityV1>(f, [](JsonRef item) -> std::expected<HumanIdentityV1, std::string> {
        JsonFields h(item);
        std::string why;
        HumanIdentityV1 human;
        read_hex(h, "root_public_key", human.root_public_key, why);
        human.display_name = h.text("display_name");
        if (!h.ok())
            return std::unexpected(why.empty() ? missing("a person") : why);
        return human;
    });
    if (!humans)
        return std::unexpected(humans.error());
    if (!f.ok())
        return std::unexpected(missing("the directory"));
    d.humans = std::move(*humans);
    return d;
}

std::expected<void, std::string> TrustedIdentityProjectionV1::validate() const
{
    if (schema_version != k_schema_version)
        return std::unexpected("unsupported schema version");
    if (humans.size() > k_max_humans)
        return std::unexpected("the directory lists too many people");
    std::vector<PublicKey> roots;
    std::vector<const std::string*> names;
    for (const auto& h : humans) {
        roots.push_back(h.root_public_key);
        names.push_back(&h.display_name);
    }
    return check_people(roots, names);
}

std::expected<TrustedIdentityProjectionV2, std::string> TrustedIdentityProjectionV2::from_json(JsonRef value)
{
    JsonFields f(value);
    TrustedIdentityProjectionV2 d;
    d.schema_version = f.u64("schema_version");
    auto humans = humans_from<GovernedHumanIdentityV2>(f, [](JsonRef item) -> std::expected<GovernedHumanIdentityV2, std::string> {
        JsonFields h(item);
        std::string why;
        GovernedHumanIdentityV2 human;
        read_hex(h, "root_public_key", human.root_public_key, why);
        human.display_name = h.text("display_name");
        auto devices = h.array("devices");
        if (!h.ok())
            return std::unexpected(why.empty() ? missing("a person") : why);
        if (devices->size() > k_max_devices)
            return std::unexpected("a person has more than " + std::to_string(k_max_devices) + " devices");
        for (JsonRef device : devices->items()) {
            JsonFields g(device);
            auto certificate = g.object("certificate");
            if (!g.ok())
                return std::unexpected(missing("a device"));
            auto cert = certificate_from(*certificate);
            if (!cert)
                return std::unexpected(cert.error());
            human.devices.push_back({std::move(*cert)});
        }
        return human;
    });
    if (!humans)
        return std::unexpected(humans.error());
    if (!f.ok())
        return std::unexpected(missing("the directory"));
    d.humans = std::move(*humans);
    return d;
}

std::expected<void, std::string> TrustedIdentityProjectionV2::validate(uint64_t now_ns) const
{
    if (schema_version != k_schema_version)
        return std::unexpected("unsupported schema version");
    if (humans.size() > k_max_humans)
        return std::unexpected("the directory lists too many people");
    std::vector<PublicKey> roots;
    std::vector<const std::string*> names;
    for (const auto& h : humans) {
        roots.push_back(h.root_public_key);
        names.push_back(&h.display_name);
    }
    if (auto people = check_people(roots, names); !people)
        return people;
    std::set<PublicKey> root_set(roots.begin(), roots.end());
    std::set<PublicKey> device_keys;
    for (const auto& h : humans) {
        if (h.devices.size() > k_max_devices)
            return std::unexpected("a person has too many devices");
        for (const auto& device : h.devices) {
            const DeviceCert& c = device.certificate;
            if (c.user_public_key != h.root_public_key)
                return std::unexpected("a device certificate names another person's key");
            if (!is_valid_point(c.device_public_key))
                return std::unexpected("a device key is not a valid Ed25519 point");
            if (root_set.contains(c.device_public_key) || !device_keys.insert(c.device_public_key).second)
                return std::unexpected("a device key appears twice in the directory");
            if (!trimmed_name(c.device_label))
                return std::unexpected("a device label is empty, longer than 128 bytes or holds a control character");
            if (c.issued_at_ns > now_ns)
                return std::unexpected("a device certificate is issued in the future");
            if (c.expires_at_ns && *c.expires_at_ns <= c.issued_at_ns)
                return std::unexpected("a device certificate expires before it is issued");
            auto message = c.signing_bytes();
            if (sodium_init() < 0
                || crypto_sign_verify_detached(c.signature.data(), message.data(), message.size(), h.root_public_key.data()) != 0)
                return std::unexpected("a device certificate's signature does not verify");
        }
    }
    return {};
}

}
