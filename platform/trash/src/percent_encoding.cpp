#include "percent_encoding.hpp"

#include "kavo_services/hex.hpp"

namespace kavo_trash {

std::string percent_encode(std::string_view bytes) { return kavo_services::percent_encode(bytes, true); }

std::optional<std::string> percent_decode(std::string_view text) { return kavo_services::percent_decode(text); }

}
