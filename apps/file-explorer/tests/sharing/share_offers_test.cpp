/*
 * Tests how the share menu is built and how a chosen offer becomes a request. share_offers lists
 * person offers for people who still have a certified device, then link offers, then revocations
 * of active grants. offer_operation gives each offer a distinct operation name. share_request
 * checks link and person offers and turns them into CreateBearerLink or CreatePersonGrant, with
 * the expiry counted in milliseconds from the given wall-clock time.
 */
#include "sharing/share_offers.hpp"

#include "sharing/identity_fixtures.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace files::sharing;
using files::collab::GrantStatus;
using files::collab::ShareGrantProjection;
using files::collab::ShareProjection;

namespace {

// k_now_ns judges certificate validity, one second after issue, and k_now_ms is the separate
// millisecond clock that expiries are added to.
constexpr uint64_t k_now_ns = identity_fixtures::k_issued_ns + 1'000'000'000;
constexpr uint64_t k_now_ms = 1'700'000'000'000;
const files::collab::Uuid k_record{0x62, 0x2a, 0x60, 0x97, 0x67, 0xae, 0x46, 0x50, 0x93, 0xec, 0xda, 0xf3, 0x08, 0xdd, 0x15, 0x4f};

// A parse failure is recorded, but the test carries on with an empty directory.
IdentityDirectory directory_of(const std::vector<identity_fixtures::TestPerson>& folks)
{
    auto loaded = parse_identity_directory(identity_fixtures::directory_text(folks), k_now_ns);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded.value_or(IdentityDirectory{});
}

files::model::DirectoryEntry shared_file()
{
    files::model::DirectoryEntry e;
    e.name = "plan.txt";
    e.path = "/w/plan.txt";
    e.record_id = k_record;
    return e;
}

ShareGrantProjection grant(uint8_t id, std::optional<PublicKey> person, GrantStatus status)
{
    ShareGrantProjection g;
    g.grant_id[0] = id;
    g.subject.person = person;
    g.status = status;
    return g;
}

std::vector<std::string> labels(const std::vector<OfferLine>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(std::visit([](const auto& l) { return l.label; }, line));
    return out;
}

// A link offer names no person and no devices.
ShareOffer link(ShareExpiry expiry, ShareUses uses) { return {std::nullopt, std::nullopt, SharePermission::View, expiry, uses}; }

}

