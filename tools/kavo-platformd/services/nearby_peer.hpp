#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace kavo_platformd {

// The nearby peer: the platform's side of Nearby Send. It connects to an application's
// automation endpoint, subscribes to the requests the application posts on its action channel
// and answers each one:
//   - refresh: the online devices (the devices of the identity directory's people; scriptable as
//     none, loading or several), the destinations, the offers waiting for consent and every
//     transfer; each refresh moves the outgoing transfers on (queued, sending 50 %, completed);
//   - send: a new queued transfer; once completed, the item (file or folder) is copied
//     byte for byte into the inbox folder of the receiving device, under a free numbered name;
//   - decide: an accepted offer's content is copied into the chosen destination under a free
//     numbered name, never over anything; a declined offer saves nothing;
//   - retry and cancel: a failed transfer starts again or ends.
// Scripted through the control op "nearby" (README.md).
std::expected<nlohmann::ordered_json, std::string> script_nearby_peer(const nlohmann::json& request);

// Disconnects the peer and waits for its thread; the serve loop calls it before it returns.
void stop_nearby_peer();

}
