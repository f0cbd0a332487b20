#pragma once

#include <cstddef>
#include <string_view>

namespace kavo_services {

// The text without ASCII white space (space, tab, line feed, vertical tab, form feed, carriage
// return) at either end, as the readers of small configuration files want it. No other byte
// counts as white space, so bytes that are not UTF-8 stay as they are.
constexpr std::string_view trim_ascii_space(std::string_view text)
{
    constexpr std::string_view space = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}
