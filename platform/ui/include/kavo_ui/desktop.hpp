#pragma once

#include "kavo_services/file_uris.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace kavo_ui {

// Puts text on the system clipboard; false without a running window system connection.
bool clipboard_copy(std::string_view text);
// The text on the system clipboard; nullopt when it holds none or there is no window system
// connection.
std::optional<std::string> clipboard_paste_text();

// Puts files on the system clipboard the way file managers hand them to each other
// (x-special/gnome-copied-files with copy or cut, text/uri-list, and the paths as text); no
// paths clear it. False without a running window system connection.
bool clipboard_set_files(bool cut, const std::vector<std::filesystem::path>& paths);
// The files another application put on the system clipboard; nothing when it holds none, when
// this process put them there, or without a window system connection.
std::optional<kavo_services::HandedFiles> clipboard_foreign_files();
// Whether another application put files on the system clipboard, from the offered formats
// alone: cheap enough for every menu and published action list.
bool clipboard_offers_foreign_files();

// The longest gap between two presses that still makes a double click.
std::chrono::milliseconds multi_click_interval();

}
