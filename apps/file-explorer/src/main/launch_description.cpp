#include "main/launch_description.hpp"

#include "window/explorer_window.hpp"
#include "command/app_id.hpp"
#include "controllers/versions/version_source.hpp"
#include "main/app_state.hpp"
#include "main/build_root.hpp"
#include "main/command_line_help.hpp"
#include "main/folder_argument.hpp"
#include "main/scenes.hpp"
#include "settings/view_file.hpp"

#include "kavo_services/file_uris.hpp"

#include <system_error>

namespace files::launch {

namespace {

std::optional<kavo_ui::ShowRequest> forwarded_request(const kavo_ui::LaunchArgs& args)
{
    // A shared link comes on this process's standard input: only this process can read it.
    if (args.has_switch("--open-share-stdin"))
        return std::nullopt;
    // Started again without a folder: the running window comes forward where it is.
    if (args.positional().empty())
        return kavo_ui::ShowRequest{kavo_ui::ShowKind::Folders, {}};
    auto path = folder_argument(args.positional().front());
    std::error_code ec;
    auto status = path ? std::filesystem::status(*path, ec) : std::filesystem::file_status{};
    // What cannot be shown is left to a window of this start, which says why.
    if (!path || ec || !std::filesystem::exists(status))
        return std::nullopt;
    auto kind = std::filesystem::is_directory(status) ? kavo_ui::ShowKind::Folders : kavo_ui::ShowKind::Items;
    return kavo_ui::ShowRequest{kind, {kavo_services::file_uri(*path)}};
}

}

kavo_ui::LaunchSpec launch_description()
{
    kavo_ui::LaunchSpec spec;
    spec.app_id = std::string(app::k_app_id);
    spec.value_options = {"--size", "--path"};
    spec.switch_options = {"--open-share-stdin"};
    spec.scenes = scene_names();
    spec.history = &app::history_registration();
    spec.build_root = [](const kavo_ui::LaunchArgs& args) -> std::expected<std::unique_ptr<kavo_ui::RootWidget>, kavo_ui::LaunchError> {
        auto root = build_root(args);
        if (!root)
            return std::unexpected(root.error());
        return std::unique_ptr<kavo_ui::RootWidget>(std::move(*root));
    };
    spec.render_scene = render_scene;
    // The size the window had when it closed last.
    spec.default_size = [] {
        auto window = settings::read_view_choice(config_dir()).window;
        return window ? kavo_ui::Size{float(window->first), float(window->second)} : kavo_ui::Size{1280, 800};
    };
    spec.open_app_state = open_app_state;
    spec.help_text = [scenes = spec.scenes] { return help_text(scenes); };
    spec.version_text = version_text();
    spec.can_close = [] { return true; };
    spec.show_paths = [](kavo_ui::Widget& root, const std::vector<std::filesystem::path>& paths, kavo_ui::ShowKind kind) {
        return static_cast<app::ExplorerWindow&>(root).navigator().show_paths(paths, kind);
    };
    spec.forwarded_request = forwarded_request;
    spec.max_windows = 1;
    spec.transparent_background = false;
    spec.client_side_decorations = false;
    spec.automation_endpoint = true;
    spec.accessibility_bridge = true;
    return spec;
}

}
