/*
 * Tests loading the trusted-identity directory. The tests cover where its path comes from and how
 * a JSON file of people, each with signed device certificates, is parsed and validated within a
 * size bound. They also check the exact error text for each fault, that a missing file differs
 * from an unreadable one, and that certificate signatures cover the service encoding of their
 * fields. IdentityDirectoryWatch is checked to reread only a changed file or one whose last read
 * failed. identity_fixtures builds the signed schema-2 text, and v1() builds the unsigned schema-1
 * form.
 */
#include "sharing/identity_directory.hpp"

#include "service_channel/wire_encoding.hpp"
#include "sharing/identity_fixtures.hpp"

#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

using namespace files::sharing;
using identity_fixtures::people;
using nlohmann::json;

namespace {

// One second after the fixtures' issue time, so their certificates are in force, and one given an
// expiry of k_now - 1 has already run out.
constexpr uint64_t k_now = identity_fixtures::k_issued_ns + 1'000'000'000;

// Schema-1 entries carry only a root key and a display name, with no device certificates.
std::string v1(const std::vector<std::pair<std::string, std::string>>& humans)
{
    json list = json::array();
    for (const auto& [key, name] : humans)
        list.push_back({{"root_public_key", key}, {"display_name", name}});
    return json{{"schema_version", 1}, {"humans", list}}.dump();
}

std::string key_of(const identity_fixtures::TestPerson& p) { return kavo_user_identity::key_text(p.root.public_key); }

// A JSON text padded with trailing spaces to exactly `size` bytes.
std::string padded(std::string text, size_t size)
{
    // JSON allows trailing whitespace, so the padded text still parses and only its byte count
    // decides the size check.
    text.resize(size, ' ');
    return text;
}

}

TEST(IdentityDirectory, AnEmptyVariableMeansTheDefaultLocation)
{
    {
        // The inner block ends this setting before the second EnvScope sets another path.
        kavo_testing::EnvScope env("KAVO_TRUSTED_IDENTITIES", "");
        EXPECT_EQ(identity_directory_path(), std::string(k_default_identity_directory));
    }
    kavo_testing::EnvScope env("KAVO_TRUSTED_IDENTITIES", "/elsewhere/people.json");
    EXPECT_EQ(identity_directory_path(), "/elsewhere/people.json");
}

TEST(IdentityDirectory, ReadsPeopleWithTheirCertifiedDevices)
{
    auto folks = people({2, 0});
    // The surrounding spaces are trimmed away on load.
    folks[0].name = "  Ada  ";
    // Ada's second certificate has expired, so both devices are listed but delivery_keys(k_now)
    // returns only the first one's key.
    folks[0].expiries[1] = k_now - 1;
    kavo_testing::TempTree tree;
    auto loaded = load_identity_directory(tree.file("people.json", identity_fixtures::directory_text(folks)), k_now);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->people.size(), 2u);
    const Person& ada = loaded->people[0];
    EXPECT_EQ(ada.name, "Ada");
    EXPECT_EQ(ada.root_key, folks[0].root.public_key);
    ASSERT_EQ(ada.devices.size(), 2u) << "an expired certificate is kept";
    EXPECT_EQ(ada.devices[1].label, "Device 1");
    EXPECT_TRUE(ada.devices[0].capabilities.can_act_as_host);
    EXPECT_EQ(ada.delivery_keys(k_now), std::vector<PublicKey>{folks[0].devices[0].public_key});
    EXPECT_TRUE(loaded->people[1].devices.empty());

    EXPECT_EQ(person_name(*loaded, folks[1].root.public_key), "Person 1");
    // Bytes 0 to 31 make the fallback text predictable: an unknown key is shown as its first six
    // and last six bytes in hex, joined by an ellipsis, and the fingerprint is the first six bytes
    // alone.
    PublicKey stranger{};
    for (size_t i = 0; i < stranger.size(); ++i)
        stranger[i] = uint8_t(i);
    EXPECT_EQ(person_name(*loaded, stranger), "000102030405…1a1b1c1d1e1f");
    EXPECT_EQ(key_fingerprint(stranger), "000102030405");
}

