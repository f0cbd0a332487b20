/*
 * Checks the text of the sharing sheet built from a directory entry's parsed share and an identity
 * directory. Grant lines come first. Then each person gets a line naming their devices, followed
 * by one line per certified device. The summary counts only active grants. An entry without a
 * share reads as not shared, and a false availability flag replaces the summary and leaves no
 * details.
 */
#include "controllers/sharing/sharing_sheet.hpp"

#include "model/projection_parsers.hpp"
#include "sharing/identity_fixtures.hpp"

#include <gtest/gtest.h>

using namespace files::sharing;
using nlohmann::json;

namespace {

// Builds one grant record in the share schema with every flag false and no redemptions.
// expires_at_ms is left out when no expiry is given, which the sheet shows as no expiry.
json grant(const std::string& id, json subject, const char* permission, const char* status, std::optional<uint64_t> expires)
{
    json g = {{"grant_id", id},  {"subject", subject}, {"permission", permission}, {"revoked", false}, {"expired", false},
              {"used", false},   {"exhausted", false}, {"status", status},         {"redemptions", 0}};
    if (expires)
        g["expires_at_ms"] = *expires;
    return g;
}

}

TEST(SharingSheet, ListsGrantsThenPeopleWithTheirCertifiedDevices)
{
    auto folks = identity_fixtures::people({2, 0});
    folks[0].name = "Ada";
    // Device 1 gets an expiry just after issue, so its line shows an expiry while device 0's shows
    // none.
    folks[0].expiries[1] = identity_fixtures::k_issued_ns + 1;
    auto directory = *parse_identity_directory(identity_fixtures::directory_text(folks), identity_fixtures::k_issued_ns);

    files::model::DirectoryEntry entry;
    entry.name = "plan.txt";
    entry.path = "/w/plan.txt";
    entry.record_id = files::collab::Uuid{1};
    std::string ada = kavo_user_identity::key_text(folks[0].root.public_key);
    json share = {{"schema_version", 1},
                  {"record_id", "622a6097-67ae-4650-93ec-daf308dd154f"},
                  {"observed_at_ms", 1},
                  {"grants", {grant("00000001-0000-4000-8000-000000000000", {{"kind", "person"}, {"person", ada}}, "Edit", "active", std::nullopt),
                              grant("00000002-0000-4000-8000-000000000000", {{"kind", "bearer_link"}}, "View", "exhausted", 0)}}};
    entry.share = files::collab::parse_share(share.dump());
    ASSERT_TRUE(entry.share);

    auto sheet = sharing_sheet(entry, directory, true);
    EXPECT_EQ(sheet.title, "Sharing: plan.txt");
    // Only the person grant has status active; the exhausted link grant is listed but not counted.
    EXPECT_EQ(sheet.summary, "1 active share");
    ASSERT_EQ(sheet.details.size(), 5u);
    EXPECT_EQ(sheet.details[0], "Ada · Can edit · active · no expiry");
    EXPECT_TRUE(sheet.details[1].starts_with("Anyone with the link · Can view · used up · expires ")) << sheet.details[1];
    EXPECT_EQ(sheet.details[2], "Ada: Device 0, Device 1");
    std::string fingerprint = kavo_user_identity::key_text(folks[0].devices[0].public_key).substr(0, 12);
    // The fingerprint is the first 12 characters of the device key text. Device 0 is shown as
    // host, and device 1 as member.
    EXPECT_TRUE(sheet.details[3].starts_with("Device 0 · " + fingerprint + " · acts as host · issued ")) << sheet.details[3];
    EXPECT_TRUE(sheet.details[3].ends_with(" · no expiry")) << sheet.details[3];
    EXPECT_TRUE(sheet.details[4].starts_with("Device 1 · ")) << sheet.details[4];
    EXPECT_NE(sheet.details[4].find(" · member · issued "), std::string::npos) << sheet.details[4];
    EXPECT_NE(sheet.details[4].find(" · expires "), std::string::npos) << sheet.details[4];

    entry.share.reset();
    // With no share the count is zero, and the plural form is used for it.
    auto unshared = sharing_sheet(entry, {}, true);
    EXPECT_EQ(unshared.summary, "0 active shares");
    EXPECT_EQ(unshared.details, std::vector<std::string>{"Not shared"});
    auto unavailable = sharing_sheet(entry, directory, false);
    EXPECT_EQ(unavailable.summary, "Sharing is not available in this workspace");
    EXPECT_TRUE(unavailable.details.empty());
}
