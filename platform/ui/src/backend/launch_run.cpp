#include "kavo_ui/launch.hpp"

#include "backend/file_manager_service.hpp"
#include "backend/gui_app.hpp"
#include "backend/window_host.hpp"

#include <QIcon>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavo_ui::launch {

namespace {

// The help or version on standard output. A reader that closed the pipe, or a full disk, makes
// it a failure rather than a silent success.
std::expected<void, LaunchError> print(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return std::unexpected(LaunchError{std::string("cannot write to standard output: ") + std::strerror(errno)});
    return {};
}

}

std::expected<void, LaunchError> run(const LaunchSpec& spec, int argc, char** argv)
{
    std::vector<std::string> raw(argv + std::min(argc, 1), argv + argc);
    auto args = parse_args(spec, raw);
    if (!args)
        return std::unexpected(args.error());
    if (args->has_switch("--help"))
        return print(spec.help_text ? spec.help_text() : std::string());
    if (args->has_switch("--version"))
        return print(spec.version_text + "\n");

    // Qt sees only the program name, so it never takes one of the application's options.
    static int qt_argc = 1;
    static char* qt_argv[] = {argc > 0 ? argv[0] : const_cast<char*>("kavo-ui"), nullptr};

    if (args->scene()) {
        backend::ensure_gui(&qt_argc, qt_argv);
        if (spec.open_app_state)
            spec.open_app_state();
        if (!spec.render_scene)
            return std::unexpected(LaunchError{"this application renders no scenes"});
        auto rendered = spec.render_scene(*args);
        backend::shutdown_gui();
        return rendered;
    }

    if (!backend::display_available())
        return std::unexpected(LaunchError{
            "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); --shot SCENE renders without one"});
    auto& app = backend::ensure_gui(&qt_argc, qt_argv);
    struct Shutdown {
        ~Shutdown() { backend::shutdown_gui(); }
    } shutdown;
    QGuiApplication::setApplicationName(QString::fromStdString(spec.app_id));
    QGuiApplication::setDesktopFileName(QString::fromStdString(spec.app_id));
    // The icon is installed into the hicolor theme under the application id; the desktop entry
    // names it the same way. Wayland compositors find it through the desktop file name, X11
    // window managers need it set on the window.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QString::fromStdString(spec.app_id)));
    if (spec.show_paths && spec.forwarded_request && !args->has_switch("--new-window"))
        if (auto request = spec.forwarded_request(*args)) {
            auto forwarded = backend::forward_to_running(spec.app_id, *request);
            if (!forwarded)
                return std::unexpected(LaunchError{"the running window refused the request: " + forwarded.error()});
            if (*forwarded)
                return {};
        }
    std::optional<persist::AppState> state;
    if (spec.open_app_state)
        state = spec.open_app_state();
    if (!spec.build_root)
        return std::unexpected(LaunchError{"this application builds no window"});
    auto root = spec.build_root(*args);
    if (!root)
        return std::unexpected(root.error());
    Size size = spec.default_size ? spec.default_size() : Size{1280, 800};
    backend::HostWindow window(spec, std::move(*root), size);
    window.show();
    app.exec();
    return {};
}

}
