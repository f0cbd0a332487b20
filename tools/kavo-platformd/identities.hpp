#pragma once

#include <span>
#include <string_view>

namespace kavo_platformd {

// `identities --people N --devices M`: prints a trusted identity directory (schema 2) of N people
// with M devices each, every device certificate signed by its person's fresh root key, for tests
// and demos that need one. Exit status 0, or 2 for a usage error.
int print_identities(std::span<const std::string_view> args);

}
