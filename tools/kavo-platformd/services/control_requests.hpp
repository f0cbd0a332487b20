#pragma once

#include "store/record_store.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kavo_platformd {

// One request line of the control socket and its reply object:
// {"id"?, "op", ...} → {"id"?, "ok": true, "result": …} or {"id"?, "ok": false, "error": "text"}.
// The operations are listed in README.md.
nlohmann::ordered_json handle_control_request(RecordStore& store, std::string_view line, const std::string& mount);

}
