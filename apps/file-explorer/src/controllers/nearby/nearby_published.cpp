/*
 * Publishes the model's offers and transfers as resources with the actions their state allows, and
 * adds per-device send actions to a file entry. It runs the files.nearby-* actions those resources
 * carry. Payload ids are checked before calls reach the same send, decide, retry, cancel and show
 * paths the sheets use. Send and retry invokes are parked so settle_invokes answers them when the
 * transfer ends, while the others answer at once with null.
 */
#include "controllers/nearby/nearby_controller.hpp"

#include "command/command_table.hpp"
#include "command/resource_identity.hpp"
#include "controllers/nearby/nearby_names.hpp"
#include "i18n/catalog.hpp"

namespace files::app {

using kavo_actions::ActionSpec;
using kavo_actions::Json;
using kavo_actions::Resource;
using nearby::LocatorKind;
using nearby::NearbyId;
using nearby::TransferState;
using namespace nearby_names;

namespace {

using i18n::arg;

constexpr const char* k_device_gone = "nearby device is no longer available";

// The id a payload field names, as 32 hexadecimal digits.
std::optional<NearbyId> id_in(const Json& payload, const char* field)
{
    // A missing or non-string field gives no id; otherwise parse_id decides.
    if (!payload.is_object() || !payload.contains(field) || !payload[field].is_string())
        return std::nullopt;
    return nearby::parse_id(payload[field].get<std::string>());
}

// An offer's resource: a save action per destination, decline, and show.
Resource offer_resource(const nearby::Offer& offer, const std::vector<nearby::Destination>& choices)
{
    // The resource uses transfer_identity, the same identity the offer's sheet stores.
    Resource resource("files.nearby-transfer", transfer_identity(offer.transfer), offer.item);
    std::string transfer = nearby::id_hex(offer.transfer);
    // Each destination gets its own accept action carrying the transfer and destination in hex,
    // with a "remember" parameter defaulting to 0 that invoke_decide reads as an integer.
    for (const auto& d : choices)
        resource.with_action(ActionSpec("accept-" + nearby::locator(LocatorKind::Destination, d.id),
                                        i18n::t_args("files-nearby-save-to-destination", {arg("destination", d.name)}), "files.nearby-decide",
                                        Json{{"transfer", transfer}, {"destination", nearby::id_hex(d.id)}}, k_entry_class)
                                 .with_param({"remember", i18n::t_args("files-nearby-save-and-remember", {arg("destination", d.name)}), Json(0)}));
    // Decline sends a null destination, which invoke_decide takes as no destination.
    resource.with_action(ActionSpec("decline", i18n::t("files-nearby-decline"), "files.nearby-decide",
                                    Json{{"transfer", transfer}, {"destination", nullptr}}, k_entry_class));
    resource.with_action(ActionSpec("show", i18n::t("files-nearby-show"), "files.nearby-show", Json{{"transfer", transfer}}, k_entry_class));
    return resource;
}

// A transfer's resource: retry, cancel and show, as its state allows.
Resource transfer_resource(const nearby::Transfer& t)
{
    Resource resource("files.nearby-transfer", transfer_identity(t.id), t.item);
    Json payload{{"transfer", nearby::id_hex(t.id)}};
    // Retry is offered only when the transfer failed, cancel whenever cancellable allows it, and
    // show only for a failed outgoing transfer.
    if (t.state == TransferState::Failed)
        resource.with_action(ActionSpec("retry", i18n::t("files-nearby-retry"), "files.nearby-retry", payload, k_entry_class));
    if (cancellable(t.state))
        resource.with_action(ActionSpec("cancel", i18n::t("files-nearby-cancel-transfer"), "files.nearby-cancel", payload, k_entry_class));
    if (t.state == TransferState::Failed && t.direction == nearby::Direction::Outgoing)
        resource.with_action(ActionSpec("show", i18n::t("files-nearby-show"), "files.nearby-show", payload, k_entry_class));
    return resource;
}

}

void NearbyController::add_resources(std::vector<Resource>& out) const
{
    // The destination choices are read once and shared by every offer's resource.
    auto choices = m_model.destination_choices();
    for (const auto& offer : m_model.offers())
        out.push_back(offer_resource(offer, choices));
    for (const auto& t : m_model.transfers())
        out.push_back(transfer_resource(t));
}

void NearbyController::add_send_actions(Resource& entry, const std::string& identity) const
{
    // One send action per known device; its payload carries the entry's identity and the device id
    // in hex.
    for (const auto& device : m_model.devices())
        entry.with_action(ActionSpec("send-nearby-" + nearby::id_hex(device.id),
                                     i18n::t_args("files-action-send-nearby-device", {arg("device", device.label)}), "files.nearby-send",
                                     Json{{"entry", identity}, {"device", nearby::id_hex(device.id)}}, k_entry_class));
}

NearbyController::Invoked NearbyController::invoke_send(const Json& payload)
{
    auto device = id_in(payload, "device");
    // The device must still be one the model lists.
    if (!device || !m_model.device(*device))
        return std::unexpected(k_device_gone);
    std::optional<size_t> index;
    if (payload.contains("entry") && payload["entry"].is_string())
        index = index_by_identity(m_host.shown_folder().entries(), payload["entry"].get<std::string>());
    if (!index)
        return std::unexpected("file entry is no longer visible");
    // The index comes from the shown entries, so send's one-entry check passes and the command is
    // posted.
    send({*index}, *device);
    // The invoke is answered when the transfer has ended.
    m_host.invokes().park(send_invoke(m_model.sequence()));
    return Json(nullptr);
}

NearbyController::Invoked NearbyController::invoke_decide(const std::optional<NearbyId>& transfer, const Json& payload,
                                                          const kavo_actions::ActionArgs& args)
{
    if (!transfer)
        return std::unexpected(k_transfer_gone);
    std::optional<NearbyId> destination;
    // An absent or null destination means decline, while one present but unparsable is refused as
    // gone.
    if (payload.contains("destination") && !payload["destination"].is_null()) {
        destination = id_in(payload, "destination");
        if (!destination)
            return std::unexpected(k_destination_gone);
    }
    // Any nonzero "remember" argument asks to remember; a missing one counts as 0.
    bool remember = args.integer("remember").value_or(0) != 0;
    if (auto decided = decide(*transfer, destination, remember); !decided)
        return std::unexpected(decided.error());
    return Json(nullptr);
}

NearbyController::Invoked NearbyController::invoke(const std::string& action, const Json& payload, const kavo_actions::ActionArgs& args)
{
    if (action == "files.nearby-send")
        return invoke_send(payload);
    // The transfer id is parsed once for every action below.
    auto transfer = id_in(payload, "transfer");
    if (action == "files.nearby-show") {
        auto shown = transfer ? show_waiting_sheet(*transfer) : std::unexpected<std::string>(k_transfer_gone);
        if (!shown)
            return std::unexpected(shown.error());
        return Json(nullptr);
    }
    if (action == "files.nearby-decide")
        return invoke_decide(transfer, payload, args);
    if (action == "files.nearby-retry") {
        auto retried = transfer ? retry(*transfer) : std::unexpected<std::string>(k_not_retryable);
        if (!retried)
            return std::unexpected(retried.error());
        // A retried transfer is already named, so its invoke is parked directly under the transfer
        // key.
        m_host.invokes().park(transfer_invoke(*transfer));
        return Json(nullptr);
    }
    // Any action not matched above is handled as cancel.
    auto cancelled = transfer ? cancel(*transfer) : std::unexpected<std::string>(k_not_cancellable);
    if (!cancelled)
        return std::unexpected(cancelled.error());
    return Json(nullptr);
}

}
