#pragma once

#include "model/projections.hpp"
#include "model/directory_entry.hpp"
#include "sharing/identity_directory.hpp"
#include "sharing/share_protocol.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace files::sharing {

using collab::SharePermission;

enum class ShareExpiry : uint8_t { Day, Week, Month, Never };

inline constexpr uint64_t k_day_ms = 86'400'000;
inline constexpr uint64_t k_week_ms = 604'800'000;
inline constexpr uint64_t k_month_ms = 2'592'000'000;

// How often a link may be redeemed.
struct ShareUses {
    enum class Kind : uint8_t { OneUse, Bounded, Unlimited };
    Kind kind = Kind::Unlimited;
    uint32_t count = 0;  // Bounded only
    bool operator==(const ShareUses&) const = default;
};

// What a sharing menu entry asks for. A person offer names the person's root key and the device
// keys to deliver to; an offer without a person is a bearer link.
struct ShareOffer {
    std::optional<PublicKey> person;
    std::optional<std::vector<PublicKey>> devices;
    SharePermission permission = SharePermission::View;
    ShareExpiry expiry = ShareExpiry::Day;
    ShareUses uses;
    bool operator==(const ShareOffer&) const = default;
};

// What "Create one-time share link" sends: View, for a day, one use.
inline const ShareOffer k_one_time_link{std::nullopt, std::nullopt, SharePermission::View, ShareExpiry::Day, {ShareUses::Kind::OneUse, 0}};

// One line of the sharing block of a menu: a heading, an offer, or the revocation of a grant.
struct OfferHeading {
    std::string label;
};
struct OfferChoice {
    std::string label;
    ShareOffer offer;
};
struct RevokeChoice {
    std::string label;
    collab::Uuid grant_id{};
};
using OfferLine = std::variant<OfferHeading, OfferChoice, RevokeChoice>;

// The sharing lines for one selected entry: for each person with a certified device, a heading
// and their eight offers; the heading and twelve offers of a link; a revocation per active
// grant. Nothing unless the entry is a file with a collaborative record in a workspace that
// publishes a share service.
std::vector<OfferLine> share_offers(const model::DirectoryEntry& entry, const IdentityDirectory& directory, bool share_service_published,
                                    uint64_t now_ns);

// The name an offer is published under, the same for the same offer: "share-link-view-day-one-use",
// "share-person-<root key hex>-edit-never". Invoking it takes the offer the entry's lines hold
// under that name, so that nothing but what the menu would offer can be asked for.
std::string offer_operation(const ShareOffer& offer);

// The subject of a grant as the window names it: a person's name, or "shared link".
std::string grant_subject(const collab::ShareGrantProjection& grant, const IdentityDirectory& directory);

// The request an offer sends for the record at `now_ms` (milliseconds since the Unix epoch), or
// the message that tells why it is not sent.
std::expected<ShareRequest, std::string> share_request(const collab::Uuid& record_id, const ShareOffer& offer,
                                                       const IdentityDirectory& directory, uint64_t now_ms, uint64_t now_ns);

uint64_t now_ms();

}
