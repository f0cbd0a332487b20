#pragma once

#include <string_view>

namespace files::app {

// The application's id: the address of its published actions and of its history registration.
inline constexpr std::string_view k_app_id = "so.kavo.file-explorer";

}
