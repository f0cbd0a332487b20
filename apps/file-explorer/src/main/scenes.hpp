#pragma once

#include "window/explorer_window.hpp"

#include "kavo_ui/launch.hpp"
#include "kavo_ui/shot_frame.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::launch {

std::vector<std::string> scene_names();

// "WxH" or "WXH", blanks around each side allowed, each side an unsigned 32-bit number.
std::optional<kavo_ui::Size> parse_shot_size(std::string_view text);
// The size a scene renders at: the toolkit's requested size, else 1200 × 720, overridden by a
// valid --size value.
kavo_ui::Size scene_size(const kavo_ui::LaunchArgs& args);

// A scene as drawn: the window in the state the scene shows, and the frame it was drawn into.
struct SceneShot {
    std::unique_ptr<app::ExplorerWindow> widget;
    kavo_ui::ShotFrame frame;
};
std::expected<SceneShot, kavo_ui::LaunchError> shoot_scene(const kavo_ui::LaunchArgs& args);

// Draws the scene and writes its picture.
std::expected<void, kavo_ui::LaunchError> render_scene(const kavo_ui::LaunchArgs& args);

}
