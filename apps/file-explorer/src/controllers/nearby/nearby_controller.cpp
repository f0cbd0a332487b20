/*
 * Drives Nearby Send from the window's side by owning a NearbyModel, turning the commands posted
 * to it into action-channel requests and queueing the replies that arrive on the channel. Queued
 * replies are applied only in sync, the per-frame step, before the model polls. Applying a reply
 * reports a status or failure through the host, settles parked invokes and closes a nearby sheet
 * whose item no longer waits. When sheet_may_open allows, it then opens one further waiting offer
 * or failure. The offer and failure sheets store their transfer in Sheet::extra so waiting_in and
 * close_sheet_of can recognise them later, and their confirm and dismiss actions come back through
 * run_sheet_action to decide, retry or cancel, each of which posts a command, closes the sheet and
 * sets a status.
 */
#include "controllers/nearby/nearby_controller.hpp"

#include "command/app_id.hpp"
#include "controllers/nearby/nearby_names.hpp"
#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

namespace files::app {

using kavo_actions::Json;
using nearby::NearbyId;
using nearby::TransferState;
using namespace nearby_names;

namespace {

using i18n::arg;

// These refusals are returned in English to the sheet path (set_failure) or to the published
// actions as their error.
constexpr const char* k_not_waiting = "nearby transfer no longer awaits a receiver decision";
constexpr const char* k_no_room = "nearby destination does not have room for this transfer";
constexpr const char* k_nothing_to_show = "nearby transfer no longer waits for an answer";
constexpr const char* k_other_sheet = "another sheet waits for an answer";
// The id a failed invoke's answer carries, and the result key of the failure sheet.
constexpr const char* k_send_failed = "files.nearby_send_failed";

// The main menu's entries that bring a waiting offer's or failure's sheet back; the id follows.
constexpr std::string_view k_show_prefix = "nearby-show:";

// What a nearby sheet asks about, from the state it was opened with.
std::optional<nearby::Waiting> waiting_in(const std::optional<Sheet>& sheet)
{
    // Only sheets carrying "nearby_id" count as nearby sheets; one with "nearby_offer" asks about
    // an offer, and any other asks about a failed transfer.
    if (!sheet || !sheet->extra.is_object() || !sheet->extra.contains("nearby_id"))
        return std::nullopt;
    // An id that does not parse makes the sheet count as a non-nearby sheet.
    auto id = nearby::parse_id(sheet->extra.value("nearby_id", ""));
    if (!id)
        return std::nullopt;
    bool offer = sheet->extra.contains("nearby_offer");
    return nearby::Waiting{offer ? nearby::Waiting::Kind::Offer : nearby::Waiting::Kind::Failed, *id};
}

// Whether the folder can take `size` more bytes; a folder whose free space cannot be read is
// given the benefit of the doubt, the platform still refuses what does not fit.
bool has_room(const std::filesystem::path& folder, uint64_t size)
{
    // If statvfs fails, the function answers true and leaves the refusal to the platform.
    struct statvfs st{};
    if (::statvfs(folder.c_str(), &st) != 0)
        return true;
    // Free space is the blocks available to unprivileged users times the fragment size: 1000
    // blocks of 4096 bytes gives 4,096,000 bytes, so a 5,000,000-byte offer is refused.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize) >= size;
}

}

NearbyController::NearbyController(ControllerHost& host)
    : m_host(host)
{
}

void NearbyController::sync(nearby::Clock::time_point now, const std::function<bool()>& sheet_may_open)
{
    // Replies taken since the last frame are applied first, so the poll sees the model as those
    // replies left it.
    apply_replies(sheet_may_open);
    m_model.poll(now);
}

std::optional<nearby::Clock::time_point> NearbyController::next_deadline() const
{
    // While a refresh still waits for its answer, no deadline is given and the frame loop has no
    // timer to wake for.
    if (m_model.refresh_waiting())
        return std::nullopt;
    return m_model.next_refresh();
}

// The sheet of a transfer or offer that was just decided, retried or cancelled has nothing left
// to ask.
void NearbyController::close_sheet_of(const NearbyId& transfer)
{
    // show_offer and show_failure store the same transfer_identity under "nearby_offer" or
    // "nearby_transfer", so matching either key finds the sheet of this transfer.
    std::string identity = transfer_identity(transfer);
    const auto& sheet = m_host.sheet();
    if (sheet && (sheet->extra.value("nearby_offer", "") == identity || sheet->extra.value("nearby_transfer", "") == identity))
        m_host.close_sheet();
}

std::vector<nlohmann::ordered_json> NearbyController::requests_of(const std::vector<nearby::Posted>& posted) const
{
    std::vector<nlohmann::ordered_json> out;
    for (const auto& p : posted)
        out.push_back({{"app", k_app_id}, {"seq", p.seq}, {"command", nearby::command_json(p.command)}});
    return out;
}

// take_posted consumes what it returns, while outbox in waiting_action_requests only reads the
// unanswered requests.
std::vector<nlohmann::ordered_json> NearbyController::take_action_requests() { return requests_of(m_model.take_posted()); }

std::vector<nlohmann::ordered_json> NearbyController::waiting_action_requests() const { return requests_of(m_model.outbox()); }

std::expected<void, std::string> NearbyController::action_reply(uint64_t seq, const nlohmann::ordered_json& reply)
{
    // A reply is refused if the model awaits no such seq, or if one for the same seq is already
    // queued for this frame, because awaits stays true until the queued reply is applied.
    bool queued = std::any_of(m_replies.begin(), m_replies.end(), [&](const auto& r) { return r.first == seq; });
    if (!m_model.awaits(seq) || queued)
        return std::unexpected("no request " + std::to_string(seq) + " awaits a reply");
    // A reply that fails to decode is reported to the caller and never queued.
    auto decoded = nearby::decode_reply(reply);
    if (!decoded)
        return std::unexpected(decoded.error());
    m_replies.emplace_back(seq, std::move(*decoded));
    return {};
}

void NearbyController::apply_replies(const std::function<bool()>& sheet_may_open)
{
    // std::exchange takes the whole queue and leaves m_replies empty before any reply is applied.
    for (auto& [seq, reply] : std::exchange(m_replies, {})) {
        nearby::Applied applied = m_model.apply_reply(seq, reply);
        settle_invokes(seq, reply, applied);
        // shown_status, when present, is preferred over status; applied.failed decides whether it
        // goes out as a failure or as a plain status.
        if (auto shown = applied.shown_status ? std::move(applied.shown_status) : std::move(applied.status)) {
            if (applied.failed)
                m_host.set_failure(std::move(*shown));
            else
                m_host.set_status(std::move(*shown));
        }
        m_host.mark_dirty();
    }
    // A sheet about an offer the platform dropped, or a failure retried from elsewhere, has
    // nothing left to ask.
    if (auto shown = waiting_in(m_host.sheet()); shown && !m_model.still_waiting(*shown))
        m_host.close_sheet();
    // One sheet at a time: what arrived while anything else was open comes up, in order of
    // arrival, as soon as nothing is. What was closed unanswered stays in the main menu.
    if (!sheet_may_open())
        return;
    // At most one waiting item comes up per sync; the rest wait for later frames.
    if (auto next = m_model.next_unshown())
        show_waiting(*next);
}

void NearbyController::show_waiting(const nearby::Waiting& item)
{
    // The item is marked shown before its sheet opens, so a later sync does not offer it again
    // even when the lookup below finds nothing and no sheet opens.
    m_model.mark_shown(item.transfer);
    if (item.kind == nearby::Waiting::Kind::Offer) {
        if (const auto* offer = m_model.offer(item.transfer))
            show_offer(*offer);
    } else if (const auto* transfer = m_model.transfer(item.transfer)) {
        show_failure(*transfer);
    }
}

NearbyController::MenuItems NearbyController::waiting_items() const
{
    using Item = kavo_ui::ContextMenu::Item;
    MenuItems entries;
    // Each waiting offer or failed transfer becomes an action whose command is k_show_prefix
    // followed by its id in hex; run_menu_command parses that back.
    for (const auto& item : m_model.waiting()) {
        std::string label;
        if (item.kind == nearby::Waiting::Kind::Offer) {
            const auto* offer = m_model.offer(item.transfer);
            label = i18n::t_args("files-nearby-waiting-offer", {arg("name", offer->item), arg("device", offer->sender)});
        } else {
            const auto* transfer = m_model.transfer(item.transfer);
            label = i18n::t_args("files-nearby-waiting-failed", {arg("name", transfer->item), arg("device", transfer->device)});
        }
        entries.push_back(Item::action(std::move(label), std::string(k_show_prefix) + nearby::id_hex(item.transfer)));
    }
    // With nothing waiting, no submenu and no separator are added.
    if (entries.empty())
        return {};
    std::string label = i18n::t_args("files-nearby-waiting-menu", {i18n::count_arg("count", entries.size())});
    MenuItems items;
    items.push_back(Item::sub(std::move(label), std::move(entries)));
    items.push_back(Item::separator_item());
    return items;
}

bool NearbyController::run_menu_command(const std::string& command)
{
    if (command.starts_with(k_nearby_send_prefix)) {
        // A device id that does not parse sends nothing, but the command still counts as handled.
        if (auto device = nearby::parse_id(std::string_view(command).substr(k_nearby_send_prefix.size())))
            send(m_host.shown_folder().selection().selected(), *device);
        return true;
    }
    if (!command.starts_with(k_show_prefix))
        return false;
    auto id = nearby::parse_id(std::string_view(command).substr(k_show_prefix.size()));
    // A missing id and a failed show both end in the same "no longer waiting" failure status.
    if (auto shown = id ? show_waiting_sheet(*id) : std::unexpected<std::string>(k_transfer_gone); !shown)
        m_host.set_failure(i18n::t("files-nearby-no-longer-waiting"));
    return true;
}

bool NearbyController::run_sheet_action(const ConfirmAction& action)
{
    // A default-constructed expected holds success, so a matched kind whose id is absent returns
    // true without any failure status.
    std::expected<void, std::string> done;
    switch (action.kind) {
    case ConfirmKind::NearbyAccept:
        if (action.ids)
            done = decide(action.ids->first, action.ids->second, action.remember);
        break;
    case ConfirmKind::NearbyDecline:
        if (action.id)
            done = decide(*action.id, std::nullopt, false);
        break;
    case ConfirmKind::NearbyCancel:
        if (action.id)
            done = cancel(*action.id);
        break;
    case ConfirmKind::NearbyRetry:
        if (action.id)
            done = retry(*action.id);
        break;
    default: return false;
    }
    if (!done)
        m_host.set_failure(done.error());
    return true;
}

std::expected<void, std::string> NearbyController::show_waiting_sheet(const NearbyId& transfer)
{
    // A nearby sheet gives way to the one asked for; any other sheet waits for its own answer.
    if (m_host.sheet() && !waiting_in(m_host.sheet()))
        return std::unexpected(k_other_sheet);
    for (const auto& item : m_model.waiting())
        if (item.transfer == transfer) {
            // The current nearby sheet is closed before the requested one opens in its place.
            if (m_host.sheet())
                m_host.close_sheet();
            show_waiting(item);
            return {};
        }
    // The error tells a transfer that is known but no longer waiting apart from one the model does
    // not know at all.
    return std::unexpected(m_model.transfer(transfer) ? k_nothing_to_show : k_transfer_gone);
}

void NearbyController::settle_invokes(uint64_t seq, const nearby::Reply& reply, const nearby::Applied& applied)
{
    jobs::InvokeTracker& invokes = m_host.invokes();
    auto answer = [&invokes](std::string_view key, const std::string& text, bool failed) {
        // Only a failed answer carries the JSON with k_send_failed and the message.
        invokes.answer(key, kavo_ui::InvokeStatus{text, failed, failed ? std::optional(Json{{"id", k_send_failed}, {"message", text}}) : std::nullopt});
    };
    // A send waits under its command's sequence number until the platform names its transfer.
    if (std::string send = send_invoke(seq); invokes.parked(send)) {
        const auto* named = std::get_if<nearby::TransferReply>(&reply);
        if (!named || applied.failed)
            answer(send, applied.status.value_or(""), applied.failed || !named);
        else
            invokes.rekey(send, transfer_invoke(named->transfer.id));
    }
    // Every invoke parked under a transfer key is checked after each reply. Completed answers
    // success, Failed or Cancelled answer failure, and any other state or an unknown transfer
    // leaves the invoke parked.
    for (const std::string& key : invokes.parked_with(k_transfer_invoke)) {
        auto id = nearby::parse_id(std::string_view(key).substr(k_transfer_invoke.size()));
        const nearby::Transfer* t = id ? m_model.transfer(*id) : nullptr;
        if (!t)
            continue;
        if (t->state == TransferState::Completed)
            answer(key, nearby::transfer_status(*t), false);
        else if (t->state == TransferState::Failed || t->state == TransferState::Cancelled)
            answer(key, nearby::transfer_status(*t), true);
    }
}

NearbyController::MenuItems NearbyController::device_items() const
{
    using Item = kavo_ui::ContextMenu::Item;
    MenuItems items;
    // While devices load, the picker shows only a disabled loading item, even if devices from an
    // earlier refresh exist.
    if (m_model.loading()) {
        items.push_back(Item::action(i18n::t("files-nearby-loading-devices"), "nearby-loading", false));
    } else if (m_model.devices().empty()) {
        items.push_back(Item::action(i18n::t("files-nearby-no-devices"), "nearby-none", false));
    } else {
        items.push_back(Item::action(i18n::t("files-nearby-choose-device"), "nearby-heading", false));
        for (const auto& device : m_model.devices())
            items.push_back(Item::action(i18n::t_args("files-nearby-send-to-device", {arg("device", device.label)}),
                                         std::string(k_nearby_send_prefix) + nearby::id_hex(device.id)));
    }
    return items;
}

void NearbyController::send(const std::vector<size_t>& indices, const NearbyId& device)
{
    const auto& entries = m_host.shown_folder().entries();
    // Exactly one index is accepted, and it must fall within the shown folder's entries.
    if (indices.size() != 1 || indices.front() >= entries.size()) {
        m_host.set_failure(i18n::t("files-nearby-select-one"));
        return;
    }
    // The command is only posted here; the request leaves through take_action_requests, and the
    // transfer is named later by its reply.
    m_model.post(nearby::SendItem{entries[indices.front()].path, device});
    m_host.set_status(i18n::t("files-nearby-queueing"));
}

std::expected<void, std::string> NearbyController::decide(const NearbyId& transfer, std::optional<NearbyId> destination, bool remember)
{
    const nearby::Offer* offer = m_model.offer(transfer);
    // Without an offer, the refusal tells an already decided transfer apart from an unknown one.
    if (!offer)
        return std::unexpected(m_model.transfer(transfer) ? k_not_waiting : k_transfer_gone);
    if (destination) {
        const nearby::Destination* chosen = m_model.destination(*destination);
        std::error_code ec;
        // The destination must still be one the model knows and must still be a directory on disk;
        // the error_code overload keeps a filesystem error from throwing.
        if (!chosen || !std::filesystem::is_directory(chosen->path, ec))
            return std::unexpected(k_destination_gone);
        if (!has_room(chosen->path, offer->size))
            return std::unexpected(k_no_room);
    }
    // Remembering needs a destination, so a decline never remembers one.
    nearby::Decide decided{destination, destination && remember, transfer};
    m_model.post(decided);
    m_model.decided(decided);
    close_sheet_of(transfer);
    m_host.set_status(i18n::t(destination ? "files-nearby-accepted" : "files-nearby-declined"));
    return {};
}

std::expected<void, std::string> NearbyController::retry(const NearbyId& transfer)
{
    const nearby::Transfer* known = m_model.transfer(transfer);
    // Only a Failed transfer can be retried.
    if (!known || known->state != TransferState::Failed)
        return std::unexpected(k_not_retryable);
    m_model.post(nearby::Retry{transfer});
    close_sheet_of(transfer);
    m_host.set_status(i18n::t("files-nearby-retrying"));
    return {};
}

std::expected<void, std::string> NearbyController::cancel(const NearbyId& transfer)
{
    const nearby::Transfer* known = m_model.transfer(transfer);
    // cancellable allows Queued, Sending and Failed transfers.
    if (!known || !cancellable(known->state))
        return std::unexpected(k_not_cancellable);
    m_model.post(nearby::Cancel{transfer});
    close_sheet_of(transfer);
    m_host.set_status(i18n::t("files-nearby-cancelled"));
    return {};
}

void NearbyController::show_offer(const nearby::Offer& offer)
{
    Sheet sheet;
    sheet.title = i18n::t_args("files-nearby-offer-title", {arg("device", offer.sender)});
    sheet.summary = i18n::t_args("files-nearby-offer-summary", {arg("name", offer.item)});
    sheet.details.push_back(i18n::t_args("files-nearby-offer-size", {arg("size", i18n::format_bytes(offer.size))}));
    sheet.details.push_back(i18n::t("files-nearby-consent-detail"));
    auto choices = m_model.destination_choices();
    // With no destinations the sheet has no choices and no confirm, leaving only its decline.
    if (choices.empty()) {
        sheet.details.push_back(i18n::t("files-nearby-no-destinations"));
    } else {
        sheet.details.push_back(i18n::t("files-nearby-choose-destination"));
        sheet.details.push_back(i18n::t_args("files-nearby-destination-count", {i18n::count_arg("count", choices.size())}));
        // Each destination as two options, saving there once or remembering it for the session.
        // The first destination is the remembered one when there is one, and its option that keeps
        // it remembered is chosen at first.
        for (const auto& d : choices)
            for (bool remember : {false, true})
                sheet.choices.push_back(ConfirmAction{ConfirmKind::NearbyAccept,
                                                      i18n::t_args(remember ? "files-nearby-save-and-remember" : "files-nearby-save-to-destination",
                                                                   {arg("destination", d.name)}),
                                                      {},
                                                      std::nullopt,
                                                      std::pair{offer.transfer, d.id},
                                                      remember});
        sheet.chosen = m_model.remembered() == choices.front().id ? 1 : 0;
        sheet.confirm = ConfirmAction{ConfirmKind::NearbyAccept, i18n::t("files-nearby-accept"), {}, std::nullopt, std::nullopt, false};
    }
    // Dismissing the offer sheet declines the offer.
    sheet.dismiss = ConfirmAction{ConfirmKind::NearbyDecline, i18n::t("files-nearby-decline"), {}, offer.transfer, std::nullopt, false};
    // These are the keys waiting_in and close_sheet_of look for.
    sheet.extra = Json{{"nearby_offer", transfer_identity(offer.transfer)}, {"nearby_id", nearby::id_hex(offer.transfer)}};
    m_host.open_sheet(std::move(sheet));
}

void NearbyController::show_failure(const nearby::Transfer& transfer)
{
    Sheet sheet;
    sheet.title = i18n::t("files-nearby-failed-title");
    sheet.summary = nearby::transfer_status_text(transfer);
    sheet.details.push_back(i18n::t_args("files-nearby-failed-device", {arg("device", transfer.device)}));
    sheet.details.push_back(i18n::t("files-nearby-retry-detail"));
    // On a failure sheet, confirming retries the transfer and dismissing cancels it.
    sheet.confirm = ConfirmAction{ConfirmKind::NearbyRetry, i18n::t("files-nearby-retry"), {}, transfer.id, std::nullopt};
    sheet.dismiss = ConfirmAction{ConfirmKind::NearbyCancel, i18n::t("files-nearby-cancel-transfer"), {}, transfer.id, std::nullopt};
    sheet.extra = Json{{"nearby_transfer", transfer_identity(transfer.id)}, {"nearby_id", nearby::id_hex(transfer.id)}, {"result", k_send_failed}};
    m_host.open_sheet(std::move(sheet));
}

}
