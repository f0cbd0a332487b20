#include "kavo_user_identity/trusted_identities.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <functional>

using namespace kavo_user_identity;
using nlohmann::json;

namespace {

constexpr uint64_t k_now_ns = 1'800'000'000'000'000'000ull;

struct Person {
    KeyPair root = generate_key_pair();
    std::vector<KeyPair> devices;
};

DeviceCert certificate_for(const Person& person, const KeyPair& device, std::string label)
{
    DeviceCert c;
    c.user_public_key = person.root.public_key;
    c.device_public_key = device.public_key;
    c.device_label = std::move(label);
    c.capabilities.can_act_as_host = true;
    c.issued_at_ns = k_now_ns - 1000;
    sign_certificate(c, person.root.secret_key);
    return c;
}

// Two people, the first with two devices, the second with one.
struct Directory {
    std::vector<Person> people = std::vector<Person>(2);

    Directory()
    {
        people[0].devices = {generate_key_pair(), generate_key_pair()};
        people[1].devices = {generate_key_pair()};
    }

    json v2() const
    {
        TrustedIdentityProjectionV2 d;
        const char* names[] = {"Ada", "Grace"};
        for (size_t i = 0; i < people.size(); ++i) {
            GovernedHumanIdentityV2 h{people[i].root.public_key, names[i], {}};
            for (size_t j = 0; j < people[i].devices.size(); ++j)
                h.devices.push_back({certificate_for(people[i], people[i].devices[j], "Laptop " + std::to_string(j))});
            d.humans.push_back(std::move(h));
        }
        return json::parse(directory_json(d));
    }
};

std::expected<void, std::string> check_v2(const json& value)
{
    std::string text = value.dump();
    auto document = kavo_collab::JsonDocument::parse(text);
    if (!document)
        return std::unexpected("not JSON");
    auto parsed = TrustedIdentityProjectionV2::from_json(document->root());
    if (!parsed)
        return std::unexpected(parsed.error());
    return parsed->validate(k_now_ns);
}

std::expected<void, std::string> check_v1(const json& value)
{
    std::string text = value.dump();
    auto document = kavo_collab::JsonDocument::parse(text);
    auto parsed = TrustedIdentityProjectionV1::from_json(document->root());
    if (!parsed)
        return std::unexpected(parsed.error());
    return parsed->validate();
}

PublicKey add_points(const PublicKey& a, const PublicKey& b)
{
    PublicKey sum{};
    EXPECT_EQ(crypto_core_ed25519_add(sum.data(), a.data(), b.data()), 0);
    return sum;
}

// The point of order 2, (0, -1).
PublicKey order_two_point()
{
    PublicKey p{};
    p.fill(0xff);
    p[0] = 0xec;
    p[31] = 0x7f;
    return p;
}

json& cert(json& d, size_t person, size_t device) { return d["humans"][person]["devices"][device]["certificate"]; }

}

TEST(TrustedIdentityProjectionV2, AcceptsSignedCertificatesAndRejectsEveryBrokenRule)
{
    Directory people;
    const json good = people.v2();
    ASSERT_TRUE(check_v2(good)) << check_v2(good).error();

    PublicKey mixed = add_points(people.people[0].root.public_key, order_two_point());
    ASSERT_FALSE(is_valid_point(mixed));
    std::string forged_signature = good["humans"][0]["devices"][0]["certificate"]["signature"];
    forged_signature[10] = forged_signature[10] == '0' ? '1' : '0';

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"schema 1 under the schema-2 reader", [](json& d) { d["schema_version"] = 1; }, false},
        {"an expiry added after signing", [](json& d) { cert(d, 0, 0)["expires_at_ns"] = k_now_ns + 1; }, false},
        {"a name with surrounding spaces", [](json& d) { d["humans"][0]["display_name"] = "  Ada  "; }, true},
        {"a name of 128 bytes", [](json& d) { d["humans"][0]["display_name"] = std::string(128, 'n'); }, true},
        {"a name of 129 bytes", [](json& d) { d["humans"][0]["display_name"] = std::string(129, 'n'); }, false},
        {"a tab in a name", [](json& d) { d["humans"][0]["display_name"] = "Ada\tL"; }, false},
        {"a C1 control in a name", [](json& d) { d["humans"][0]["display_name"] = "Ada\u0085"; }, false},
        {"a blank name", [](json& d) { d["humans"][0]["display_name"] = "   "; }, false},
        {"an upper-case key", [](json& d) {
             std::string k = d["humans"][1]["root_public_key"];
             for (auto& c : k) c = char(std::toupper(c));
             d["humans"][1]["root_public_key"] = k;
         }, false},
        {"a short key", [](json& d) { d["humans"][1]["root_public_key"] = std::string(62, 'a'); }, false},
        {"a root key that is no point", [](json& d) { d["humans"][1]["root_public_key"] = std::string(64, 'f'); }, false},
        {"a root key of mixed order", [&](json& d) { d["humans"][1]["root_public_key"] = key_text(mixed); }, false},
        {"two people with one key", [](json& d) { d["humans"][1]["root_public_key"] = d["humans"][0]["root_public_key"]; }, false},
        {"a forged signature", [&](json& d) { cert(d, 0, 0)["signature"] = forged_signature; }, false},
        {"a label changed after signing", [](json& d) { cert(d, 0, 0)["device_label"] = "Phone"; }, false},
        {"a capability added after signing", [](json& d) { cert(d, 0, 0)["capabilities"]["can_read_all_workspaces"] = true; }, false},
        {"a certificate of another person", [](json& d) { cert(d, 1, 0)["user_public_key"] = d["humans"][0]["root_public_key"]; }, false},
        {"one device key twice", [](json& d) { d["humans"][1]["devices"].push_back(d["humans"][0]["devices"][0]); }, false},
        {"a device key of small order", [&](json& d) { cert(d, 0, 1)["device_public_key"] = key_text(order_two_point()); }, false},
        {"a certificate without capabilities", [](json& d) { cert(d, 0, 0).erase("capabilities"); }, false},
    };
    for (const auto& c : cases) {
        json d = good;
        c.change(d);
        auto result = check_v2(d);
        EXPECT_EQ(result.has_value(), c.accepted) << c.name << ": " << (result ? "" : result.error());
    }
}

