#pragma once

#include "nearby_send/nearby_command.hpp"
#include "nearby_send/nearby_reply.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace files::nearby {

using Clock = std::chrono::steady_clock;

inline constexpr Clock::duration k_refresh_interval = std::chrono::seconds(2);

// A command with the sequence number it went out under.
struct Posted {
    uint64_t seq = 0;
    Command command;
};

// The number after `seq`: one more, and after the largest value 1 again, never 0.
uint64_t next_sequence(uint64_t seq);

// What applying a reply asks of the window.
struct Applied {
    // The status in plain English, as action invokers read it, and as the window shows it.
    std::optional<std::string> status;
    std::optional<std::string> shown_status;
    bool failed = false;
    // Offers that arrived with this reply: each wants the consent sheet.
    std::vector<Offer> new_offers;
    // Outgoing transfers that failed with this reply: each wants the failed-transfer sheet.
    std::vector<Transfer> newly_failed;
};

// The status line of a transfer in its state, in plain English: what an action invoker reads.
std::string transfer_status(const Transfer& transfer);
// The same through the catalog, for the window.
std::string transfer_status_text(const Transfer& transfer);

// Something that waits for the user: an offer to accept or decline, or an outgoing transfer that
// failed and may be retried or cancelled.
struct Waiting {
    enum class Kind { Offer, Failed };
    Kind kind = Kind::Offer;
    NearbyId transfer{};
    bool operator==(const Waiting&) const = default;
};

// The platform's nearby state as the window knows it, and the commands still waiting for their
// answers. Lives on the UI thread.
class NearbyModel {
public:
    // Queues a command under the next sequence number and keeps it in the outbox until answered.
    uint64_t post(Command command);
    // Posts a refresh when its time has come and no refresh is still waiting for its answer.
    bool poll(Clock::time_point now);
    // The commands posted since the last call, for the action channel.
    std::vector<Posted> take_posted() { return std::exchange(m_posted, {}); }
    const std::vector<Posted>& outbox() const { return m_outbox; }
    bool awaits(uint64_t seq) const;
    uint64_t sequence() const { return m_sequence; }
    Clock::time_point next_refresh() const { return m_next_refresh; }
    bool refresh_waiting() const;

    // Applies the answer to command `seq`; an answer to nothing waiting changes nothing.
    Applied apply_reply(uint64_t seq, const Reply& reply);

    bool loading() const { return m_loading; }
    const std::vector<Device>& devices() const { return m_devices; }
    const std::vector<Destination>& destinations() const { return m_destinations; }
    const std::vector<Offer>& offers() const { return m_offers; }
    const std::vector<Transfer>& transfers() const { return m_transfers; }
    const std::optional<NearbyId>& remembered() const { return m_remembered; }

    const Device* device(const NearbyId& id) const;
    const Destination* destination(const NearbyId& id) const;
    const Offer* offer(const NearbyId& transfer) const;
    const Transfer* transfer(const NearbyId& id) const;
    // The destinations in the order a consent sheet offers them: the remembered one first.
    std::vector<Destination> destination_choices() const;

    // Everything that waits for the user, offers first, each list in the order the platform gave.
    // Nothing is dropped from here but by a decision, a retry or cancel, or the platform's word.
    std::vector<Waiting> waiting() const;
    // The first waiting item whose sheet has not come up yet, in order of arrival; mark_shown
    // takes an item off that queue (it still waits, reachable through waiting()).
    std::optional<Waiting> next_unshown() const;
    void mark_shown(const NearbyId& transfer);
    // Whether the item still waits for the user.
    bool still_waiting(const Waiting& item) const;

    // Local effects of a decision, taken when it is posted: the offer stops waiting (and does not
    // come back with a state that was read before the platform saw the decision), and an accepted
    // destination may be remembered for the session.
    void decided(const Decide& decide);

private:
    void upsert(const Transfer& transfer, Applied& applied);
    void queue_unshown(const Applied& applied);

    uint64_t m_sequence = 0;
    Clock::time_point m_next_refresh{};
    std::vector<Posted> m_outbox;
    std::vector<Posted> m_posted;
    bool m_loading = true;
    std::vector<Device> m_devices;
    std::vector<Destination> m_destinations;
    std::vector<Offer> m_offers;
    std::vector<Transfer> m_transfers;
    std::optional<NearbyId> m_remembered;
    std::set<NearbyId> m_decided;
    // Offers and failures in order of arrival whose sheet has not been shown.
    std::vector<Waiting> m_unshown;
};

}
