#include "window/explorer_window.hpp"

#include "archives/folder_sources.hpp"
#include "i18n/catalog.hpp"
#include "settings/zoom_file.hpp"
#include "window/pane_view_model.hpp"

#include "kavo_services/app_dirs.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/sysdirs.hpp"

#include <algorithm>

namespace files::app {

using namespace kavo_ui;

namespace {

// The desktop's shared thumbnail cache, where every program finds the others' thumbnails.
std::filesystem::path thumbnail_cache_for()
{
    if (auto cache = kavo_services::AppDirs::cache_home())
        return *cache / "thumbnails";
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return (ec ? std::filesystem::path("/tmp") : temp) / "kavo-file-explorer-thumbnails";
}

// A pane of this window: a folder of the file system, inside an archive or with leftovers of
// interrupted operations, reporting on the window's request queue.
TabSet::MakePane pane_maker(const command::RequestQueueHandle& requests)
{
    return [requests](std::filesystem::path folder) { return std::make_unique<Pane>(std::move(folder), requests, fileops::folder_sources()); };
}

// The panes of a tab as the row lays them out, each named after its folder.
std::vector<PaneRow::Entry> pane_row(Tab& tab)
{
    std::vector<PaneRow::Entry> row;
    for (auto& shown : tab.panes) {
        std::string name = kavo_services::lossy_utf8(shown->folder().current_dir().filename());
        row.push_back({&shown->body(), name.empty() ? kavo_services::lossy_utf8(shown->folder().current_dir()) : std::move(name)});
    }
    return row;
}

std::vector<views::Place> system_places(const std::optional<std::filesystem::path>& trash)
{
    std::vector<views::Place> places{{i18n::t("files-place-root"), "/", false, views::PlaceKind::Root}};
    if (trash)
        places.push_back({i18n::t("files-place-trash"), *trash, false, views::PlaceKind::Trash});
    return places;
}

}

ExplorerWindow::ExplorerWindow(std::optional<std::filesystem::path> config_dir, std::filesystem::path start_folder,
                               Clock::time_point now, kavo_ui::UserDirs user_dirs, views::Favorites favorites)
    : m_services(*this, std::move(config_dir), now)
    , m_tabs(pane_maker(m_services.requests()), std::move(start_folder))
    , m_views(m_services.requests(), m_tabs.pane(), std::move(user_dirs), std::move(favorites), system_places(TrashController::folder()))
    // Earlier versions kept their own thumbnails among the settings.
    , m_thumbs(thumbnail_cache_for(), m_services.config_dir() ? std::optional(*m_services.config_dir() / "thumbnails") : std::nullopt)
{
    m_views.panes.set_on_press([this](size_t index) { activate_pane(index); });
}

Pane& ExplorerWindow::add_pane(std::filesystem::path folder)
{
    if (m_files.rename_open())
        m_files.commit_rename();
    m_tabs.split(std::move(folder));
    pane().set_next_poll(m_services.now() + std::chrono::milliseconds(750));
    m_views.toolbar.set_path_bar(pane().path_bar());
    m_nav.reload();
    m_services.mark_dirty();
    return pane();
}

void ExplorerWindow::activate_pane(size_t index)
{
    if (index == m_tabs.active().active || index >= pane_count())
        return;
    // The name field belongs to the pane that had the keyboard.
    if (m_files.rename_open())
        m_files.commit_rename();
    m_tabs.activate_pane(index);
    m_views.toolbar.set_path_bar(pane().path_bar());
    m_services.mark_dirty();
}

std::unique_ptr<ExplorerWindow> ExplorerWindow::create(std::optional<std::filesystem::path> config_dir,
                                                       std::filesystem::path start_folder, Clock::time_point now)
{
    auto dirs = kavo_ui::UserDirs::from_system();
    auto [favorites, favorites_file] = settings::FavoritesFile::load(config_dir, dirs);
    std::unique_ptr<ExplorerWindow> w(
        new ExplorerWindow(std::move(config_dir), std::move(start_folder), now, std::move(dirs), std::move(favorites)));
    w->m_places.keep_in(std::move(favorites_file));
    w->m_controllers.share.reload_identities();
    w->m_places.publish_places();
    w->m_controllers.remote.refresh_accounts();
    w->m_nav.reload();
    w->pane().set_next_poll(now + std::chrono::milliseconds(750));
    w->m_controllers.search.watch_for_roots();
    return w;
}

ExplorerWindow::~ExplorerWindow() { m_view.remember_window_size(m_bounds, m_services.theme().ui_scale); }

void ExplorerWindow::wait_for_thumbnails()
{
    m_thumbs.wait_until_idle();
    m_services.mark_paint_dirty();
}

void ExplorerWindow::wait_for_columns()
{
    for (auto& shown : m_tabs.active().panes)
        shown->columns().wait_idle();
    m_services.mark_paint_dirty();
}

void ExplorerWindow::show_loading_state()
{
    pane().set_loading(true);
    m_services.mark_dirty();
}

void ExplorerWindow::show_load_error(std::string error)
{
    pane().folder().show_load_error(std::move(error));
    m_services.mark_dirty();
}

void ExplorerWindow::show_pending_undo(std::filesystem::path trashed_entry)
{
    m_files.trash().set_undo({std::move(trashed_entry)});
    m_status.set(i18n::t_args("files-moved-to-trash", {i18n::count_arg("count", 1)}));
    m_views.bubble.show_steady();
}

std::string ExplorerWindow::window_title() const
{
    std::string name = kavo_services::lossy_utf8(pane().folder().current_dir().filename());
    std::string app = i18n::t("files-app-title");
    return name.empty() ? app : name + " — " + app;
}

void ExplorerWindow::sync(const FrameContext& ctx)
{
    m_services.set_now(ctx.now);
    // A change would move the rows under an open name field or a drag; it waits for them.
    bool rows_held = m_files.rename_open() || m_input.drag().active();
    if (!rows_held)
        m_nav.take_folder_changes();
    if (pane().take_poll_due(ctx.now) && !rows_held)
        m_nav.poll_folder();
    // The other panes follow their folders too; their statuses are theirs to show when active.
    for (auto& shown : m_tabs.active().panes) {
        if (shown.get() == &pane())
            continue;
        auto followed = shown->follow_changes();
        if (followed.changed || followed.relocated || shown->poll_if_due(ctx.now))
            m_services.mark_dirty();
    }
    m_input.sync(ctx.now);
    m_controllers.availability.sync();
    m_controllers.share.take_finished();
    m_controllers.remote.take_finished();
    m_controllers.versions.sync(ctx);
    m_controllers.nearby.sync(ctx.now, [this] { return !m_overlays.any_open() && !m_files.rename_open() && !m_input.drag().active(); });
    m_menus.sync(ctx.now);
    m_jobs.pump();
    m_jobs.drop_close_question();
    m_files.properties().show_tally();
    m_controllers.search.step(ctx.now);
    for (auto& shown : m_tabs.active().panes)
        shown->spinner().sync(ctx);
    m_views.bubble.sync(ctx);
}

void ExplorerWindow::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_services.set_theme(theme);
    m_views.panes.set_panes(pane_row(m_tabs.active()));
    m_places.update_places();
    // Every pane's view gets the explorer's state anew on every layout; the viewport is known
    // only once the shell has placed the scroll areas, so the models are handed over around it.
    auto& panes = m_tabs.active().panes;
    std::vector<views::FileView::Model> models;
    for (auto& shown : panes) {
        models.push_back(pane_view_model(*shown, shown.get() == &pane(), m_services, m_thumbs));
        shown->file_view().set_model(models.back());
    }
    // The width of a grid cell bounds the thumbnail drawn in it.
    m_thumbs.set_drawn_side(112 * settings::zoom_factor(m_view.zoom()) * theme.ui_scale);
    m_views.shell.layout(bounds, theme);
    if (pane().reveal_pending()) {
        m_nav.scroll_to_revealed(m_input.bubble_cover());
        m_views.shell.layout(bounds, theme);
    }
    for (size_t i = 0; i < panes.size(); ++i) {
        models[i].viewport = panes[i]->scroll().viewport();
        panes[i]->file_view().set_model(std::move(models[i]));
    }
    m_files.layout_rename(theme);
    m_jobs.progress().set_bottom_gap(theme.px(56));
    m_jobs.progress().layout(pane().scroll().viewport(), theme);
    m_input.layout(bounds, theme);
    m_menus.layout(bounds, theme);
}

}
