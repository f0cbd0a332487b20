/*
 * Keeps one loaded set of desktop applications and their associations, and builds the Open With
 * menu, the chooser's list, launches and default changes from it. refresh starts a load on a
 * worker through m_runner, and take moves an arrived result into m_loaded with the time it
 * arrived. Every query reads m_loaded, a shared pointer to a Loaded that is never changed, so a
 * new load replaces it whole. set_default moves m_first_current past the runner's latest
 * generation, so that loads begun before the change count as outdated, and then refreshes.
 * open_with_default reads the applications on the spot when nothing has arrived yet.
 */
#include "window/open_with.hpp"

#include "i18n/catalog.hpp"

#include "kavo_services/app_launcher.hpp"
#include "kavo_services/mime_apps_list.hpp"

#include <array>

namespace files::app {

using Item = kavo_ui::ContextMenu::Item;

// Nothing when there is no config home or the file cannot be read, for instance when it is
// missing; a list that appears or disappears therefore also differs from the kept time.
std::optional<std::filesystem::file_time_type> OpenWithController::user_list_time(const kavo_services::DesktopContext& context)
{
    if (context.config_home.empty())
        return std::nullopt;
    std::error_code ec;
    auto time = std::filesystem::last_write_time(context.config_home / "mimeapps.list", ec);
    if (ec)
        return std::nullopt;
    return time;
}

void OpenWithController::refresh(kavo_ui::Clock::time_point now)
{
    // A running load is left alone; its result is kept later by take.
    if (m_runner.running())
        return;
    // Outdated when the latest generation started comes before m_first_current, which set_default
    // moves one past the latest.
    bool outdated = m_runner.latest() < m_first_current;
    // The kept load is reused only while it exists, is not outdated, is younger than k_max_age and
    // the list's time still matches. For example, a load kept at 0 s is reused by a menu at 3 s,
    // but a menu at 6 s starts a new one.
    if (m_loaded && !outdated && now - m_loaded_at < k_max_age && user_list_time(m_loaded->context) == m_loaded->user_list_time)
        return;
    // The environment is read here, on the window's thread, so that the worker reads nothing
    // shared.
    auto work = [](kavo_services::DesktopContext context) {
        // Read before the applications, so that an edit made during the load makes the stamp
        // differ at the next refresh.
        auto list_time = user_list_time(context);
        auto apps = kavo_services::DesktopApps::load(context);
        return std::shared_ptr<const Loaded>(new Loaded{std::move(context), std::move(apps), list_time});
    };
    // A failed start leaves the kept applications (or "Loading…") in the menu; the next menu
    // tries again.
    (void)m_runner.start(jobs::Threading::Owned, work, kavo_services::DesktopContext::from_environment());
}

bool OpenWithController::take(kavo_ui::Clock::time_point now)
{
    // Nothing has arrived yet when the runner gives no result.
    auto loaded = m_runner.take();
    if (!loaded)
        return false;
    m_loaded = std::move(*loaded);
    m_loaded_at = now;
    return true;
}

MenuItems OpenWithController::items_for(std::string_view mime_type) const
{
    MenuItems items;
    // The loading item carries no command and is disabled.
    if (!m_loaded) {
        items.push_back(Item::action(i18n::t("files-open-with-loading"), {}, false));
        return items;
    }
    auto apps = m_loaded->apps.applications_for(mime_type);
    auto other = Item::action(i18n::t("files-open-with-other"), std::string(k_open_with_other));
    // With no application for the type, the menu still offers the chooser after a disabled notice.
    if (apps.empty()) {
        items.push_back(Item::action(i18n::t("files-open-with-none"), {}, false));
        items.push_back(Item::separator_item());
        items.push_back(std::move(other));
        return items;
    }
    const auto* default_app = m_loaded->apps.default_for(mime_type);
    MenuItems defaults;
    for (const auto* app : apps) {
        bool is_default = app == default_app;
        // Only the default's label names it as the default; the others show the plain application
        // name.
        std::string label = is_default ? i18n::t_args("files-open-with-default", {i18n::arg("app", app->name())}) : app->name();
        // The command is the prefix followed by the desktop id, which launch and set_default look
        // up again.
        items.push_back(Item::action(std::move(label), std::string(k_open_with_prefix) + app->id));
        defaults.push_back(Item::radio_item(app->name(), std::string(k_set_default_prefix) + app->id, is_default));
    }
    items.push_back(Item::separator_item());
    items.push_back(std::move(other));
    items.push_back(Item::sub(i18n::t("files-open-with-set-default"), std::move(defaults)));
    return items;
}

OpenWithController::Listed OpenWithController::all_applications(std::string_view mime_type) const
{
    Listed out;
    if (!m_loaded)
        return out;
    const auto* default_app = m_loaded->apps.default_for(mime_type);
    for (const auto* app : m_loaded->apps.listed()) {
        // The index is the size before the push, which is the default's position in apps.
        if (app == default_app)
            out.default_index = out.apps.size();
        out.apps.emplace_back(app->id, app->name());
    }
    return out;
}

std::expected<void, std::string> OpenWithController::launch(std::string_view desktop_id, const std::filesystem::path& file) const
{
    // The id is looked up afresh, so a command from a menu built before the application went away
    // gets an error.
    const auto* app = m_loaded ? m_loaded->apps.find(desktop_id) : nullptr;
    if (!app)
        return std::unexpected(std::string("the application is no longer installed"));
    // A one-element array holding the file.
    std::array files{file};
    if (auto started = kavo_services::launch_application(*app, files, m_loaded->context); !started)
        return std::unexpected(started.error().text);
    return {};
}

std::optional<std::expected<void, std::string>> OpenWithController::open_with_default(std::string_view mime_type,
                                                                                      const std::filesystem::path& file)
{
    // A synchronous load, used only when no load has arrived and none can be taken now.
    if (!m_loaded) {
        // Read here when no load has arrived: the one on its way replaces this when it does.
        if (!take(kavo_ui::Clock::now())) {
            auto context = kavo_services::DesktopContext::from_environment();
            auto list_time = user_list_time(context);
            auto apps = kavo_services::DesktopApps::load(context);
            m_loaded = std::shared_ptr<const Loaded>(new Loaded{std::move(context), std::move(apps), list_time});
            m_loaded_at = kavo_ui::Clock::now();
        }
    }
    // Nothing when the type has no default, and then no launch is tried.
    const auto* app = m_loaded ? m_loaded->apps.default_for(mime_type) : nullptr;
    if (!app)
        return std::nullopt;
    return launch(app->id, file);
}

std::expected<std::string, std::string> OpenWithController::set_default(std::string_view mime_type, std::string_view desktop_id)
{
    const auto* app = m_loaded ? m_loaded->apps.find(desktop_id) : nullptr;
    if (!app)
        return std::unexpected(std::string("the application is no longer installed"));
    std::string name = app->name();
    // The write is given every type the loaded applications know, together with the type and id.
    if (auto written = kavo_services::set_default_application(m_loaded->context, mime_type, desktop_id, m_loaded->apps.mime_types()); !written)
        return std::unexpected(written.error().text);
    // The kept applications stay in the menu until the new load arrives.
    m_first_current = m_runner.latest() + 1;
    // If a load is still running, refresh returns at once, and the next refresh after it arrives
    // starts the new load.
    refresh(kavo_ui::Clock::now());
    return name;
}

}
