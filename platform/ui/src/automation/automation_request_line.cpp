#include "automation/automation_request_line.hpp"

#include "automation/automation_quote.hpp"
#include "automation/json_depth.hpp"

#include <fmt/format.h>

namespace kavo_ui::automation {

namespace {

// Deeper requests are refused before parsing; nothing the endpoint accepts comes close to this.
constexpr size_t k_max_nesting = 100;
constexpr size_t k_max_parse_error_bytes = 200;

bool is_blank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The parser's message without its "[json.exception.parse_error.101] " prefix.
std::string parse_error_text(const nlohmann::ordered_json::exception& e)
{
    std::string_view what = e.what();
    if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos)
        what.remove_prefix(end + 2);
    return shortened(what, k_max_parse_error_bytes);
}

}

std::expected<std::optional<nlohmann::ordered_json>, std::string> decode_request_line(std::string_view line)
{
    if (is_blank(line))
        return std::nullopt;
    if (json_nested_deeper_than(line, k_max_nesting))
        return std::unexpected(fmt::format("request nested deeper than {} levels", k_max_nesting));
    nlohmann::ordered_json request;
    // Not only parse_error: a number beyond any double ("1e400") is an out_of_range, and a
    // request line must never throw past the connection that read it.
    try {
        request = nlohmann::ordered_json::parse(line);
    } catch (const nlohmann::ordered_json::exception& e) {
        return std::unexpected(fmt::format("invalid JSON: {}", parse_error_text(e)));
    }
    if (!request.is_object())
        return std::unexpected("a request must be a JSON object");
    return request;
}

}
