#pragma once

#include "window/menus.hpp"
#include "jobs/job_runner.hpp"

#include "kavo_services/desktop_apps.hpp"
#include "kavo_services/desktop_context.hpp"
#include "kavo_ui/wake.hpp"
#include "kavo_ui/widget.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::app {

// The menu commands of the Open With submenu: each names the application by its desktop id.
inline constexpr std::string_view k_open_with_prefix = "open-with:";
inline constexpr std::string_view k_set_default_prefix = "set-default:";
// Opens the chooser of every application.
inline constexpr std::string_view k_open_with_other = "open-with-other";

// The installed applications and their associations, for Open With. Reading them means a few
// hundred small files, so a load runs on a worker and is kept: a menu that opens shows the kept
// applications and starts a new load only when the kept one is older than k_max_age or the
// user's mimeapps.list changed since. Until a first load has arrived the submenu says it is
// loading.
class OpenWithController {
public:
    static constexpr auto k_max_age = std::chrono::seconds(5);

    explicit OpenWithController(std::function<void()> wake = kavo_ui::wake) : m_runner(std::move(wake)) { }

    // A menu is about to open: starts a load when the kept one is missing or outdated and none
    // is running.
    void refresh(kavo_ui::Clock::time_point now);
    // Whether a load has arrived or is on its way.
    bool started() const { return m_loaded || m_runner.running(); }
    // Keeps a load that has arrived; whether one did.
    bool take(kavo_ui::Clock::time_point now);
    bool loading() const { return m_runner.running(); }

    // The Open With submenu for a file of the type: the applications that open it, the default
    // first and marked, each opening the file; then "Set as default" with the current default
    // checked. A disabled "Loading…" before the first load.
    MenuItems items_for(std::string_view mime_type) const;

    // Every application a chooser lists, by name: its desktop id and its name; with the default
    // for the type, if any. Empty before the first load.
    struct Listed {
        std::vector<std::pair<std::string, std::string>> apps;
        std::optional<size_t> default_index;
    };
    Listed all_applications(std::string_view mime_type) const;

    // Opens the file with the application the desktop id names.
    std::expected<void, std::string> launch(std::string_view desktop_id, const std::filesystem::path& file) const;
    // Opens the file with the default application of its type, the one Open With marks, so that
    // Open and Open With never disagree. Reads the applications now when no load has arrived
    // yet (a double-click usually comes after the selection started one). Nothing when no
    // application is the default for the type: the desktop's own opener decides then.
    // `mime_type` is the entry's type as the listing guessed it from the name.
    std::optional<std::expected<void, std::string>> open_with_default(std::string_view mime_type, const std::filesystem::path& file);
    // Makes the application the user's default for the type, and loads anew so that the menu
    // shows the change. The application's name on success.
    std::expected<std::string, std::string> set_default(std::string_view mime_type, std::string_view desktop_id);

private:
    struct Loaded {
        kavo_services::DesktopContext context;
        kavo_services::DesktopApps apps;
        // The user's mimeapps.list as it was before the load read it; a change means the
        // associations may have changed.
        std::optional<std::filesystem::file_time_type> user_list_time;
    };
    static std::optional<std::filesystem::file_time_type> user_list_time(const kavo_services::DesktopContext& context);

    jobs::JobRunner<std::shared_ptr<const Loaded>> m_runner;
    std::shared_ptr<const Loaded> m_loaded;
    kavo_ui::Clock::time_point m_loaded_at;
    // Loads before this generation are outdated: they may have read associations since changed.
    jobs::JobRunner<std::shared_ptr<const Loaded>>::Generation m_first_current = 0;
};

}