TEST(ShareOffers, PeopleWithDevicesThenLinksThenRevocationsOfActiveGrants)
{
    // Only Ada will be offered: Person 1 has no device, and Person 2's single certificate expires
    // below.
    auto folks = identity_fixtures::people({2, 0, 1});
    folks[0].name = "Ada";
    folks[2].expiries[0] = k_now_ns - 1;  // her only certificate has run out
    auto directory = directory_of(folks);

    auto entry = shared_file();
    PublicKey stranger{};
    stranger.fill(0xab);
    // Grants 1 to 3 are active (Ada, a link and an unknown key), while 4 is revoked and 5
    // exhausted, so three revocations are expected.
    entry.share = ShareProjection{1, k_record, 1, {grant(1, folks[0].root.public_key, GrantStatus::Active), grant(2, std::nullopt, GrantStatus::Active),
                                                  grant(3, stranger, GrantStatus::Active), grant(4, std::nullopt, GrantStatus::Revoked),
                                                  grant(5, std::nullopt, GrantStatus::Exhausted)}};
    auto lines = share_offers(entry, directory, true, k_now_ns);
    auto texts = labels(lines);
    // 25 lines: a "Share with Ada" heading, 8 person options, a "Share Link" heading, 12 link
    // options and 3 revocations. Person options run from view for a day to edit with no expiry,
    // and link options from view for a day with one use to edit for 30 days with up to 10 uses.
    ASSERT_EQ(texts.size(), 1u + 8 + 1 + 12 + 3);
    EXPECT_EQ(texts[0], "Share with Ada");
    EXPECT_EQ(texts[1], "Share with Ada: can view, expires after 1 day");
    EXPECT_EQ(texts[8], "Share with Ada: can edit, never expires");
    EXPECT_EQ(texts[9], "Share Link");
    EXPECT_EQ(texts[10], "Link: can view, expires after 1 day, one use");
    EXPECT_EQ(texts[11], "Link: can view, expires after 1 day, up to 10 uses");
    EXPECT_EQ(texts[21], "Link: can edit, expires after 30 days, up to 10 uses");
    EXPECT_EQ(texts[22], "Revoke Ada");
    EXPECT_EQ(texts[23], "Revoke shared link");
    // A grant whose key is not in the directory is labelled with the abbreviated hex form of the
    // key.
    EXPECT_EQ(texts[24], "Revoke abababababab…abababababab");

    const auto& first = std::get<OfferChoice>(lines[1]).offer;
    EXPECT_EQ(first.person, folks[0].root.public_key);
    EXPECT_EQ(first.devices->size(), 2u);
    // Person offers carry both of Ada's devices and no use limit.
    EXPECT_EQ(first.uses.kind, ShareUses::Kind::Unlimited);
    EXPECT_EQ(std::get<RevokeChoice>(lines[24]).grant_id[0], 3);

    // Each offer is published under a name of its own, which says what it offers.
    std::set<std::string> names;
    for (const auto& line : lines) {
        if (const auto* offer = std::get_if<OfferChoice>(&line)) {
            EXPECT_TRUE(names.insert(offer_operation(offer->offer)).second) << offer->label;
        }
    }
    // 20 names from 25 lines shows that only the 8 + 12 option lines are OfferChoice, and that
    // every one of their names is distinct.
    EXPECT_EQ(names.size(), 8u + 12u);
    EXPECT_EQ(offer_operation(std::get<OfferChoice>(lines[10]).offer), "share-link-view-day-one-use");
    EXPECT_EQ(offer_operation(std::get<OfferChoice>(lines[21]).offer), "share-link-edit-month-uses-10");
    EXPECT_TRUE(offer_operation(first).starts_with("share-person-")) << offer_operation(first);
    EXPECT_TRUE(offer_operation(first).ends_with("-view-day"));

    // A folder and an entry without a record id both get no offers at all.
    for (auto unfit : {[] { auto e = shared_file(); e.is_folder = true; return e; }(), [] { auto e = shared_file(); e.record_id.reset(); return e; }()})
        EXPECT_TRUE(share_offers(unfit, directory, true, k_now_ns).empty());
    // With the third argument false, nothing is offered either.
    EXPECT_TRUE(share_offers(entry, directory, false, k_now_ns).empty());
    // With an empty directory, the link heading comes first.
    EXPECT_EQ(labels(share_offers(entry, IdentityDirectory{}, true, k_now_ns))[0], "Share Link");
}

