#pragma once

#include "window/explorer_window.hpp"
#include "kavo_ui/launch.hpp"
#include "main/folder_argument.hpp"

#include <expected>
#include <memory>

namespace files::launch {

// The configuration folder and the start folder every window starts from.
std::optional<std::filesystem::path> config_dir();
std::filesystem::path start_folder();

std::expected<std::unique_ptr<app::ExplorerWindow>, kavo_ui::LaunchError> build_root(const kavo_ui::LaunchArgs& args);

}
