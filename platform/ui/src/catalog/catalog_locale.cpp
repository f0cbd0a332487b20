/*
 * Turns a POSIX locale value into a hyphenated tag and supplies that tag for the locale the
 * environment requests.
 */
#include "kavo_ui/catalog.hpp"

#include "kavo_services/locale_env.hpp"

#include <cstdlib>

namespace kavo_ui {

// Cuts off the codeset and modifier and maps '_' to '-'; "pt_BR.UTF-8@euro" gives "pt-BR". C,
// POSIX, an empty value and any other character give an empty tag.
std::string locale_tag_from_posix(std::string_view value)
{
    // language[_territory][.codeset][@modifier] → language-TERRITORY
    std::string_view v = value.substr(0, value.find_first_of(".@"));
    if (v.empty() || v == "C" || v == "POSIX")
        return {};
    std::string tag(v);
    for (char& c : tag)
        if (c == '_')
            c = '-';
    for (char c : tag)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return {};
    return tag;
}

std::string current_locale()
{
    std::string requested = kavo_services::requested_locale();
    return requested.empty() ? std::string() : locale_tag_from_posix(requested);
}

}
