/*
 * Builds the Sharing sheet as translated lines. It starts with a title holding the entry name.
 * Next comes either the unavailable text alone, or a count of active grants followed by one line
 * per grant, or a not-shared line. Then, for each trusted person who has devices, it adds a line
 * listing them and one detail line per device. The anonymous helpers format the pieces of those
 * lines: joined lists, expiry text, grant status keys and device capabilities.
 */
#include "controllers/sharing/sharing_sheet.hpp"

#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"
#include "sharing/share_offers.hpp"

namespace files::sharing {

namespace {

using i18n::arg;

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    // For example, {"a","b","c"} gives "a, b, c", and an empty list gives an empty string.
    for (const auto& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string expiry_text(std::optional<uint64_t> expires_at_ms)
{
    if (!expires_at_ms)
        return i18n::t("files-no-expiry");
    // Values above INT64_MAX are clamped before the signed cast, so a huge expiry formats as the
    // latest time instead of turning negative.
    return i18n::t_args("files-expires", {arg("time", i18n::format_epoch_ms(int64_t(std::min<uint64_t>(*expires_at_ms, INT64_MAX))))});
}

const char* status_key(collab::GrantStatus status)
{
    switch (status) {
    case collab::GrantStatus::Active: return "files-grant-active";
    case collab::GrantStatus::Expired: return "files-grant-expired";
    case collab::GrantStatus::Revoked: return "files-grant-revoked";
    case collab::GrantStatus::Exhausted: return "files-grant-exhausted";
    }
    // Reached only for a value outside the four named statuses, which is then shown as active.
    return "files-grant-active";
}

std::string capabilities_text(const DeviceCapabilities& c)
{
    std::vector<std::string> parts;
    if (c.can_own_workspaces)
        parts.push_back(i18n::t("files-device-cap-own"));
    if (c.can_admit_devices)
        parts.push_back(i18n::t("files-device-cap-admit"));
    if (c.can_act_as_host)
        parts.push_back(i18n::t("files-device-cap-host"));
    if (c.can_read_all_workspaces)
        parts.push_back(i18n::t("files-device-cap-read-all"));
    // A device with none of the four capabilities is described as a plain member.
    if (parts.empty())
        parts.push_back(i18n::t("files-device-cap-member"));
    return joined(parts);
}

std::string grant_line(const collab::ShareGrantProjection& grant, const IdentityDirectory& directory)
{
    // A grant whose subject has no person is shown as a link for anyone.
    std::string subject = grant.subject.person ? person_name(directory, *grant.subject.person) : i18n::t("files-anyone-link");
    return i18n::t_args("files-share-grant-line", {arg("subject", subject),
                                                   arg("permission", i18n::t(grant.permission == collab::SharePermission::Edit ? "files-can-edit" : "files-can-view")),
                                                   arg("status", i18n::t(status_key(grant.status))), arg("expiry", expiry_text(grant.expires_at_ms))});
}

}

app::Sheet sharing_sheet(const model::DirectoryEntry& entry, const IdentityDirectory& directory, bool share_service_published)
{
    app::Sheet sheet;
    sheet.title = i18n::t_args("files-sharing-title", {arg("name", entry.name)});
    // Without a service the sheet holds only the title and the summary; grants and people are not
    // listed.
    if (!share_service_published) {
        sheet.summary = i18n::t("files-sharing-unavailable");
        return sheet;
    }
    // With no share the count is 0, and the details then say not shared.
    size_t active = entry.share ? entry.share->active_grants() : 0;
    sheet.summary = i18n::t_args("files-sharing-summary", {i18n::count_arg("count", active)});
    if (!entry.share || entry.share->grants.empty())
        sheet.details.push_back(i18n::t("files-not-shared"));
    else
        for (const auto& grant : entry.share->grants)
            sheet.details.push_back(grant_line(grant, directory));
    for (const Person& person : directory.people) {
        // People without certified devices are left out entirely, with no line naming them.
        if (person.devices.empty())
            continue;
        std::vector<std::string> labels;
        for (const auto& d : person.devices)
            labels.push_back(d.label);
        sheet.details.push_back(i18n::t_args("files-certified-devices", {arg("person", person.name), arg("devices", joined(labels))}));
        for (const auto& d : person.devices) {
            // Device times are in nanoseconds; dividing by 1'000'000 gives the milliseconds the
            // formatter takes, so 5'000'000 ns becomes 5 ms.
            auto issued_ms = int64_t(d.issued_at_ns / 1'000'000);
            std::optional<uint64_t> expires_ms;
            if (d.expires_at_ns)
                expires_ms = *d.expires_at_ns / 1'000'000;
            sheet.details.push_back(i18n::t_args("files-certified-device-detail",
                                                 {arg("device", d.label), arg("fingerprint", key_fingerprint(d.key)), arg("capabilities", capabilities_text(d.capabilities)),
                                                  arg("issued", i18n::format_epoch_ms(issued_ms)), arg("expiry", expiry_text(expires_ms))}));
        }
    }
    return sheet;
}

}
