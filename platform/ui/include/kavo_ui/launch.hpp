#pragma once

#include "kavo_ui/geometry.hpp"
#include "kavo_ui/persist.hpp"
#include "kavo_ui/show_request.hpp"
#include "kavo_ui/window_client.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavo_ui {

// Why a launch ended without running: a failure of the run itself, or one of the ways a command
// line can be wrong (the caller shows the usage and exits with status 2 for those).
enum class LaunchErrorKind {
    Failed,
    UnknownOption,
    MissingValue,
    UnexpectedValue,
    InvalidValue,
};

struct LaunchError {
    std::string message;
    LaunchErrorKind kind = LaunchErrorKind::Failed;
    // The option a command line error is about, as given ("--shot", "-x").
    std::string option = {};

    bool is_usage_error() const { return kind != LaunchErrorKind::Failed; }
};

struct HistorySubjectKind {
    std::string id;
    std::string label;
};

// What an application offers to the desktop's history mode.
struct HistoryRegistration {
    std::string app_id;
    std::vector<HistorySubjectKind> subjects;
};

// The command line as the toolkit understood it.
class LaunchArgs {
public:
    // Every argument after the program name, unchanged and in order.
    const std::vector<std::string>& raw() const { return m_raw; }
    const std::vector<std::string>& positional() const { return m_positional; }
    // The value of a value option (the last one given), or nothing.
    std::optional<std::string> value(std::string_view option) const;
    bool has_switch(std::string_view option) const;
    // Screenshot mode: the scene to render, where to write it, and a size the caller asked for.
    const std::optional<std::string>& scene() const { return m_scene; }
    std::filesystem::path shot_output() const;
    const std::optional<Size>& requested_size() const { return m_requested_size; }

private:
    friend struct LaunchArgsBuilder;
    std::vector<std::string> m_raw;
    std::vector<std::string> m_positional;
    std::map<std::string, std::string, std::less<>> m_values;
    std::vector<std::string> m_switches;
    std::optional<std::string> m_scene;
    std::optional<std::filesystem::path> m_shot_output;
    std::optional<Size> m_requested_size;
};

// The launch description an application hands to launch::run.
struct LaunchSpec {
    std::string app_id;
    std::vector<std::string> value_options;   // "--name VALUE" or "--name=VALUE"
    std::vector<std::string> switch_options;  // "--name"
    // Options the toolkit accepts and passes through without a meaning of its own: value options
    // that may repeat, and switches kept for compatibility.
    std::vector<std::string> repeatable_options;
    std::vector<std::string> compatibility_switches;
    std::vector<std::string> scenes;
    const HistoryRegistration* history = nullptr;

    std::function<std::expected<std::unique_ptr<RootWidget>, LaunchError>(const LaunchArgs&)> build_root;
    std::function<std::expected<void, LaunchError>(const LaunchArgs&)> render_scene;
    std::function<Size()> default_size;
    std::function<persist::AppState()> open_app_state;
    // What --help (or -h) and --version print on standard output; both are answered before
    // anything opens, without a display.
    std::function<std::string()> help_text;
    std::string version_text;

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> can_close;
    // Shows in the root what the desktop asked for; the paths exist and are absolute and normal.
    // An error refuses the request and leaves the window as it was. When set, the window serves
    // the desktop's file manager requests on the session bus (when there is one), under the
    // shared name and under app_id.
    std::function<std::expected<void, std::string>(Widget& root, const std::vector<std::filesystem::path>& paths, ShowKind kind)>
        show_paths;
    // What a start while the window of app_id already runs hands over to it instead of opening a
    // second one; nothing starts a window of its own.
    std::function<std::optional<ShowRequest>(const LaunchArgs&)> forwarded_request;
    // How many windows one process shows.
    int max_windows = 1;
    bool transparent_background = false;
    bool client_side_decorations = false;
    bool automation_endpoint = true;
    bool accessibility_bridge = true;
};

namespace launch {

// Parses the arguments against the launch description's option tables and the toolkit's own options:
// --shot SCENE, --shot-out FILE, --shot-size WxH, and the switches --help (also -h), --version and
// --new-window (open a window of this process even when one of app_id runs). Any other argument
// that starts with "-" (but "-" itself) is an unknown option; after "--" everything is positional.
std::expected<LaunchArgs, LaunchError> parse_args(const LaunchSpec& spec, const std::vector<std::string>& args);

// Runs the application until it quits: prints the help or the version and returns, renders one
// scene and returns in screenshot mode, otherwise opens the window (a display is needed) and runs
// its event loop. Output that cannot be written completely is a failure.
std::expected<void, LaunchError> run(const LaunchSpec& spec, int argc, char** argv);

}

}
