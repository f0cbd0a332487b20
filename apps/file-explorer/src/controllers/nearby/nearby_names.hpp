#pragma once

#include "nearby_send/nearby_ids.hpp"
#include "nearby_send/nearby_reply.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// What the nearby controller's sources share: the names it publishes transfers and parks
// invokes under, and the refusals its sheets and its published actions both give. The refusals
// stay in English: the window shows them through the catalog's plain texts.
namespace files::app::nearby_names {

// Invokes wait for a nearby transfer under the send command's sequence number until the
// platform names the transfer, then under the transfer.
inline constexpr std::string_view k_transfer_invoke = "nearby-transfer:";

inline std::string send_invoke(uint64_t seq) { return "nearby-send:" + std::to_string(seq); }

inline std::string transfer_invoke(const nearby::NearbyId& transfer) { return std::string(k_transfer_invoke) + nearby::id_hex(transfer); }

// The identity of an offer's or a transfer's published resource.
inline std::string transfer_identity(const nearby::NearbyId& id)
{
    return "nearby-transfer:" + nearby::locator(nearby::LocatorKind::Transfer, id);
}

inline bool cancellable(nearby::TransferState state)
{
    using nearby::TransferState;
    return state == TransferState::Queued || state == TransferState::Sending || state == TransferState::Failed;
}

inline constexpr const char* k_transfer_gone = "nearby transfer is no longer available";
inline constexpr const char* k_destination_gone = "nearby destination is no longer available";
inline constexpr const char* k_not_retryable = "nearby transfer is not retryable";
inline constexpr const char* k_not_cancellable = "nearby transfer is not cancellable";

}
