#include "views/file_view/type_ahead.hpp"

#include "model/sorting.hpp"

namespace files::views {

namespace {

bool starts_with(const model::DirectoryEntry& e, std::string_view prefix)
{
    // Most names are ASCII and a prefix is short: compare the leading part before lower-casing.
    std::string_view name = e.name;
    return model::lower_case(name.substr(0, std::min(name.size(), prefix.size() * 4))).starts_with(prefix);
}

// One code point repeated: the user steps through the entries starting with it.
bool one_repeated_character(std::string_view s)
{
    if (s.empty())
        return false;
    size_t len = 1;
    while (len < s.size() && (uint8_t(s[len]) & 0xC0) == 0x80)
        ++len;
    if (s.size() % len != 0)
        return false;
    for (size_t i = len; i < s.size(); i += len)
        if (s.compare(i, len, s.substr(0, len)) != 0)
            return false;
    return s.size() > len;
}

}

std::optional<size_t> TypeAhead::type(std::string_view text, kavo_ui::Clock::time_point now, const model::EntryList& entries,
                                      std::optional<size_t> focused)
{
    if (now - m_last > k_pause)
        m_typed.clear();
    m_last = now;
    bool fresh = m_typed.empty();
    m_typed += model::lower_case(text);
    if (entries.empty())
        return std::nullopt;
    std::string_view sought = m_typed;
    bool stepping = one_repeated_character(sought);
    if (stepping) {
        size_t len = 1;
        while (len < sought.size() && (uint8_t(sought[len]) & 0xC0) == 0x80)
            ++len;
        sought = sought.substr(0, len);
    }
    // Adding to the sought text keeps the focused entry while it still matches; a new search or
    // a repeated letter moves on from it.
    size_t first = focused.value_or(0);
    if (focused && (fresh || stepping))
        ++first;
    for (size_t k = 0; k < entries.size(); ++k) {
        size_t i = (first + k) % entries.size();
        if (starts_with(entries[i], sought))
            return i;
    }
    return std::nullopt;
}

}
