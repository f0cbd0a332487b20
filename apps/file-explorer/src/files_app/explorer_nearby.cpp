/*
 * Connects the explorer widget to nearby transfers: sending an entry to a device, deciding
 * incoming offers, and retrying or cancelling transfers. Each request is posted to m_nearby.
 * take_action_requests hands the posted commands to the host, and action_reply queues the host's
 * decoded answers by sequence number. apply_nearby_replies applies the queue later, settles parked
 * invokes and updates the status line, then opens at most one waiting sheet. Nearby sheets carry
 * "nearby_id" and either "nearby_offer" or "nearby_transfer" in their extra JSON, which is how
 * waiting_in and close_nearby_sheet recognise them. The same operations are offered as resources
 * through add_nearby_resources and run through invoke_nearby.
 */
#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"

#include <sys/statvfs.h>

namespace files::app {

using kavo_actions::ActionSpec;
using kavo_actions::Json;
using kavo_actions::Resource;
using nearby::LocatorKind;
using nearby::NearbyId;
using nearby::TransferState;

namespace {

using i18n::arg;

// Error texts returned through std::unexpected by the show, decide, retry, cancel and send paths;
// k_other_sheet is returned when a non-nearby sheet blocks the one asked for.
constexpr const char* k_device_gone = "nearby device is no longer available";
constexpr const char* k_transfer_gone = "nearby transfer is no longer available";
constexpr const char* k_not_waiting = "nearby transfer no longer awaits a receiver decision";
constexpr const char* k_destination_gone = "nearby destination is no longer available";
constexpr const char* k_no_room = "nearby destination does not have room for this transfer";
constexpr const char* k_not_retryable = "nearby transfer is not retryable";
constexpr const char* k_not_cancellable = "nearby transfer is not cancellable";
constexpr const char* k_nothing_to_show = "nearby transfer no longer waits for an answer";
constexpr const char* k_other_sheet = "another sheet waits for an answer";
// Not a message: it is the id placed in a failed invoke's status JSON and in a failure sheet's
// "result".
constexpr const char* k_send_failed = "files.nearby_send_failed";

// Resources, sheet extras and close_nearby_sheet all build this string the same way, so comparing
// the strings is how a sheet or resource is matched to a transfer.
std::string transfer_identity(const NearbyId& id) { return "nearby-transfer:" + nearby::locator(LocatorKind::Transfer, id); }

// The main menu's entries that bring a waiting offer's or failure's sheet back; the id follows.
constexpr std::string_view k_nearby_show_prefix = "nearby-show:";

// What a nearby sheet asks about, from the state it was opened with.
std::optional<nearby::Waiting> waiting_in(const std::optional<Sheet>& sheet)
{
    // Any sheet without "nearby_id", which is every non-nearby sheet, yields nullopt;
    // show_waiting_sheet relies on that to tell nearby sheets from the rest.
    if (!sheet || !sheet->extra.is_object() || !sheet->extra.contains("nearby_id"))
        return std::nullopt;
    auto id = nearby::parse_id(sheet->extra.value("nearby_id", ""));
    if (!id)
        return std::nullopt;
    // Only the presence of "nearby_offer" decides the kind; a failure sheet stores
    // "nearby_transfer" instead and so reads as Failed.
    bool offer = sheet->extra.contains("nearby_offer");
    return nearby::Waiting{offer ? nearby::Waiting::Kind::Offer : nearby::Waiting::Kind::Failed, *id};
}

// Both nearby_cancel and add_nearby_resources use this, so the offered cancel action and the check
// it meets always agree.
bool cancellable(TransferState state)
{
    return state == TransferState::Queued || state == TransferState::Sending || state == TransferState::Failed;
}

// The id a payload field names, as 32 hexadecimal digits.
std::optional<NearbyId> id_in(const Json& payload, const char* field)
{
    // A non-object payload, a missing field or a non-string value all give nullopt, which each
    // caller turns into its own "gone" error.
    if (!payload.is_object() || !payload.contains(field) || !payload[field].is_string())
        return std::nullopt;
    return nearby::parse_id(payload[field].get<std::string>());
}

// Whether the folder can take `size` more bytes; a folder whose free space cannot be read is
// given the benefit of the doubt, the platform still refuses what does not fit.
bool has_room(const std::filesystem::path& folder, uint64_t size)
{
    // On a statvfs failure the function returns true, so an unreadable folder is treated as having
    // room.
    struct statvfs st{};
    if (::statvfs(folder.c_str(), &st) != 0)
        return true;
    // Free space is blocks available to unprivileged users times the fragment size, widened to 64
    // bits before multiplying; with 1000 blocks of 4096 bytes, an offer of 4,096,000 bytes fits
    // and one byte more does not.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize) >= size;
}

}

// The sheet of a transfer or offer that was just decided, retried or cancelled has nothing left
// to ask.
void FileExplorerWidget::close_nearby_sheet(const NearbyId& transfer)
{
    std::string identity = transfer_identity(transfer);
    // Either key may match, so one call closes an offer sheet or a failure sheet for this
    // transfer; a sheet about another transfer, or a non-nearby sheet, stays open because its
    // missing key reads as "".
    if (sheet() && (sheet()->extra.value("nearby_offer", "") == identity || sheet()->extra.value("nearby_transfer", "") == identity))
        close_sheet();
}

void FileExplorerWidget::nearby_poll(kavo_ui::Clock::time_point now) { m_nearby.poll(now); }

// take_posted drains the posted commands; each request carries the sequence number that
// action_reply later expects back.
std::vector<nlohmann::ordered_json> FileExplorerWidget::take_action_requests()
{
    std::vector<nlohmann::ordered_json> out;
    for (const auto& posted : m_nearby.take_posted())
        out.push_back({{"app", k_app_id}, {"seq", posted.seq}, {"command", nearby::command_json(posted.command)}});
    return out;
}

// Reads the outbox without taking from it, so this can be called repeatedly and always returns the
// same pending requests.
std::vector<nlohmann::ordered_json> FileExplorerWidget::waiting_action_requests() const
{
    std::vector<nlohmann::ordered_json> out;
    for (const auto& posted : m_nearby.outbox())
        out.push_back({{"app", k_app_id}, {"seq", posted.seq}, {"command", nearby::command_json(posted.command)}});
    return out;
}

std::expected<void, std::string> FileExplorerWidget::action_reply(uint64_t seq, const nlohmann::ordered_json& reply)
{
    // A reply for a sequence the controller does not await, or one already queued but not yet
    // applied, is refused; a second reply for seq 7 before apply_nearby_replies runs is rejected.
    bool queued = std::any_of(m_nearby_replies.begin(), m_nearby_replies.end(), [&](const auto& r) { return r.first == seq; });
    if (!m_nearby.awaits(seq) || queued)
        return std::unexpected("no request " + std::to_string(seq) + " awaits a reply");
    auto decoded = nearby::decode_reply(reply);
    if (!decoded)
        return std::unexpected(decoded.error());
    // Replies are only queued here; they change transfer state when apply_nearby_replies runs.
    m_nearby_replies.emplace_back(seq, std::move(*decoded));
    return {};
}

void FileExplorerWidget::apply_nearby_replies()
{
    // std::exchange leaves m_nearby_replies empty, so each queued reply is applied exactly once.
    for (auto& [seq, reply] : std::exchange(m_nearby_replies, {})) {
        nearby::Applied applied = m_nearby.apply_reply(seq, reply);
        settle_nearby_invokes(seq, reply, applied);
        // A shown_status takes precedence over the plain status, and applied.failed decides
        // whether it becomes a failure or an ordinary status.
        if (auto shown = applied.shown_status ? std::move(applied.shown_status) : std::move(applied.status)) {
            if (applied.failed)
                set_failure(std::move(*shown));
            else
                set_status(std::move(*shown));
        }
        mark_dirty();
    }
    // A sheet about an offer the platform dropped, or a failure retried from elsewhere, has
    // nothing left to ask.
    if (auto shown = waiting_in(sheet()); shown && !m_nearby.still_waiting(*shown))
        close_sheet();
    // One sheet at a time: what arrived while anything else was open comes up, in order of
    // arrival, as soon as nothing is. What was closed unanswered stays in the main menu.
    if (m_overlays.any_open() || rename_open() || m_drag.active())
        return;
    // Only one waiting item is opened per call; the rest wait for a later call with nothing open.
    if (auto next = m_nearby.next_unshown())
        show_nearby_waiting(*next);
}

void FileExplorerWidget::show_nearby_waiting(const nearby::Waiting& item)
{
    // The item is marked shown before its sheet is built, so next_unshown will not offer it again
    // even when the offer or transfer is no longer found and no sheet opens.
    m_nearby.mark_shown(item.transfer);
    if (item.kind == nearby::Waiting::Kind::Offer) {
        if (const auto* offer = m_nearby.offer(item.transfer))
            show_nearby_offer(*offer);
    } else if (const auto* transfer = m_nearby.transfer(item.transfer)) {
        show_nearby_failure(*transfer);
    }
}

MenuItems FileExplorerWidget::nearby_waiting_items() const
{
    using Item = kavo_ui::ContextMenu::Item;
    MenuItems entries;
    for (const auto& item : m_nearby.waiting()) {
        std::string label;
        if (item.kind == nearby::Waiting::Kind::Offer) {
            const auto* offer = m_nearby.offer(item.transfer);
            label = i18n::t_args("files-nearby-waiting-offer", {arg("name", offer->item), arg("device", offer->sender)});
        } else {
            const auto* transfer = m_nearby.transfer(item.transfer);
            label = i18n::t_args("files-nearby-waiting-failed", {arg("name", transfer->item), arg("device", transfer->device)});
        }
        // The command is the show prefix followed by the id in hex, which run_nearby_menu_command
        // parses back.
        entries.push_back(Item::action(std::move(label), std::string(k_nearby_show_prefix) + nearby::id_hex(item.transfer)));
    }
    // With nothing waiting, neither the submenu nor its separator is added.
    if (entries.empty())
        return {};
    std::string label = i18n::t_args("files-nearby-waiting-menu", {i18n::count_arg("count", entries.size())});
    MenuItems items;
    items.push_back(Item::sub(std::move(label), std::move(entries)));
    items.push_back(Item::separator_item());
    return items;
}

bool FileExplorerWidget::run_nearby_menu_command(const std::string& command)
{
    // Returning false lets the caller try the command elsewhere; every show command is consumed
    // with true, even on failure.
    if (!command.starts_with(k_nearby_show_prefix))
        return false;
    auto id = nearby::parse_id(std::string_view(command).substr(k_nearby_show_prefix.size()));
    // An id that does not parse is treated as a gone transfer; any failure, whatever its reason,
    // shows the same localized message.
    if (auto shown = id ? show_waiting_sheet(*id) : std::unexpected<std::string>(k_transfer_gone); !shown)
        set_failure(i18n::t("files-nearby-no-longer-waiting"));
    return true;
}

std::expected<void, std::string> FileExplorerWidget::show_waiting_sheet(const NearbyId& transfer)
{
    // A nearby sheet gives way to the one asked for; any other sheet waits for its own answer.
    if (sheet() && !waiting_in(sheet()))
        return std::unexpected(k_other_sheet);
    // A nearby sheet already open is closed only once the requested item is found, so a failed
    // lookup leaves it in place.
    for (const auto& item : m_nearby.waiting())
        if (item.transfer == transfer) {
            if (sheet())
                close_sheet();
            show_nearby_waiting(item);
            return {};
        }
    // A transfer that is still known but no longer waiting gets k_nothing_to_show; an unknown one
    // gets k_transfer_gone.
    return std::unexpected(m_nearby.transfer(transfer) ? k_nothing_to_show : k_transfer_gone);
}

void FileExplorerWidget::settle_nearby_invokes(uint64_t seq, const nearby::Reply& reply, const nearby::Applied& applied)
{
    // answer_parked_invoke returns the parked invoke's status slot, or null when there is none; a
    // failed answer also carries the k_send_failed JSON with the same text.
    auto answer = [this](jobs::JobId id, const std::string& text, bool failed) {
        if (auto* status = answer_parked_invoke(id))
            *status = kavo_ui::InvokeStatus{text, failed, failed ? std::optional(Json{{"id", k_send_failed}, {"message", text}}) : std::nullopt};
    };
    std::erase_if(m_nearby_invokes, [&](NearbyInvoke& waiting) {
        // A send parked without a transfer is matched by the sequence of its own reply. A reply
        // that names no transfer, or that failed, answers it at once as a failure. Otherwise the
        // transfer id is stored and the state check below runs, so the invoke stays parked across
        // replies until the transfer ends.
        if (!waiting.transfer && waiting.seq == seq) {
            const auto* named = std::get_if<nearby::TransferReply>(&reply);
            if (!named || applied.failed) {
                answer(waiting.id, applied.status.value_or(""), applied.failed || !named);
                return true;
            }
            waiting.transfer = named->transfer.id;
        }
        // Every parked invoke with a transfer id is rechecked on each reply; one whose transfer is
        // unknown stays parked.
        const nearby::Transfer* t = waiting.transfer ? m_nearby.transfer(*waiting.transfer) : nullptr;
        if (!t)
            return false;
        // If send seq 12 gets a reply naming transfer X while X is Sending, the invoke stays
        // parked; a later reply that leaves X Completed answers it as success, and Failed or
        // Cancelled answers it as a failure.
        if (t->state == TransferState::Completed)
            answer(waiting.id, nearby::transfer_status(*t), false);
        else if (t->state == TransferState::Failed || t->state == TransferState::Cancelled)
            answer(waiting.id, nearby::transfer_status(*t), true);
        else
            return false;
        return true;
    });
}

MenuItems FileExplorerWidget::nearby_device_items() const
{
    using Item = kavo_ui::ContextMenu::Item;
    MenuItems items;
    // Loading and an empty device list each give one fixed entry; otherwise a heading comes first,
    // then one entry per device whose command is k_nearby_send_prefix followed by the device id in
    // hex.
    if (m_nearby.loading()) {
        items.push_back(Item::action(i18n::t("files-nearby-loading-devices"), "nearby-loading", false));
    } else if (m_nearby.devices().empty()) {
        items.push_back(Item::action(i18n::t("files-nearby-no-devices"), "nearby-none", false));
    } else {
        items.push_back(Item::action(i18n::t("files-nearby-choose-device"), "nearby-heading", false));
        for (const auto& device : m_nearby.devices())
            items.push_back(Item::action(i18n::t_args("files-nearby-send-to-device", {arg("device", device.label)}),
                                         std::string(k_nearby_send_prefix) + nearby::id_hex(device.id)));
    }
    return items;
}

void FileExplorerWidget::open_nearby_menu() { open_menu(nearby_device_items(), menu_key_position(), std::nullopt); }

void FileExplorerWidget::nearby_send(const std::vector<size_t>& indices, const NearbyId& device)
{
    // Exactly one in-range index is required; zero or several selected entries get the same
    // "select one" failure.
    if (indices.size() != 1 || indices.front() >= m_folder.entries().size()) {
        set_failure(i18n::t("files-nearby-select-one"));
        return;
    }
    // Posting only queues the command; the outcome arrives through replies, so the status says it
    // is queueing.
    m_nearby.post(nearby::SendItem{m_folder.entries()[indices.front()].path, device});
    set_status(i18n::t("files-nearby-queueing"));
}

std::expected<void, std::string> FileExplorerWidget::nearby_decide(const NearbyId& transfer, std::optional<NearbyId> destination, bool remember)
{
    const nearby::Offer* offer = m_nearby.offer(transfer);
    if (!offer)
        return std::unexpected(m_nearby.transfer(transfer) ? k_not_waiting : k_transfer_gone);
    // No destination means a decline, so the destination checks are skipped.
    if (destination) {
        const nearby::Destination* chosen = m_nearby.destination(*destination);
        std::error_code ec;
        // The error_code overload makes a failing filesystem query count as "not a directory"
        // instead of throwing.
        if (!chosen || !std::filesystem::is_directory(chosen->path, ec))
            return std::unexpected(k_destination_gone);
        if (!has_room(chosen->path, offer->size))
            return std::unexpected(k_no_room);
    }
    // remember is kept only when accepting; a decline never remembers anything.
    nearby::Decide decide{destination, destination && remember, transfer};
    m_nearby.post(decide);
    // The command is queued for the platform and then recorded in the controller, before the sheet
    // is closed and the status updated.
    m_nearby.decided(decide);
    close_nearby_sheet(transfer);
    set_status(i18n::t(destination ? "files-nearby-accepted" : "files-nearby-declined"));
    return {};
}

std::expected<void, std::string> FileExplorerWidget::nearby_retry(const NearbyId& transfer)
{
    const nearby::Transfer* known = m_nearby.transfer(transfer);
    // Only a Failed transfer can be retried; any other state, or an unknown id, gets
    // k_not_retryable.
    if (!known || known->state != TransferState::Failed)
        return std::unexpected(k_not_retryable);
    m_nearby.post(nearby::Retry{transfer});
    close_nearby_sheet(transfer);
    set_status(i18n::t("files-nearby-retrying"));
    return {};
}

std::expected<void, std::string> FileExplorerWidget::nearby_cancel(const NearbyId& transfer)
{
    const nearby::Transfer* known = m_nearby.transfer(transfer);
    if (!known || !cancellable(known->state))
        return std::unexpected(k_not_cancellable);
    m_nearby.post(nearby::Cancel{transfer});
    close_nearby_sheet(transfer);
    set_status(i18n::t("files-nearby-cancelled"));
    return {};
}

void FileExplorerWidget::show_nearby_offer(const nearby::Offer& offer)
{
    Sheet sheet;
    sheet.title = i18n::t_args("files-nearby-offer-title", {arg("device", offer.sender)});
    sheet.summary = i18n::t_args("files-nearby-offer-summary", {arg("name", offer.item)});
    sheet.details.push_back(i18n::t_args("files-nearby-offer-size", {arg("size", i18n::format_bytes(offer.size))}));
    sheet.details.push_back(i18n::t("files-nearby-consent-detail"));
    auto choices = m_nearby.destination_choices();
    // Without destinations the sheet gets no choices and no confirm, so declining is its only
    // answer.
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
        // Choices are ordered save-once, then remember, for each destination: with A and B they
        // are A-once 0, A-remember 1, B-once 2, B-remember 3.
        sheet.chosen = m_nearby.remembered() == choices.front().id ? 1 : 0;
        // The confirm names neither transfer nor destination; only each choice's pair carries
        // them.
        sheet.confirm = ConfirmAction{ConfirmKind::NearbyAccept, i18n::t("files-nearby-accept"), {}, std::nullopt, std::nullopt, false};
    }
    sheet.dismiss = ConfirmAction{ConfirmKind::NearbyDecline, i18n::t("files-nearby-decline"), {}, offer.transfer, std::nullopt, false};
    // These extra keys are what waiting_in and close_nearby_sheet read back.
    sheet.extra = Json{{"nearby_offer", transfer_identity(offer.transfer)}, {"nearby_id", nearby::id_hex(offer.transfer)}};
    open_sheet(std::move(sheet));
}

