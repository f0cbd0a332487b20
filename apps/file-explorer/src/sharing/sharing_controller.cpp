#include "sharing/sharing_controller.hpp"

#include "i18n/catalog.hpp"
#include "service_channel/service_client.hpp"

namespace files::sharing {

namespace {

using i18n::arg;

bool is_link(ShareChange change) { return change == ShareChange::Link || change == ShareChange::OneTimeLink; }

std::string pending_text(ShareChange change) { return i18n::t(is_link(change) ? "files-share-link-pending" : "files-share-change-pending"); }

ShareExchange run_exchange(ShareChange change, std::filesystem::path path, std::optional<PublicKey> person, std::string socket,
                           ShareRequest request)
{
    auto client = service_channel::ServiceClient::share(std::move(socket));
    return {change, std::move(path), person, client.exchange<ShareResponseEnvelope>(ShareRequestEnvelope{k_share_schema_version, std::move(request)})};
}

ShareOutcome failure(std::string message)
{
    ShareOutcome outcome;
    outcome.status = std::move(message);
    outcome.failed = true;
    return outcome;
}

// Whether the response answers the request that was sent.
bool answers(ShareChange change, const ShareResponse& body)
{
    switch (change) {
    case ShareChange::Person: return std::holds_alternative<GrantCreated>(body);
    case ShareChange::Link:
    case ShareChange::OneTimeLink: return std::holds_alternative<LinkCreated>(body);
    case ShareChange::Revoke: return std::holds_alternative<RevokeResult>(body);
    }
    return false;
}

}

ShareOutcome apply_share_outcome(const ShareExchange& exchange, const IdentityDirectory& directory)
{
    if (!exchange.response)
        return failure(exchange.response.error());
    const ShareResponse& body = exchange.response->body;
    if (!answers(exchange.change, body))
        return failure(i18n::t("files-share-wrong-response"));
    ShareOutcome outcome;
    outcome.reread = exchange.path;
    if (const auto* link = std::get_if<LinkCreated>(&body)) {
        outcome.clipboard = link->link;
        outcome.status = i18n::t("files-link-copied");
        outcome.result = {{"link", link->link}};
    } else if (const auto* grant = std::get_if<GrantCreated>(&body)) {
        std::string name = exchange.person ? person_name(directory, *exchange.person) : std::string();
        outcome.status = i18n::t_args(grant->delivered ? "files-share-created-delivered" : "files-share-created-pending", {arg("person", name)});
        outcome.result = {{"grant_id", kavo_collab::uuid_text(grant->grant_id.bytes)}, {"delivered", grant->delivered}};
    } else if (const auto* revoked = std::get_if<RevokeResult>(&body)) {
        outcome.status = i18n::t(revoked->was_active ? "files-access-revoked" : "files-share-inactive");
        outcome.result = {{"was_active", revoked->was_active}};
    }
    return outcome;
}

SharingController::Started SharingController::create_share(const std::filesystem::path& path, const collab::Uuid& record_id,
                                                           const std::filesystem::path& socket, const ShareOffer& offer,
                                                           const IdentityDirectory& directory, jobs::OperationGate& gate,
                                                           ShareChange change_kind)
{
    ShareChange change = offer.person ? ShareChange::Person : change_kind;
    if (running())
        return {pending_text(m_change), false};
    auto request = share_request(record_id, offer, directory, now_ms(), now_ns());
    if (!request)
        return {request.error(), false};
    std::string progress;
    if (change == ShareChange::Person)
        progress = i18n::t_args("files-share-with-progress", {arg("person", person_name(directory, *offer.person))});
    else
        progress = i18n::t(change == ShareChange::OneTimeLink ? "files-creating-one-use-link" : "files-share-creating");
    return launch(change, path, offer.person, socket, std::move(*request), std::move(progress), gate);
}

SharingController::Started SharingController::revoke_grant(const std::filesystem::path& path, const collab::Uuid& grant_id,
                                                           const std::filesystem::path& socket, jobs::OperationGate& gate)
{
    if (running())
        return {pending_text(m_change), false};
    return launch(ShareChange::Revoke, path, std::nullopt, socket, RevokeGrant{{grant_id}}, i18n::t("files-revoking-access"), gate);
}

SharingController::Started SharingController::launch(ShareChange change, std::filesystem::path path, std::optional<PublicKey> person,
                                                     const std::filesystem::path& socket, ShareRequest request, std::string progress, jobs::OperationGate& gate)
{
    auto hold = gate.try_begin();
    if (!hold)
        return {hold.error().text, false};
    auto started = m_jobs.start_holding(std::move(*hold), jobs::Threading::Detached, run_exchange, change, std::move(path), person, socket.native(),
                                        std::move(request));
    if (!started)
        return {started.error().text, false};
    m_change = change;
    return {std::move(progress), true};
}

}
