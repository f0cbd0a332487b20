#include "sharing/share_offers.hpp"

#include "i18n/catalog.hpp"

#include <algorithm>
#include <chrono>

namespace files::sharing {

namespace {

using i18n::arg;

constexpr ShareExpiry k_expiries[] = {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month, ShareExpiry::Never};
constexpr SharePermission k_permissions[] = {SharePermission::View, SharePermission::Edit};
constexpr uint32_t k_link_bounded_uses = 10;
constexpr uint32_t k_max_link_uses = 1000;
constexpr size_t k_max_recipient_devices = 32;

std::optional<uint64_t> duration_ms(ShareExpiry expiry)
{
    switch (expiry) {
    case ShareExpiry::Day: return k_day_ms;
    case ShareExpiry::Week: return k_week_ms;
    case ShareExpiry::Month: return k_month_ms;
    case ShareExpiry::Never: return std::nullopt;
    }
    return std::nullopt;
}

std::string permission_text(SharePermission p) { return i18n::t(p == SharePermission::Edit ? "files-share-choice-edit" : "files-share-choice-view"); }

std::string expiry_text(ShareExpiry e)
{
    switch (e) {
    case ShareExpiry::Day: return i18n::t("files-share-choice-day");
    case ShareExpiry::Week: return i18n::t("files-share-choice-week");
    case ShareExpiry::Month: return i18n::t("files-share-choice-month");
    case ShareExpiry::Never: return i18n::t("files-share-choice-never");
    }
    return {};
}

std::string uses_text(const ShareUses& uses)
{
    if (uses.kind == ShareUses::Kind::Bounded)
        return i18n::t_args("files-share-choice-bounded-uses", {i18n::count_arg("count", uses.count)});
    return i18n::t("files-share-choice-one-use");
}

service_channel::Uuid wire_uuid(const collab::Uuid& id) { return {id}; }

uint8_t wire_permission(SharePermission p) { return p == SharePermission::Edit ? 1 : 0; }

std::optional<uint64_t> expiry_instant(ShareExpiry expiry, uint64_t now)
{
    auto duration = duration_ms(expiry);
    if (!duration)
        return std::nullopt;
    // A clock this far off cannot name an instant after it; the latest one stands in.
    return now > UINT64_MAX - *duration ? UINT64_MAX : now + *duration;
}

}

uint64_t now_ms()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : uint64_t(ms);
}

std::string grant_subject(const collab::ShareGrantProjection& grant, const IdentityDirectory& directory)
{
    if (!grant.subject.person)
        return i18n::t("files-shared-link");
    return person_name(directory, *grant.subject.person);
}

std::string offer_operation(const ShareOffer& offer)
{
    static constexpr std::string_view k_hex = "0123456789abcdef";
    std::string name = "share-";
    if (offer.person) {
        name += "person-";
        for (uint8_t byte : *offer.person) {
            name += k_hex[byte >> 4];
            name += k_hex[byte & 15];
        }
    } else {
        name += "link";
    }
    name += offer.permission == SharePermission::Edit ? "-edit" : "-view";
    static constexpr std::string_view k_expiry_words[] = {"-day", "-week", "-month", "-never"};
    name += k_expiry_words[size_t(offer.expiry)];
    if (offer.uses.kind == ShareUses::Kind::OneUse)
        name += "-one-use";
    else if (offer.uses.kind == ShareUses::Kind::Bounded)
        name += "-uses-" + std::to_string(offer.uses.count);
    return name;
}

std::vector<OfferLine> share_offers(const model::DirectoryEntry& entry, const IdentityDirectory& directory, bool share_service_published,
                                    uint64_t now_ns)
{
    std::vector<OfferLine> lines;
    if (entry.is_folder || !entry.record_id || !share_service_published)
        return lines;
    for (const Person& person : directory.people) {
        auto devices = person.delivery_keys(now_ns);
        if (devices.empty())
            continue;
        lines.push_back(OfferHeading{i18n::t_args("files-share-with", {arg("person", person.name)})});
        for (SharePermission permission : k_permissions)
            for (ShareExpiry expiry : k_expiries) {
                ShareOffer offer{person.root_key, devices, permission, expiry, {}};
                std::string label = i18n::t_args("files-share-composer-named", {arg("person", person.name), arg("permission", permission_text(permission)),
                                                                                arg("expiry", expiry_text(expiry))});
                lines.push_back(OfferChoice{std::move(label), std::move(offer)});
            }
    }
    // The links offered are not all one-time: their heading says only that they are links.
    lines.push_back(OfferHeading{i18n::t("files-share-link-heading")});
    for (SharePermission permission : k_permissions)
        for (ShareExpiry expiry : {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month})
            for (ShareUses uses : {ShareUses{ShareUses::Kind::OneUse, 0}, ShareUses{ShareUses::Kind::Bounded, k_link_bounded_uses}}) {
                std::string label = i18n::t_args("files-share-composer-link", {arg("permission", permission_text(permission)),
                                                                               arg("expiry", expiry_text(expiry)), arg("uses", uses_text(uses))});
                lines.push_back(OfferChoice{std::move(label), ShareOffer{std::nullopt, std::nullopt, permission, expiry, uses}});
            }
    if (entry.share)
        for (const auto& grant : entry.share->grants)
            if (grant.status == collab::GrantStatus::Active)
                lines.push_back(RevokeChoice{i18n::t_args("files-revoke-subject", {arg("subject", grant_subject(grant, directory))}), grant.grant_id});
    return lines;
}

std::expected<ShareRequest, std::string> share_request(const collab::Uuid& record_id, const ShareOffer& offer, const IdentityDirectory& directory,
                                                       uint64_t now, uint64_t now_ns)
{
    auto expires = expiry_instant(offer.expiry, now);
    if (!offer.person) {
        if (offer.devices)
            return std::unexpected(i18n::t("files-share-invalid-options"));
        if (!expires)
            return std::unexpected(i18n::t("files-share-link-needs-expiry"));
        std::optional<uint32_t> max_redemptions;
        if (offer.uses.kind == ShareUses::Kind::OneUse)
            max_redemptions = 1;
        else if (offer.uses.kind == ShareUses::Kind::Bounded && offer.uses.count >= 2 && offer.uses.count <= k_max_link_uses)
            max_redemptions = offer.uses.count;
        else
            return std::unexpected(i18n::t("files-share-invalid-uses"));
        return CreateBearerLink{wire_uuid(record_id), wire_permission(offer.permission), *expires, max_redemptions};
    }
    if (offer.uses.kind != ShareUses::Kind::Unlimited || !offer.devices)
        return std::unexpected(i18n::t("files-share-invalid-options"));
    std::vector<PublicKey> keys = *offer.devices;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty() || keys.size() > k_max_recipient_devices)
        return std::unexpected(i18n::t("files-share-invalid-options"));
    // Only devices the person still certifies receive the share: a certificate may have expired,
    // or the directory changed, since the menu was built.
    const Person* person = directory.find(*offer.person);
    std::vector<PublicKey> certified = person ? person->delivery_keys(now_ns) : std::vector<PublicKey>{};
    std::erase_if(keys, [&](const PublicKey& key) { return std::find(certified.begin(), certified.end(), key) == certified.end(); });
    if (keys.empty())
        return std::unexpected(i18n::t("files-share-recipient-unreachable"));
    return CreatePersonGrant{wire_uuid(record_id), *offer.person, std::move(keys), wire_permission(offer.permission), expires};
}

}
