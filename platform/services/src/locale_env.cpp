#include "kavo_services/locale_env.hpp"

#include <cstdlib>

namespace kavo_services {

std::string requested_locale()
{
    for (const char* variable : {"KAVO_UI_LOCALE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

}