TEST(IdentityDirectory, EveryFaultHasItsMessage)
{
    auto folks = people({1, 1});
    auto v2 = json::parse(identity_fixtures::directory_text(folks));
    auto forged = v2;
    std::string signature = forged["humans"][1]["devices"][0]["certificate"]["signature"];
    // Changing one hex digit keeps the signature well formed but makes verification fail.
    signature[0] = signature[0] == 'a' ? 'b' : 'a';
    forged["humans"][1]["devices"][0]["certificate"]["signature"] = signature;
    auto two_keys = v2;
    // Gives the second person the first person's root key, so the schema-2 duplicate check is
    // reached.
    two_keys["humans"][1]["root_public_key"] = two_keys["humans"][0]["root_public_key"];
    const std::string a = key_of(folks[0]), b = key_of(folks[1]);
    const std::string empty_v2 = R"({"schema_version":2,"humans":[]})";

    struct Case {
        const char* name;
        std::string content;
        std::string message;  // empty: read
    };
    // The size bound is 131072 bytes: exactly that length loads and one more byte fails. Names of
    // 129 bytes or with a tab are refused. 64 'f' digits pass the hex form but are not a valid
    // key, while 64 'F' digits fail the lower-case rule first. A duplicate key has a different
    // message in schema 1 than in schema 2.
    const Case cases[] = {
        {"a signed schema-2 directory", v2.dump(), ""},
        {"a schema-1 directory", v1({{a, "Ada"}, {b, "Grace"}}), ""},
        {"exactly the size bound", padded(empty_v2, 131072), ""},
        {"one byte over the bound", padded(empty_v2, 131073), "Identity directory exceeds its size bound"},
        {"not JSON", "{", "Identity directory is invalid: not a JSON text"},
        {"schema 3", R"({"schema_version":3,"humans":[]})", "Identity directory has an unsupported schema"},
        {"schema as text", R"({"schema_version":"1","humans":[]})", "Identity directory has an unsupported schema"},
        {"schema missing", R"({"humans":[]})", "Identity directory has an unsupported schema"},
        {"a top level that is no object", "[1]", "Identity directory has an unsupported schema"},
        {"a 129-byte name", v1({{a, std::string(129, 'n')}}), "Identity directory contains an invalid display name"},
        {"a tab in a name", v1({{a, "Ad\ta"}}), "Identity directory contains an invalid display name"},
        {"a key that is no point", v1({{std::string(64, 'f'), "Ada"}}), "Identity directory contains an invalid human root key"},
        {"two people with one key", v1({{a, "Ada"}, {a, "Grace"}}), "Identity directory contains a duplicate human root key"},
        {"an upper-case key", v1({{std::string(64, 'F'), "Ada"}}),
         "Identity directory is invalid: root_public_key is not 64 lower-case hexadecimal digits"},
        {"a forged signature", forged.dump(), "Identity directory is invalid: a device certificate's signature does not verify"},
        {"two people with one key in schema 2", two_keys.dump(), "Identity directory is invalid: two people share a root key"},
    };
    kavo_testing::TempTree tree;
    for (const auto& c : cases) {
        auto loaded = load_identity_directory(tree.file("people.json", c.content), k_now);
        if (c.message.empty())
            EXPECT_TRUE(loaded) << c.name << ": " << loaded.error();
        else
            EXPECT_EQ(loaded ? "read" : loaded.error(), c.message) << c.name;
    }
}

TEST(IdentityDirectory, AMissingFileIsEmptyAndOtherFailuresAreUnavailable)
{
    kavo_testing::TempTree tree;
    // An absent file is not an error: it loads as a directory with nobody in it.
    auto missing = load_identity_directory(tree.path("absent.json"), k_now);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->people.empty());

    tree.file("plain", "x");
    // A path through a regular file fails with the system's "Not a directory" text, and a folder
    // in place of the file with "Is a directory", both behind the "unavailable" prefix.
    EXPECT_EQ(load_identity_directory(tree.path("plain/people.json"), k_now).error(), "Identity directory unavailable: Not a directory");
    tree.folder("folder.json");
    EXPECT_EQ(load_identity_directory(tree.path("folder.json"), k_now).error(), "Identity directory unavailable: Is a directory");
}

namespace {

// A certificate's signed fields as a record of the service encoding.
struct SignedFields {
    std::string domain;
    std::array<uint8_t, 32> user;
    std::array<uint8_t, 32> device;
    std::string label;
    bool own, admit, host, read_all;
    uint64_t issued;
    std::optional<uint64_t> expires;
    // Exposes the members as a tuple of references in declaration order, and this order is the one
    // the encoder writes. It must therefore list the fields in the same order the certificate
    // signs them.
    friend auto fields(files::service_channel::FieldsOf<SignedFields> auto& self)
    {
        return std::tie(self.domain, self.user, self.device, self.label, self.own, self.admit, self.host, self.read_all, self.issued,
                        self.expires);
    }
};

}

TEST(IdentityDirectory, CertificatesAreSignedOverTheServiceEncodingOfTheirFields)
{
    kavo_user_identity::DeviceCert c;
    c.user_public_key.fill(0x11);
    c.device_public_key.fill(0x22);
    c.device_label = std::string(200, 'L');  // a length that takes two varint bytes
    c.capabilities.can_admit_devices = true;
    c.issued_at_ns = k_now;
    // Both an absent and a present expiry are checked, so the optional is encoded the same way in
    // either state.
    for (std::optional<uint64_t> expires : {std::optional<uint64_t>{}, std::optional<uint64_t>{k_now + 1}}) {
        c.expires_at_ns = expires;
        // Only the second flag is true, matching can_admit_devices, which is the only capability
        // set on the certificate.
        SignedFields f{std::string(c.k_signing_domain), c.user_public_key, c.device_public_key, c.device_label, false, true, false, false,
                       c.issued_at_ns, c.expires_at_ns};
        EXPECT_EQ(c.signing_bytes(), *files::service_channel::encode(f));
    }
}

TEST(IdentityDirectory, TheWatchReadsAgainOnlyAChangedFileOrAfterAFailure)
{
    kavo_testing::TempTree tree;
    auto path = tree.path("people.json");
    IdentityDirectoryWatch watch;
    // reload gives an empty optional when nothing needs reading, and otherwise the load's result.
    // A missing file yields a result that holds an empty directory.
    auto missing = watch.reload(path, k_now);
    ASSERT_TRUE(missing && *missing);
    EXPECT_TRUE(watch.reload(path, k_now)) << "a missing file is looked for every time";

    tree.file("people.json", identity_fixtures::directory_text(people({1})));
    auto first = watch.reload(path, k_now);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->people.size(), 1u);
    EXPECT_FALSE(watch.reload(path, k_now)) << "unchanged";

    // Replaced the way publishers do it: a new file renamed over the old one.
    tree.file("next.json", "{");
    // The rename swaps in a different file at the same path, and the watch must notice that as a
    // change.
    std::filesystem::rename(tree.path("next.json"), path);
    auto broken = watch.reload(path, k_now);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(*broken);
    // Because the last read failed, the unchanged broken file is read again rather than skipped.
    EXPECT_TRUE(watch.reload(path, k_now)) << "a failure is read again";
}
