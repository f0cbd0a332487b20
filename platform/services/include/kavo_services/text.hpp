#pragma once

#include <cstddef>
#include <functional>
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

// A hash of text that lets hashed containers of std::string be searched with a std::string_view,
// without making a string for each search (with std::equal_to<> as the comparison).
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view> {}(text); }
};

}