TEST(ShareOffers, LinkOffersAreCheckedBeforeSending)
{
    struct Case {
        const char* name;
        ShareOffer offer;
        std::optional<uint32_t> sent_limit;  // the maximum redemptions sent
        std::string refusal;                 // empty: sent
    };
    auto bounded = [](uint32_t n) { return ShareUses{ShareUses::Kind::Bounded, n}; };
    ShareOffer with_devices = link(ShareExpiry::Day, {ShareUses::Kind::OneUse, 0});
    // Even an empty device list marks the offer as a person offer, which a link may not be.
    with_devices.devices = std::vector<PublicKey>{};
    const Case cases[] = {
        {"one use", link(ShareExpiry::Day, {ShareUses::Kind::OneUse, 0}), 1, ""},
        {"count 1", link(ShareExpiry::Day, bounded(1)), {}, "Share links require a use limit from 1 to 1,000"},
        {"count 2", link(ShareExpiry::Day, bounded(2)), 2, ""},
        {"count 1000", link(ShareExpiry::Day, bounded(1000)), 1000, ""},
        {"count 1001", link(ShareExpiry::Day, bounded(1001)), {}, "Share links require a use limit from 1 to 1,000"},
        {"no limit", link(ShareExpiry::Day, {}), {}, "Share links require a use limit from 1 to 1,000"},
        {"never expiring", link(ShareExpiry::Never, {ShareUses::Kind::OneUse, 0}), {}, "Share links need an expiry"},
        {"a device list", with_devices, {}, "These share options are not valid"},
    };
    for (const auto& c : cases) {
        auto request = share_request(k_record, c.offer, {}, k_now_ms, k_now_ns);
        if (!c.refusal.empty()) {
            EXPECT_EQ(request ? "sent" : request.error(), c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(request) << c.name;
        // A day's link sends view as permission 0 and expires k_day_ms after k_now_ms.
        EXPECT_EQ(std::get<CreateBearerLink>(*request), (CreateBearerLink{{k_record}, 0, k_now_ms + k_day_ms, c.sent_limit})) << c.name;
    }
    auto week = share_request(k_record, link(ShareExpiry::Week, bounded(5)), {}, k_now_ms, k_now_ns);
    // A week is 7 × 86,400,000 = 604,800,000 ms.
    EXPECT_EQ(std::get<CreateBearerLink>(*week).expires_at_ms, k_now_ms + 604'800'000);
}

TEST(ShareOffers, PersonOffersSendEachCertifiedDeviceOnce)
{
    auto folks = identity_fixtures::people({2, 1, 0});
    // An expiry equal to now already counts as run out.
    folks[1].expiries[0] = k_now_ns;  // runs out as the request is made
    auto directory = directory_of(folks);
    const PublicKey a = folks[0].devices[0].public_key, b = folks[0].devices[1].public_key;
    auto offer = [&](size_t person, std::vector<PublicKey> devices, ShareExpiry expiry = ShareExpiry::Month, ShareUses uses = {}) {
        return ShareOffer{folks[person].root.public_key, std::move(devices), SharePermission::Edit, expiry, uses};
    };

    // The devices b, a, b are sent once each in ascending order, since the expected value pairs
    // min with max.
    auto twice = share_request(k_record, offer(0, {b, a, b}), directory, k_now_ms, k_now_ns);
    ASSERT_TRUE(twice);
    auto sent = std::get<CreatePersonGrant>(*twice);
    EXPECT_EQ(sent.devices, (std::vector<WireKey>{std::min(a, b), std::max(a, b)}));
    EXPECT_EQ(sent.person, folks[0].root.public_key);
    // Edit is sent as permission 1.
    EXPECT_EQ(sent.permission, 1);
    EXPECT_EQ(sent.expires_at_ms, k_now_ms + k_month_ms);
    // A person grant with no expiry sends no expiry time.
    EXPECT_EQ(std::get<CreatePersonGrant>(*share_request(k_record, offer(0, {a}, ShareExpiry::Never), directory, k_now_ms, k_now_ns)).expires_at_ms,
              std::nullopt);

    // 33 keys, each different in its first byte, are one more than the accepted count.
    std::vector<PublicKey> many(33);
    for (size_t i = 0; i < many.size(); ++i)
        many[i][0] = uint8_t(i);
    struct Case {
        const char* name;
        ShareOffer offer;
        std::string refusal;
    };
    const Case cases[] = {
        {"a use limit", offer(0, {a}, ShareExpiry::Day, {ShareUses::Kind::OneUse, 0}), "These share options are not valid"},
        {"no devices", offer(0, {}), "These share options are not valid"},
        {"33 devices", offer(0, many), "These share options are not valid"},
        {"a certificate that ran out", offer(1, {folks[1].devices[0].public_key}), "This person has no certified delivery device"},
        {"a person without devices", offer(2, {a}), "This person has no certified delivery device"},
    };
    for (const auto& c : cases) {
        auto request = share_request(k_record, c.offer, directory, k_now_ms, k_now_ns);
        EXPECT_EQ(request ? "sent" : request.error(), c.refusal) << c.name;
    }
}
