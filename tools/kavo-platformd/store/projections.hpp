#pragma once

#include "store/record.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo_platformd {

// The read-only extended attributes a record is published as. Every value is computed from
// the record when it is read and stays within the bound readers hold it to.

inline constexpr std::string_view k_record_id_attr = "user.kavo.record-id";
inline constexpr std::string_view k_content_hash_attr = "user.kavo.content-hash";
inline constexpr std::string_view k_sync_attr = "user.kavo.sync";
inline constexpr std::string_view k_availability_attr = "user.kavo.availability";
inline constexpr std::string_view k_metadata_attr = "user.kavo.metadata";
inline constexpr std::string_view k_share_attr = "user.kavo.share";
inline constexpr std::string_view k_history_attr = "user.kavo.history";
inline constexpr std::string_view k_thumb_attr = "user.kavo.thumb";
// On the root only: where the share service listens.
inline constexpr std::string_view k_share_control_attr = "user.kavo.share-control";

inline constexpr size_t k_availability_bound = 2048;
inline constexpr size_t k_metadata_bound = 2048;
inline constexpr size_t k_share_bound = 16384;
inline constexpr size_t k_history_bound = 16384;
inline constexpr size_t k_max_history_versions = 12;
inline constexpr size_t k_max_history_heads = 8;
inline constexpr size_t k_max_history_conflicts = 8;
inline constexpr size_t k_max_share_grants = 32;
// A longer transfer error is cut here and published with error_truncated.
inline constexpr size_t k_max_error_bytes = 512;

// What a projection needs beyond the record itself.
struct ProjectionContext {
    Policy policy = Policy::Automatic;
    // The policy comes from a folder above.
    bool policy_inherited = false;
    // The file's size in the backing folder.
    uint64_t size = 0;
    uint64_t now_ms = 0;
};

// The names the record publishes now, in a fixed order.
std::vector<std::string_view> published_names(const Record& record);

// The value of one projection, or nullopt when the record does not publish it.
std::optional<std::string> projection_value(std::string_view name, const Record& record, const ProjectionContext& context);

}