TEST(TrustedIdentityProjectionV2, TimesOfACertificateAreCheckedAgainstTheValidationTime)
{
    Person person;
    person.devices = {generate_key_pair()};
    struct Case {
        const char* name;
        uint64_t issued;
        std::optional<uint64_t> expires;
        bool accepted;
        bool in_force;
    };
    const Case cases[] = {
        {"issued now, no expiry", k_now_ns, std::nullopt, true, true},
        {"issued a nanosecond from now", k_now_ns + 1, std::nullopt, false, true},
        {"expired an hour ago", k_now_ns - 7'200'000'000'000, k_now_ns - 3'600'000'000'000, true, false},
        {"expires now", k_now_ns - 10, k_now_ns, true, false},
        {"expires before it is issued", k_now_ns - 10, k_now_ns - 20, false, false},
    };
    for (const auto& c : cases) {
        DeviceCert cert = certificate_for(person, person.devices[0], "Phone");
        cert.issued_at_ns = c.issued;
        cert.expires_at_ns = c.expires;
        sign_certificate(cert, person.root.secret_key);
        TrustedIdentityProjectionV2 d;
        d.humans.push_back({person.root.public_key, "Ada", {{cert}}});
        EXPECT_EQ(d.validate(k_now_ns).has_value(), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(cert.in_force_at(k_now_ns), c.in_force) << c.name;
        }
    }
}

TEST(TrustedIdentityProjectionV2, TheJsonFormReadsBackToTheSameDirectory)
{
    Directory people;
    std::string text = people.v2().dump();
    auto document = kavo_collab::JsonDocument::parse(text);
    auto parsed = TrustedIdentityProjectionV2::from_json(document->root());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->humans.size(), 2u);
    EXPECT_EQ(parsed->humans[0].root_public_key, people.people[0].root.public_key);
    EXPECT_EQ(parsed->humans[0].devices[1].certificate.device_public_key, people.people[0].devices[1].public_key);
    EXPECT_EQ(parsed->humans[1].devices[0].certificate.device_label, "Laptop 0");
}

TEST(TrustedIdentityProjectionV1, AppliesThePeopleRules)
{
    KeyPair a = generate_key_pair();
    KeyPair b = generate_key_pair();
    auto directory = [&](std::string second_key, std::string second_name) {
        return json{{"schema_version", 1},
                    {"humans", {{{"root_public_key", key_text(a.public_key)}, {"display_name", "Ada"}},
                                {{"root_public_key", second_key}, {"display_name", second_name}}}}};
    };
    const std::string b_key = key_text(b.public_key);
    struct Case {
        const char* name;
        json value;
        bool accepted;
    };
    const Case cases[] = {
        {"two people", directory(b_key, "Grace"), true},
        {"a 129-byte name", directory(b_key, std::string(129, 'g')), false},
        {"a tab in a name", directory(b_key, "Gr\tace"), false},
        {"a key that is no point", directory(std::string(64, 'f'), "Grace"), false},
        {"two people with one key", directory(key_text(a.public_key), "Grace"), false},
        {"schema 2 under the schema-1 reader", [&] { auto d = directory(b_key, "Grace"); d["schema_version"] = 2; return d; }(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_v1(c.value).has_value(), c.accepted) << c.name;
}
