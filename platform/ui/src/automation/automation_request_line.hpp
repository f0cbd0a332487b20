#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kavo_ui::automation {

// One line a client sent, without its newline: the request object, nothing for a blank line
// (which is skipped rather than answered), or the text of the error reply. The line is refused
// before it is parsed when it nests deeper than any request does.
std::expected<std::optional<nlohmann::ordered_json>, std::string> decode_request_line(std::string_view line);

}
