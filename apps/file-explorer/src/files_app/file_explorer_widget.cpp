/*
 * Builds the explorer's root widget, keeps its row of panes, and runs its per-frame sync and
 * layout. create constructs the widget and then, in order, keeps the favourites file, loads
 * identities, publishes places, refreshes remote accounts, lists the start folder and schedules
 * the first poll. Every pane is held by unique_ptr in m_panes, and m_active_pane picks the one
 * that pane() returns and that commands act on. sync first stores the frame's time, then lets
 * folders change unless a name field or drag holds the rows, then steps each controller. layout
 * builds a file view model for every pane twice: once before the shell places the scroll areas,
 * and again with the viewports those areas then have.
 */
#include "files_app/file_explorer_widget.hpp"

#include "archives/folder_sources.hpp"

#include "pane/placeholder.hpp"

#include "i18n/catalog.hpp"
#include "i18n/plain_texts.hpp"
#include "model/workspace_roots.hpp"
#include "kavo_ui/sysdirs.hpp"
#include "kavo_ui/wake.hpp"
#include "kavo_services/app_dirs.hpp"
#include "kavo_services/utf8.hpp"
#include "native_observer/snapshot.hpp"
#include "settings/zoom_file.hpp"

#include <algorithm>

namespace files::app {

using namespace kavo_ui;

namespace {

// The desktop's shared thumbnail cache, where every program finds the others' thumbnails.
std::filesystem::path thumbnail_cache_for()
{
    if (auto cache = kavo_services::AppDirs::cache_home())
        return *cache / "thumbnails";
    // The error_code overload reports a missing temporary directory instead of throwing, and /tmp
    // is used in that case.
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return (ec ? std::filesystem::path("/tmp") : temp) / "kavo-file-explorer-thumbnails";
}

// Holds exactly one pane. The constructor dereferences front() right after, so this list must
// never be empty.
std::vector<std::unique_ptr<Pane>> one_pane(std::filesystem::path folder, const command::RequestQueueHandle& requests)
{
    std::vector<std::unique_ptr<Pane>> panes;
    panes.push_back(std::make_unique<Pane>(std::move(folder), requests, fileops::folder_sources()));
    return panes;
}

std::vector<views::Place> system_places(const std::optional<std::filesystem::path>& trash)
{
    // Root always comes first. Trash is appended only when its folder was located, so a user with
    // no Trash gets a single place.
    std::vector<views::Place> places{{i18n::t("files-place-root"), "/", false, views::PlaceKind::Root}};
    if (trash)
        places.push_back({i18n::t("files-place-trash"), *trash, false, views::PlaceKind::Trash});
    return places;
}

}

// Members are initialised in their order of declaration in the class, not in this list's order.
// That order creates m_requests before the panes that are given it, and the panes before m_views,
// which is built from the first of them.
FileExplorerWidget::FileExplorerWidget(std::optional<std::filesystem::path> config_dir, std::filesystem::path start_folder,
                                       Clock::time_point now, kavo_ui::UserDirs user_dirs, views::Favorites favorites)
    : m_now(now)
    , m_config_dir(std::move(config_dir))
    , m_requests(std::make_shared<command::RequestQueue>())
    , m_panes(one_pane(std::move(start_folder), m_requests))
    , m_views(m_requests, *m_panes.front(), std::move(user_dirs), std::move(favorites), system_places(TrashController::folder()))
    // Earlier versions kept their own thumbnails among the settings.
    , m_thumbs(thumbnail_cache_for(), m_config_dir ? std::optional(*m_config_dir / "thumbnails") : std::nullopt)
    , m_progress(i18n::t("files-job-cancel"), [this](uint64_t job) { (void)cancel_job(job); })
    , m_nearby(*this)
    , m_jobs(kavo_ui::wake)
{
    // A press on a pane in the row makes that pane active. activate_pane ignores a press on the
    // pane that is already active.
    m_views.panes.set_on_press([this](size_t index) { activate_pane(index); });
}

Pane& FileExplorerWidget::add_pane(std::filesystem::path folder)
{
    m_panes.push_back(std::make_unique<Pane>(std::move(folder), m_requests, fileops::folder_sources()));
    // The reference stays valid through later push_backs, because the vector moves the
    // unique_ptrs, not the panes themselves.
    Pane& added = *m_panes.back();
    // The first poll comes 750 ms after the last frame's time, the same delay create gives the
    // start pane.
    added.set_next_poll(m_now + std::chrono::milliseconds(750));
    activate_pane(m_panes.size() - 1);
    // reload acts on the active pane. The new index is always different from the old active one,
    // so it is now the added pane.
    reload();
    return added;
}

void FileExplorerWidget::activate_pane(size_t index)
{
    // An out-of-range index or the pane already active changes nothing: no rename is committed and
    // no relayout is asked for.
    if (index == m_active_pane || index >= m_panes.size())
        return;
    // The name field belongs to the pane that had the keyboard.
    if (m_files.rename_open())
        m_files.commit_rename();
    m_active_pane = index;
    // The toolbar shows the newly active pane's own path bar.
    m_views.toolbar.set_path_bar(pane().path_bar());
    mark_dirty();
}

void FileExplorerWidget::show_panes()
{
    std::vector<PaneRow::Entry> row;
    for (auto& shown : m_panes) {
        std::string name = kavo_services::lossy_utf8(shown->folder().current_dir().filename());
        // filename() is empty for "/" and for paths ending in a separator. Such panes are labelled
        // with the whole path, so "/" shows "/" while "/home/a" shows "a".
        row.push_back({&shown->body(), name.empty() ? kavo_services::lossy_utf8(shown->folder().current_dir()) : std::move(name)});
    }
    m_views.panes.set_panes(std::move(row));
}

std::unique_ptr<FileExplorerWidget> FileExplorerWidget::create(std::optional<std::filesystem::path> config_dir,
                                                               std::filesystem::path start_folder, Clock::time_point now)
{
    auto dirs = kavo_ui::UserDirs::from_system();
    auto [favorites, favorites_file] = settings::FavoritesFile::load(config_dir, dirs);
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<FileExplorerWidget> w(
        new FileExplorerWidget(std::move(config_dir), std::move(start_folder), now, std::move(dirs), std::move(favorites)));
    w->m_places.keep_in(std::move(favorites_file));
    w->m_share.reload_identities();
    w->m_places.publish_places();
    w->m_remote.refresh_accounts();
    w->reload();
    w->pane().set_next_poll(now + std::chrono::milliseconds(750));
    w->m_search.watch_for_roots();
    return w;
}

// Saves the bounds and UI scale from the last layout.
FileExplorerWidget::~FileExplorerWidget() { m_view.remember_window_size(m_bounds, m_theme.ui_scale); }

void FileExplorerWidget::set_status(std::string text) { m_status.set(std::move(text)); }

void FileExplorerWidget::set_status(std::string text, std::vector<std::string> failures) { m_status.set(std::move(text), std::move(failures)); }

void FileExplorerWidget::set_failure(std::string text, std::vector<std::string> failures)
{
    m_status.set_failure(std::move(text), std::move(failures));
}

void FileExplorerWidget::wait_for_thumbnails()
{
    m_thumbs.wait_until_idle();
    // The next frame repaints so the finished thumbnails are drawn.
    m_paint_dirty = true;
}

void FileExplorerWidget::wait_for_columns()
{
    for (auto& shown : m_panes)
        shown->columns().wait_idle();
    m_paint_dirty = true;
}

std::optional<size_t> FileExplorerWidget::thumbnails_pending() const { return m_thumbs.pending(); }

void FileExplorerWidget::apply(Outcome outcome)
{
    // The reload runs first, so a selected path is looked up in the fresh listing. A path that is
    // not found leaves the selection unchanged.
    if (outcome.reload)
        reload();
    if (outcome.select)
        if (auto index = pane().folder().index_of(*outcome.select))
            pane().folder().selection().select_only(*index);
    if (outcome.sheet)
        open_sheet(std::move(*outcome.sheet));
    if (outcome.operation)
        m_files.history().record(std::move(*outcome.operation));
    // A status becomes a failure when the flag is set or any failure is listed. For example,
    // failed=false with two failures still goes to set_failure.
    if (outcome.status && (outcome.failed || !outcome.failures.empty()))
        set_failure(std::move(*outcome.status), std::move(outcome.failures));
    else if (outcome.status)
        set_status(std::move(*outcome.status));
}

void FileExplorerWidget::show_loading_state()
{
    pane().set_loading(true);
    mark_dirty();
}

void FileExplorerWidget::show_load_error(std::string error)
{
    pane().folder().show_load_error(std::move(error));
    mark_dirty();
}

void FileExplorerWidget::show_status_steady() { m_views.bubble.show_steady(); }

void FileExplorerWidget::show_pending_undo(std::filesystem::path trashed_entry)
{
    // The undo holds this single entry, which is why the status counts one item.
    m_files.trash().set_undo({std::move(trashed_entry)});
    set_status(i18n::t_args("files-moved-to-trash", {i18n::count_arg("count", 1)}));
    m_views.bubble.show_steady();
}

std::string FileExplorerWidget::window_title() const
{
    std::string name = kavo_services::lossy_utf8(pane().folder().current_dir().filename());
    std::string app = i18n::t("files-app-title");
    // For "/home/a/Docs" the title is "Docs — " followed by the app title. For root it is the app
    // title alone.
    return name.empty() ? app : name + " — " + app;
}

void FileExplorerWidget::sync(const FrameContext& ctx)
{
    // The time is stored before the controllers run, so they all read this frame's time.
    m_now = ctx.now;
    // A change would move the rows under an open name field or a drag; it waits for them.
    bool rows_held = m_files.rename_open() || m_input.drag().active();
    if (!rows_held)
        m_nav.take_folder_changes();
    // take_poll_due is evaluated before rows_held, so it is called every frame even when the poll
    // is then skipped.
    if (pane().take_poll_due(ctx.now) && !rows_held)
        poll_folder();
    // The other panes follow their folders too; their statuses are theirs to show when active.
    for (auto& shown : m_panes) {
        if (shown.get() == &pane())
            continue;
        auto followed = shown->follow_changes();
        // Short-circuit: poll_if_due runs only when the pane saw no change or relocation this
        // frame.
        if (followed.changed || followed.relocated || shown->poll_if_due(ctx.now))
            mark_dirty();
    }
    m_input.sync(ctx.now);
    m_availability.sync();
    m_share.take_finished();
    m_remote.take_finished();
    m_versions.sync(ctx);
    // Nearby prompts wait while a menu, sheet, name field or drag is active.
    m_nearby.sync(ctx.now, [this] { return !m_overlays.any_open() && !m_files.rename_open() && !m_input.drag().active(); });
    m_menus.sync(ctx.now);
    pump_jobs();
    drop_close_question();
    m_files.properties().show_tally();
    m_search.step(ctx.now);
    for (auto& shown : m_panes)
        shown->spinner().sync(ctx);
    m_views.bubble.sync(ctx);
}

void FileExplorerWidget::layout(const Rect& bounds, const Theme& theme)
{
    // Stored for lay_out_now and for the destructor's size record.
    m_bounds = bounds;
    m_theme = theme;
    show_panes();
    m_places.update_places();
    // Every pane's view gets the explorer's state anew on every layout; the viewport is known
    // only once the shell has placed the scroll areas, so the models are handed over around it.
    std::vector<views::FileView::Model> models;
    // Each view gets its model before the shell lays out, so it can size its contents. The
    // viewport is still unknown at this point.
    for (auto& shown : m_panes) {
        models.push_back(view_model(*shown));
        shown->file_view().set_model(models.back());
    }
    // The width of a grid cell bounds the thumbnail drawn in it.
    m_thumbs.set_drawn_side(112 * settings::zoom_factor(m_view.zoom()) * theme.ui_scale);
    m_views.shell.layout(bounds, theme);
    if (pane().reveal_pending()) {
        scroll_to_revealed();
        // Scrolling moves the revealed item, so the shell is laid out again to place it.
        m_views.shell.layout(bounds, theme);
    }
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // models[i] belongs to m_panes[i] because both loops walk the panes in the same order.
        models[i].viewport = m_panes[i]->scroll().viewport();
        m_panes[i]->file_view().set_model(std::move(models[i]));
    }
    m_files.layout_rename(theme);
    m_progress.set_bottom_gap(theme.px(56));
    // Progress cards float over the active pane's viewport, kept a fixed gap above its bottom.
    m_progress.layout(pane().scroll().viewport(), theme);
    m_input.layout(bounds, theme);
    m_menus.layout(bounds, theme);
}

