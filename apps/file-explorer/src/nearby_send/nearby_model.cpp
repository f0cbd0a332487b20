/*
 * Keeps the window's copy of the platform's nearby state and of the commands still waiting for
 * answers. post numbers each command and puts it in two lists: the outbox until an answer arrives,
 * and the posted list until take_posted collects it. poll adds timed refreshes. apply_reply
 * matches an answer by its sequence number, reports errors and messages, and otherwise updates
 * devices, offers and transfers, returning an Applied for the window. New offers and new outgoing
 * failures queue in m_unshown, and m_decided keeps decided offers from coming back.
 */
#include "nearby_send/nearby_model.hpp"

#include "i18n/catalog.hpp"

#include <algorithm>
#include <limits>

namespace files::nearby {

namespace {

// The plain-English status for an answer of the wrong type.
constexpr std::string_view k_unexpected = "Nearby Send returned an unexpected response";

template<typename T>
bool holds(const Reply& reply)
{
    return std::holds_alternative<T>(reply);
}

// Which answer each command expects.
bool fits(const Command& command, const Reply& reply)
{
    // Send, Retry and Cancel fall to the default and expect a TransferReply.
    switch (kind_of(command)) {
    case CommandKind::Refresh: return holds<StateReply>(reply);
    case CommandKind::Decide: return holds<DecidedReply>(reply);
    default: return holds<TransferReply>(reply);
    }
}

}

// Zero is skipped on wrap: the largest value is followed by 1.
uint64_t next_sequence(uint64_t seq) { return seq == std::numeric_limits<uint64_t>::max() ? 1 : seq + 1; }

std::string transfer_status(const Transfer& t)
{
    switch (t.state) {
    case TransferState::Queued: return "Queued " + t.item + " for " + t.device;
    case TransferState::Sending: return "Sending " + t.item + " · " + std::to_string(t.percent) + "%";
    case TransferState::Failed: return "Nearby Send failed: " + t.item + " · retry available";
    case TransferState::Cancelled: return "Nearby Send cancelled: " + t.item;
    case TransferState::Completed: return "Nearby Send completed: " + t.item;
    }
    // Reached only by a state outside the enumerators.
    return {};
}

std::string transfer_status_text(const Transfer& t)
{
    using i18n::arg;
    switch (t.state) {
    case TransferState::Queued: return i18n::t_args("files-nearby-status-queued", {arg("name", t.item), arg("device", t.device)});
    case TransferState::Sending:
        return i18n::t_args("files-nearby-status-sending", {arg("name", t.item), i18n::count_arg("percent", t.percent)});
    case TransferState::Failed: return i18n::t_args("files-nearby-status-failed", {arg("name", t.item)});
    case TransferState::Cancelled: return i18n::t_args("files-nearby-status-cancelled", {arg("name", t.item)});
    case TransferState::Completed: return i18n::t_args("files-nearby-status-completed", {arg("name", t.item)});
    }
    return {};
}

uint64_t NearbyModel::post(Command command)
{
    // The number advances before use, so the first command goes out as 1.
    m_sequence = next_sequence(m_sequence);
    // The outbox copy stays until the command is answered, and the moved copy stays until
    // take_posted.
    m_outbox.push_back({m_sequence, command});
    m_posted.push_back({m_sequence, std::move(command)});
    return m_sequence;
}

bool NearbyModel::poll(Clock::time_point now)
{
    if (now < m_next_refresh)
        return false;
    // When a refresh is still waiting, m_next_refresh is left as it is, so the first poll after
    // that answer posts at once.
    if (refresh_waiting())
        return false;
    // The interval counts from when the refresh is posted, not from when it is answered.
    m_next_refresh = now + k_refresh_interval;
    post(RefreshDevices{});
    return true;
}

bool NearbyModel::refresh_waiting() const
{
    return std::any_of(m_outbox.begin(), m_outbox.end(), [](const Posted& p) { return kind_of(p.command) == CommandKind::Refresh; });
}

bool NearbyModel::awaits(uint64_t seq) const
{
    return std::any_of(m_outbox.begin(), m_outbox.end(), [&](const Posted& p) { return p.seq == seq; });
}

const Device* NearbyModel::device(const NearbyId& id) const
{
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const Device& d) { return d.id == id; });
    return it == m_devices.end() ? nullptr : &*it;
}

const Destination* NearbyModel::destination(const NearbyId& id) const
{
    auto it = std::find_if(m_destinations.begin(), m_destinations.end(), [&](const Destination& d) { return d.id == id; });
    return it == m_destinations.end() ? nullptr : &*it;
}

const Offer* NearbyModel::offer(const NearbyId& transfer) const
{
    auto it = std::find_if(m_offers.begin(), m_offers.end(), [&](const Offer& o) { return o.transfer == transfer; });
    return it == m_offers.end() ? nullptr : &*it;
}

const Transfer* NearbyModel::transfer(const NearbyId& id) const
{
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& t) { return t.id == id; });
    return it == m_transfers.end() ? nullptr : &*it;
}

std::vector<Destination> NearbyModel::destination_choices() const
{
    std::vector<Destination> out = m_destinations;
    if (m_remembered)
        std::stable_partition(out.begin(), out.end(), [&](const Destination& d) { return d.id == *m_remembered; });
    return out;
}

std::vector<Waiting> NearbyModel::waiting() const
{
    std::vector<Waiting> out;
    for (const auto& o : m_offers)
        out.push_back({Waiting::Kind::Offer, o.transfer});
    for (const auto& t : m_transfers)
        if (t.state == TransferState::Failed && t.direction == Direction::Outgoing)
            out.push_back({Waiting::Kind::Failed, t.id});
    return out;
}

