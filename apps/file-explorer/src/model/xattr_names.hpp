#pragma once

#include <string_view>

namespace files::collab {

// The extended attributes of the collaborative layer: projections Files reads, and the control
// attributes it writes to ask the platform to act.
inline constexpr std::string_view k_metadata_attr = "user.kavo.metadata";
inline constexpr std::string_view k_history_attr = "user.kavo.history";
inline constexpr std::string_view k_share_attr = "user.kavo.share";
inline constexpr std::string_view k_availability_attr = "user.kavo.availability";
inline constexpr std::string_view k_merge_preflight_prefix = "user.kavo.merge-preflight.";
inline constexpr std::string_view k_sync_attr = "user.kavo.sync";
inline constexpr std::string_view k_record_id_attr = "user.kavo.record-id";
inline constexpr std::string_view k_content_hash_attr = "user.kavo.content-hash";
inline constexpr std::string_view k_thumb_attr = "user.kavo.thumb";
inline constexpr std::string_view k_share_control_attr = "user.kavo.share-control";
inline constexpr std::string_view k_pin_attr = "user.kavo.pin";
inline constexpr std::string_view k_availability_control_attr = "user.kavo.availability-control";

}