// What a pane's file view shows: its entries and placeholder; the focus, a drop target and the
// name field are the active pane's alone.
views::FileView::Model FileExplorerWidget::view_model(Pane& shown)
{
    bool active = &shown == &pane();
    const auto& folder = shown.folder();
    // Records which listing this layout showed.
    shown.set_laid_out_version(folder.entries_version());
    auto error = shown.load_error();
    // The state points at the local error, which placeholder_for reads immediately, before the
    // function returns.
    PlaceholderState state{shown.loading(), &error, folder.entries().size(), TrashController::contains(folder.current_dir()),
                           &folder.current_dir()};
    shown.show_placeholder(placeholder_for(state));
    views::FileView::Model model;
    model.entries = &folder.entries();
    model.selection = &folder.selection();
    model.view_mode = folder.view_mode();
    model.sort_by = folder.sort_by();
    model.sort_order = folder.sort_order();
    model.zoom = settings::zoom_factor(m_view.zoom());
    // A pane whose path bar is being edited does not draw view focus, even while the view area
    // holds it.
    model.focused = active && m_input.focus_area() == FocusArea::View && !shown.path_bar().editing();
    model.drop_target = active ? m_input.drag().view_target() : std::nullopt;
    model.renaming = active ? m_files.renaming_index() : std::nullopt;
    model.thumbnails = [this, &shown](const model::DirectoryEntry& e) { return m_thumbs.image_for(e, shown.folder()); };
    // The cut marker is set only for a non-empty cut; a copy leaves it unset.
    if (m_files.clipboard().cut && !m_files.clipboard().empty())
        model.is_cut = [this](const model::DirectoryEntry& e) { return m_files.clipboard().holds_cut(e.path); };
    set_column_sources(model, shown);
    return model;
}

void FileExplorerWidget::set_column_sources(views::FileView::Model& model, Pane& shown)
{
    const auto& folder = shown.folder();
    // The Trash's own columns at its top only: below it are ordinary folders of deleted items.
    auto trash = trash_folder();
    bool local = !folder.presenting();
    // Only the Trash folder itself qualifies, compared after normalisation, and never in a remote
    // listing. A subfolder such as Trash/files/x gets the ordinary columns.
    bool trash_top = trash && local && folder.current_dir().lexically_normal() == *trash;
    // Called for every pane on every layout. The generation and hidden flag tell the column worker
    // which listing to compute for.
    shown.columns().follow(folder.current_dir(), folder.listing_generation(), folder.show_hidden(), trash_top);
    // Remote and archive folders are not folders of this machine to count.
    if (local && !folder.archive())
        model.item_count = [&shown](const model::DirectoryEntry& e) { return shown.columns().item_count(e.path.fs()); };
    // Only the Trash's top level shows the column of where each item was deleted from.
    if (trash_top) {
        model.columns = views::ColumnSet::Trash;
        model.trashed_from = [&shown](const model::DirectoryEntry& e) { return shown.columns().trashed_from(e.path.fs()); };
    }
}

}