bool NearbyModel::still_waiting(const Waiting& item) const
{
    if (item.kind == Waiting::Kind::Offer)
        return offer(item.transfer) != nullptr;
    const Transfer* t = transfer(item.transfer);
    return t && t->state == TransferState::Failed && t->direction == Direction::Outgoing;
}

std::optional<Waiting> NearbyModel::next_unshown() const
{
    // Items that no longer wait are skipped here but stay queued, since this method is const.
    for (const auto& item : m_unshown)
        if (still_waiting(item))
            return item;
    return std::nullopt;
}

void NearbyModel::mark_shown(const NearbyId& transfer)
{
    // Every queued item with that transfer id is removed, whatever its kind.
    std::erase_if(m_unshown, [&](const Waiting& w) { return w.transfer == transfer; });
}

void NearbyModel::decided(const Decide& decide)
{
    // Any later state that still lists this transfer's offer has it skipped.
    m_decided.insert(decide.transfer);
    std::erase_if(m_offers, [&](const Offer& o) { return o.transfer == decide.transfer; });
    // A decline, or an accept without remember, leaves the remembered destination as it was.
    if (decide.destination && decide.remember)
        m_remembered = decide.destination;
}

void NearbyModel::upsert(const Transfer& t, Applied& applied)
{
    auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& known) { return known.id == t.id; });
    // Both tests read the old value before it is overwritten. For example, Failed, then Sending,
    // then Failed again counts as a new failure twice. An unchanged transfer produces no status at
    // all.
    bool changed = it == m_transfers.end() || *it != t;
    bool was_failed = it != m_transfers.end() && it->state == TransferState::Failed;
    if (it == m_transfers.end())
        m_transfers.push_back(t);
    else
        *it = t;
    if (!changed)
        return;
    // Later changed transfers in the same reply overwrite this, so the last one's status stands.
    applied.status = transfer_status(t);
    applied.shown_status = transfer_status_text(t);
    applied.failed = t.state == TransferState::Failed;
    if (t.state == TransferState::Failed && !was_failed && t.direction == Direction::Outgoing)
        applied.newly_failed.push_back(t);
}

void NearbyModel::queue_unshown(const Applied& applied)
{
    for (const auto& o : applied.new_offers)
        m_unshown.push_back({Waiting::Kind::Offer, o.transfer});
    for (const auto& t : applied.newly_failed)
        m_unshown.push_back({Waiting::Kind::Failed, t.id});
    // New arrivals are appended first, and then the whole queue drops items that no longer wait,
    // such as offers the state no longer lists.
    std::erase_if(m_unshown, [&](const Waiting& w) { return !still_waiting(w); });
}

Applied NearbyModel::apply_reply(uint64_t seq, const Reply& reply)
{
    Applied applied;
    auto waiting = std::find_if(m_outbox.begin(), m_outbox.end(), [&](const Posted& p) { return p.seq == seq; });
    // An unknown number, either already answered or never posted, returns an empty Applied and
    // changes nothing.
    if (waiting == m_outbox.end())
        return applied;
    Command command = std::move(waiting->command);
    // The command leaves the outbox before the reply is judged, so even an error frees its number
    // and lets refresh_waiting turn false.
    m_outbox.erase(waiting);

    // Errors and messages are checked before fits because any command may receive them.
    if (const auto* error = std::get_if<ErrorReply>(&reply)) {
        applied.status = "Nearby Send unavailable: " + error->text;
        applied.shown_status = i18n::t_args("files-nearby-unavailable", {i18n::arg("error", error->text)});
        applied.failed = true;
        return applied;
    }
    if (const auto* message = std::get_if<MessageReply>(&reply)) {
        applied.status = "Nearby Send: " + message->text;
        applied.shown_status = i18n::t_args("files-nearby-message", {i18n::arg("status", message->text)});
        return applied;
    }
    if (!fits(command, reply)) {
        applied.status = std::string(k_unexpected);
        applied.shown_status = i18n::t("files-nearby-unexpected");
        applied.failed = true;
        return applied;
    }
    if (const auto* state = std::get_if<StateReply>(&reply)) {
        m_loading = state->loading;
        m_devices = state->devices;
        m_destinations = state->destinations;
        std::vector<Offer> offers;
        // The state's offer list replaces the old one, minus decided transfers. Offers not known
        // before are reported as new, and offers the state omits disappear.
        for (const Offer& o : state->offers) {
            if (m_decided.contains(o.transfer))
                continue;
            if (!offer(o.transfer))
                applied.new_offers.push_back(o);
            offers.push_back(o);
        }
        m_offers = std::move(offers);
        // Transfers are only added or updated. A transfer missing from the state is kept.
        for (const Transfer& t : state->transfers)
            upsert(t, applied);
        queue_unshown(applied);
        return applied;
    }
    if (const auto* decided = std::get_if<DecidedReply>(&reply)) {
        if (decided->transfer) {
            // The transfer is recorded but yields no status and no sheet.
            Applied ignored;
            upsert(*decided->transfer, ignored);
        }
        return applied;
    }
    // fits has already required a TransferReply for every command kind that reaches this line.
    const Transfer& t = std::get<TransferReply>(reply).transfer;
    upsert(t, applied);
    // A send the platform took says so; one that failed at once says that instead, and waits for
    // a retry like any other failure (a later state no longer reports it as new).
    if (kind_of(command) == CommandKind::Send && t.state != TransferState::Failed) {
        applied.status = "Nearby Send queued securely";
        applied.shown_status = i18n::t("files-nearby-queued-securely");
        applied.failed = false;
    }
    queue_unshown(applied);
    return applied;
}

}
