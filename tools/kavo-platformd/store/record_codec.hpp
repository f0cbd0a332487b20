#pragma once

#include "store/record.hpp"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kavo_platformd {

// The store document and the seed share one format (see README.md): the store is a seed that
// names every field. These functions read and write it; they know nothing of the backing folder.

nlohmann::ordered_json state_to_json(const State& state);
nlohmann::ordered_json record_to_json(const std::string& path, const Record& record);

// A seed path made canonical: relative, without empty, "." or ".." components, without a
// trailing slash; "" or "." is the workspace root.
std::expected<std::string, std::string> canonical_record_path(std::string_view path);

// Each applies the members present in `json` and keeps the other fields as they are; a member
// that is malformed or out of bounds fails the whole call with a text naming it. Fields a seed
// leaves out of a version (id, time, actor, metadata hash) are filled in.
std::expected<void, std::string> apply_record_fields(Record& record, const nlohmann::json& json, const Actor& self);
std::expected<void, std::string> apply_settings(Settings& settings, const nlohmann::json& json);
std::expected<void, std::string> apply_workspace(Workspace& workspace, const nlohmann::json& json);

// A version made now by `actor`, following the record's current version.
Version next_version(const Record& record, std::string provenance, const Actor& actor, std::string metadata_source);

}