void FileExplorerWidget::show_nearby_failure(const nearby::Transfer& transfer)
{
    Sheet sheet;
    sheet.title = i18n::t("files-nearby-failed-title");
    sheet.summary = nearby::transfer_status_text(transfer);
    sheet.details.push_back(i18n::t_args("files-nearby-failed-device", {arg("device", transfer.device)}));
    sheet.details.push_back(i18n::t("files-nearby-retry-detail"));
    // Confirming retries and dismissing cancels; both name the transfer.
    sheet.confirm = ConfirmAction{ConfirmKind::NearbyRetry, i18n::t("files-nearby-retry"), {}, transfer.id, std::nullopt};
    sheet.dismiss = ConfirmAction{ConfirmKind::NearbyCancel, i18n::t("files-nearby-cancel-transfer"), {}, transfer.id, std::nullopt};
    // "nearby_transfer" rather than "nearby_offer" makes waiting_in read this sheet as a failure.
    sheet.extra = Json{{"nearby_transfer", transfer_identity(transfer.id)}, {"nearby_id", nearby::id_hex(transfer.id)}, {"result", k_send_failed}};
    open_sheet(std::move(sheet));
}

void FileExplorerWidget::add_nearby_resources(std::vector<Resource>& out) const
{
    // Offers and transfers are both published as "files.nearby-transfer" resources, with the same
    // identity scheme as the sheets.
    for (const auto& offer : m_nearby.offers()) {
        Resource resource("files.nearby-transfer", transfer_identity(offer.transfer), offer.item);
        std::string transfer = nearby::id_hex(offer.transfer);
        // Each destination gets one accept action whose "remember" parameter defaults to 0;
        // invoke_nearby reads that parameter through args.integer.
        for (const auto& d : m_nearby.destination_choices())
            resource.with_action(ActionSpec("accept-" + nearby::locator(LocatorKind::Destination, d.id),
                                            i18n::t_args("files-nearby-save-to-destination", {arg("destination", d.name)}), "files.nearby-decide",
                                            Json{{"transfer", transfer}, {"destination", nearby::id_hex(d.id)}}, k_entry_class)
                                     .with_param({"remember", i18n::t_args("files-nearby-save-and-remember", {arg("destination", d.name)}), Json(0)}));
        // A null destination is what invoke_nearby reads as a decline.
        resource.with_action(ActionSpec("decline", i18n::t("files-nearby-decline"), "files.nearby-decide",
                                        Json{{"transfer", transfer}, {"destination", nullptr}}, k_entry_class));
        resource.with_action(ActionSpec("show", i18n::t("files-nearby-show"), "files.nearby-show", Json{{"transfer", transfer}}, k_entry_class));
        out.push_back(std::move(resource));
    }
    for (const auto& t : m_nearby.transfers()) {
        Resource resource("files.nearby-transfer", transfer_identity(t.id), t.item);
        Json payload{{"transfer", nearby::id_hex(t.id)}};
        // Retry is offered only for Failed, cancel for cancellable states, and show only for
        // outgoing failures.
        if (t.state == TransferState::Failed)
            resource.with_action(ActionSpec("retry", i18n::t("files-nearby-retry"), "files.nearby-retry", payload, k_entry_class));
        if (cancellable(t.state))
            resource.with_action(ActionSpec("cancel", i18n::t("files-nearby-cancel-transfer"), "files.nearby-cancel", payload, k_entry_class));
        if (t.state == TransferState::Failed && t.direction == nearby::Direction::Outgoing)
            resource.with_action(ActionSpec("show", i18n::t("files-nearby-show"), "files.nearby-show", payload, k_entry_class));
        out.push_back(std::move(resource));
    }
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_nearby(const std::string& action, const Json& payload, const kavo_actions::ActionArgs& args)
{
    if (action == "files.nearby-send") {
        // The device id must parse and the device must still be listed.
        auto device = id_in(payload, "device");
        if (!device || !m_nearby.device(*device))
            return std::unexpected(k_device_gone);
        std::optional<size_t> index;
        // The entry is named by its identity string and resolved to an index that is currently
        // visible.
        if (payload.contains("entry") && payload["entry"].is_string())
            index = entry_index_by_identity(payload["entry"].get<std::string>());
        if (!index)
            return std::unexpected("file entry is no longer visible");
        nearby_send({*index}, *device);
        // The invoke is answered when the transfer has ended.
        if (m_invoke_jobs.invoking)
            m_nearby_invokes.push_back({park_invoke(), m_nearby.sequence(), std::nullopt});
        return Json(nullptr);
    }
    auto transfer = id_in(payload, "transfer");
    if (action == "files.nearby-show") {
        // Errors go back to the caller as they are, unlike the menu path, which shows one generic
        // message.
        auto shown = transfer ? show_waiting_sheet(*transfer) : std::unexpected<std::string>(k_transfer_gone);
        if (!shown)
            return std::unexpected(shown.error());
        return Json(nullptr);
    }
    if (action == "files.nearby-decide") {
        if (!transfer)
            return std::unexpected(k_transfer_gone);
        std::optional<NearbyId> destination;
        // An absent or null destination means decline; a present destination that fails to parse
        // is an error rather than a decline.
        if (payload.contains("destination") && !payload["destination"].is_null()) {
            destination = id_in(payload, "destination");
            if (!destination)
                return std::unexpected(k_destination_gone);
        }
        // Any nonzero "remember" argument counts as true; a missing one counts as 0.
        bool remember = args.integer("remember").value_or(0) != 0;
        if (auto decided = nearby_decide(*transfer, destination, remember); !decided)
            return std::unexpected(decided.error());
        return Json(nullptr);
    }
    if (action == "files.nearby-retry") {
        auto retried = transfer ? nearby_retry(*transfer) : std::unexpected<std::string>(k_not_retryable);
        if (!retried)
            return std::unexpected(retried.error());
        if (m_invoke_jobs.invoking)
            m_nearby_invokes.push_back({park_invoke(), 0, *transfer});
        return Json(nullptr);
    }
    // Any action not matched above is handled as a cancel, and it is answered immediately with no
    // parked invoke.
    auto cancelled = transfer ? nearby_cancel(*transfer) : std::unexpected<std::string>(k_not_cancellable);
    if (!cancelled)
        return std::unexpected(cancelled.error());
    return Json(nullptr);
}

}
