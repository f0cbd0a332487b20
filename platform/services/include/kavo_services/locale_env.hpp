#pragma once

#include <string>

namespace kavo_services {

// The locale the user asked for, as the environment names it: KAVO_UI_LOCALE, else LC_ALL,
// LC_MESSAGES, LANG (the first one set and not empty); empty when none is.
std::string requested_locale();

}
