#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kavo_ui {

// The action channel: a root widget that posts requests for platform services derives from this
// as well. Each request is {"app", "seq", "command"}; the platform answers one with a reply that
// names its sequence number. Every call comes on the UI thread.
class ActionChannelParticipant {
public:
    virtual ~ActionChannelParticipant() = default;

    // The requests posted since the last call, in the order they were posted.
    virtual std::vector<nlohmann::ordered_json> take_action_requests() = 0;
    // The requests still waiting for their reply, in the order they were posted.
    virtual std::vector<nlohmann::ordered_json> waiting_action_requests() const = 0;
    // Takes the platform's reply to request `seq`, to apply it in the next sync; or says why it
    // is refused (no such request waits, the reply is malformed).
    virtual std::expected<void, std::string> action_reply(uint64_t seq, const nlohmann::ordered_json& reply) = 0;
};

}
