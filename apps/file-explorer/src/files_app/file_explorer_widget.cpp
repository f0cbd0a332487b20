#include "files_app/file_explorer_widget.hpp"

#include "archives/folder_sources.hpp"
#include "files_app/placeholder.hpp"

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

// Whether the open menu's Open With still says that the applications are being read.
bool open_with_loading(const ContextMenu& menu)
{
    if (!menu.is_open())
        return false;
    std::string open_with = i18n::t("files-menu-open-with"), loading = i18n::t("files-open-with-loading");
    return std::any_of(menu.items().begin(), menu.items().end(), [&](const ContextMenu::Item& item) {
        return item.label == open_with && !item.submenu.empty() && item.submenu.front().label == loading;
    });
}

// The desktop's shared thumbnail cache, where every program finds the others' thumbnails.
std::filesystem::path thumbnail_cache_for()
{
    if (auto cache = kavo_services::AppDirs::cache_home())
        return *cache / "thumbnails";
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return (ec ? std::filesystem::path("/tmp") : temp) / "kavo-file-explorer-thumbnails";
}

std::vector<views::Place> system_places(const std::optional<std::filesystem::path>& trash)
{
    std::vector<views::Place> places{{i18n::t("files-place-root"), "/", false, views::PlaceKind::Root}};
    if (trash)
        places.push_back({i18n::t("files-place-trash"), *trash, false, views::PlaceKind::Trash});
    return places;
}

}

FileExplorerWidget::FileExplorerWidget(std::optional<std::filesystem::path> config_dir, std::filesystem::path start_folder,
                                       Clock::time_point now, kavo_ui::UserDirs user_dirs, views::Favorites favorites)
    : m_folder(std::move(start_folder), fileops::folder_sources())
    , m_now(now)
    , m_config_dir(std::move(config_dir))
    , m_requests(std::make_shared<command::RequestQueue>())
    , m_views(m_requests, std::move(user_dirs), std::move(favorites), system_places(TrashController::folder()))
    // Earlier versions kept their own thumbnails among the settings.
    , m_thumbs(thumbnail_cache_for(), m_config_dir ? std::optional(*m_config_dir / "thumbnails") : std::nullopt)
    , m_progress(i18n::t("files-job-cancel"), [this](uint64_t job) { (void)cancel_job(job); })
    , m_records(make_record_search())
    , m_nearby(*this)
    , m_jobs(kavo_ui::wake)
{
    // A rename of an item a job holds waits for that job, and never races it.
    m_rename.set_defer([this](const RenameController::Request& request) {
        // A remote item is renamed on its server, by a remote operation.
        if (browsing_remote()) {
            if (auto started = start_remote_entry_operation(remote::Operation::Rename, request.path, request.name); !started)
                set_failure(started.error());
            return true;
        }
        if (m_jobs.free_for(jobs::JobClaims{{}, {request.path}, {}}))
            return false;
        start_rename_job(request);
        return true;
    });
}

std::unique_ptr<FileExplorerWidget> FileExplorerWidget::create(std::optional<std::filesystem::path> config_dir,
                                                               std::filesystem::path start_folder, Clock::time_point now)
{
    auto dirs = kavo_ui::UserDirs::from_system();
    auto [favorites, favorites_file] = settings::FavoritesFile::load(config_dir, dirs);
    std::unique_ptr<FileExplorerWidget> w(
        new FileExplorerWidget(std::move(config_dir), std::move(start_folder), now, std::move(dirs), std::move(favorites)));
    w->m_favorites_file = std::move(favorites_file);
    w->m_zoom = settings::read_zoom(w->m_config_dir);
    w->reload_identities();
    w->publish_places();
    w->m_remote.refresh_accounts();
    w->reload();
    w->m_next_poll_at = now + std::chrono::milliseconds(750);
    w->m_records->watch_for_roots(model::workspace_root_candidates(), kavo_ui::wake);
    return w;
}

FileExplorerWidget::~FileExplorerWidget() { remember_window_size(); }

void FileExplorerWidget::set_status(std::string text) { set_status(std::move(text), {}); }

void FileExplorerWidget::set_status(std::string text, std::vector<std::string> failures)
{
    // The limit counts characters; a cut never splits a UTF-8 sequence.
    text = i18n::shown_text(std::move(text));
    text.resize(kavo_services::utf8_prefix(text, k_status_limit).size());
    m_status_message = std::move(text);
    m_status_failed = !failures.empty();
    ++m_status_serial;
    m_offers.failures = std::move(failures);
    m_offers.leftovers_announced = false;
    mark_dirty();
}

void FileExplorerWidget::set_failure(std::string text, std::vector<std::string> failures)
{
    set_status(std::move(text), std::move(failures));
    m_status_failed = true;
}

std::string FileExplorerWidget::status_line_text() const
{
    std::string base = m_status_message ? *m_status_message
                                         : i18n::t_args("files-item-count", {i18n::count_arg("count", m_folder.entries().size())});
    if (m_folder.selection().empty())
        return base;
    return i18n::t_args("files-selected-count", {i18n::arg("base", base), i18n::count_arg("count", m_folder.selection().selected_count())});
}




void FileExplorerWidget::wait_for_thumbnails()
{
    m_thumbs.wait_until_idle();
    m_paint_dirty = true;
}

void FileExplorerWidget::wait_for_columns()
{
    m_columns.wait_idle();
    m_paint_dirty = true;
}

std::optional<size_t> FileExplorerWidget::thumbnails_pending() const { return m_thumbs.pending(); }

void FileExplorerWidget::apply(Outcome outcome)
{
    if (outcome.reload)
        reload();
    if (outcome.select)
        if (auto index = m_folder.index_of(*outcome.select))
            m_folder.selection().select_only(*index);
    if (outcome.sheet)
        open_sheet(std::move(*outcome.sheet));
    if (outcome.operation)
        record_operation(std::move(*outcome.operation));
    if (outcome.status && (outcome.failed || !outcome.failures.empty()))
        set_failure(std::move(*outcome.status), std::move(outcome.failures));
    else if (outcome.status)
        set_status(std::move(*outcome.status));
}

void FileExplorerWidget::show_loading_state()
{
    m_loading = true;
    mark_dirty();
}

void FileExplorerWidget::show_load_error(std::string error)
{
    m_folder.show_load_error(std::move(error));
    mark_dirty();
}

void FileExplorerWidget::show_status_steady() { m_views.bubble.show_steady(); }

const kavo_ui::Button* FileExplorerWidget::status_button() const
{
    if (!m_views.bubble.visible())
        return nullptr;
    if (!m_offers.failures.empty())
        return &m_views.details_button;
    if (trash_undo_available())
        return &m_views.undo_button;
    if (m_offers.leftovers_announced && !m_offers.leftovers.empty())
        return &m_views.recover_button;
    return nullptr;
}

kavo_ui::Button* FileExplorerWidget::status_button() { return const_cast<kavo_ui::Button*>(std::as_const(*this).status_button()); }

void FileExplorerWidget::show_pending_undo(std::filesystem::path trashed_entry)
{
    m_trash.set_undo({std::move(trashed_entry)});
    set_status(i18n::t_args("files-moved-to-trash", {i18n::count_arg("count", 1)}));
    m_views.bubble.show_steady();
}

void FileExplorerWidget::set_view_mode(model::ViewMode mode)
{
    m_folder.set_view_mode(mode);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::set_zoom(int step)
{
    int clamped = settings::clamp_zoom(step);
    if (clamped == m_zoom)
        return;
    m_zoom = clamped;
    settings::write_zoom(m_config_dir, m_zoom);
    mark_dirty();
}

std::string FileExplorerWidget::window_title() const
{
    std::string name = kavo_services::lossy_utf8(m_folder.current_dir().filename());
    std::string app = i18n::t("files-app-title");
    return name.empty() ? app : name + " — " + app;
}

void FileExplorerWidget::sync(const FrameContext& ctx)
{
    m_now = ctx.now;
    // A change would move the rows under an open name field or a drag; it waits for them.
    bool rows_held = rename_open() || m_drag.active();
    if (!rows_held)
        take_folder_changes();
    if (m_folder.polled() && ctx.now >= m_next_poll_at) {
        m_next_poll_at = ctx.now + poll_interval(m_folder.entries().size());
        if (!rows_held)
            poll_folder();
    }
    sync_preview();
    take_finished_storage_change();
    take_finished_share();
    take_finished_remote_operation();
    m_versions.sync(ctx);
    m_nearby.sync(ctx.now, [this] { return !m_overlays.any_open() && !rename_open() && !m_drag.active(); });
    // The first single file selected starts loading the applications, so that its menu rarely
    // has to say it is still loading.
    if (!m_open_with.started() && m_folder.selection().selected_count() == 1 && open_with_entry())
        m_open_with.refresh(ctx.now);
    // A context menu that opened before the applications were read shows them as they arrive.
    if (m_open_with.take(ctx.now) && open_with_loading(m_overlays.menu())) {
        auto shown = m_overlays.menu().level_rects().front();
        open_context_menu({shown.left, shown.top});
    }
    pump_jobs();
    drop_close_question();
    show_folder_tally();
    drive_record_search(ctx.now);
    m_views.spinner.sync(ctx);
    m_views.bubble.sync(ctx);
}

void FileExplorerWidget::layout(const Rect& bounds, const Theme& theme)
{
    m_bounds = bounds;
    m_theme = theme;
    m_laid_out_version = m_folder.entries_version();
    auto error = load_error();
    PlaceholderState state{m_loading, &error, m_folder.entries().size(), in_trash(), &m_folder.current_dir()};
    auto placeholder = placeholder_for(state);
    using Body = ContentColumn::Body;
    bool empty_listing = placeholder && (placeholder->kind == PlaceholderKind::EmptyFolder || placeholder->kind == PlaceholderKind::EmptyTrash);
    m_views.content.set_body(!placeholder ? Body::View : empty_listing ? Body::PlaceholderOverView : Body::Placeholder);
    if (placeholder) {
        m_views.placeholder.set(placeholder->kind == PlaceholderKind::LoadError ? std::optional(Icon::Warning)
                          : placeholder->kind == PlaceholderKind::Loading ? std::nullopt
                          : placeholder->kind == PlaceholderKind::EmptyTrash ? std::optional(Icon::Trash)
                                                                             : std::optional(Icon::Folder),
                          placeholder->title, placeholder->detail);
        m_views.placeholder.set_action(placeholder->kind == PlaceholderKind::LoadError ? &m_views.retry_button : nullptr);
        m_views.spinner.set_visible(placeholder->kind == PlaceholderKind::Loading);
        m_views.placeholder.set_busy(placeholder->kind == PlaceholderKind::Loading ? &m_views.spinner : nullptr);
    } else {
        m_views.spinner.set_visible(false);
    }
    m_views.sidebar.set_current_folder(m_folder.current_dir());
    std::vector<views::PlacesSidebar::RemoteRow> remote_rows;
    for (const auto& row : m_remote.accounts())
        remote_rows.push_back({row.account.label, i18n::shown_text(std::string(remote::availability_short_text(row.availability))),
                               RemoteController::account_location(row.account.id)});
    m_views.sidebar.set_remote_rows(std::move(remote_rows));
    std::optional<views::PathBar::Inputs::NamedRoot> remote;
    if (browsing_remote() && m_remote.browsing())
        remote = views::PathBar::Inputs::NamedRoot{m_remote.browsing()->account.label,
                                                   RemoteController::location_of(*m_remote.browsing(), m_remote.browsing()->root)};
    else if (auto trash = trash_folder(); trash && in_trash())
        remote = views::PathBar::Inputs::NamedRoot{i18n::t("files-place-trash"), *trash, kavo_ui::Icon::Trash};
    m_views.path_bar.update({m_folder.current_dir(), kavo_ui::sysdirs::user_home(), m_folder.workspace_roots(), std::move(remote)});
    m_views.toolbar.update({!m_folder.back_history().empty(), !m_folder.forward_history().empty(), m_folder.current_dir().has_relative_path(), m_folder.view_mode(), is_inside_archive()});
    // The view gets the explorer's state anew on every layout; the viewport is known only once
    // the shell has placed the scroll area, so the model is handed over around it.
    views::FileView::Model model;
    model.entries = &m_folder.entries();
    model.selection = &m_folder.selection();
    model.view_mode = m_folder.view_mode();
    model.sort_by = m_folder.sort_by();
    model.sort_order = m_folder.sort_order();
    model.zoom = settings::zoom_factor(m_zoom);
    model.focused = m_gestures.focus_area == FocusArea::View && !m_views.path_bar.editing();
    model.drop_target = m_drag.view_target();
    model.renaming = renaming_index();
    model.thumbnails = [this](const model::DirectoryEntry& e) { return m_thumbs.image_for(e, m_folder); };
    // The width of a grid cell bounds the thumbnail drawn in it.
    m_thumbs.set_drawn_side(112 * model.zoom * theme.ui_scale);
    if (m_clipboard.cut && !m_clipboard.empty())
        model.is_cut = [this](const model::DirectoryEntry& e) { return m_clipboard.holds_cut(e.path); };
    set_column_sources(model);
    m_views.file_view.set_model(model);
    m_views.shell.layout(bounds, theme);
    if (m_reveal_pending) {
        scroll_to_revealed();
        m_views.shell.layout(bounds, theme);
    }
    model.viewport = m_views.scroll.viewport();
    m_views.file_view.set_model(std::move(model));
    if (auto renaming = renaming_index())
        m_rename.input().layout(m_views.file_view.rename_field_rect(*renaming, theme), theme);
    else if (m_rename.is_open())
        close_rename();  // the entry went away
    m_progress.set_bottom_gap(theme.px(56));
    m_progress.layout(m_views.scroll.viewport(), theme);
    m_preview.layout(bounds, theme);
    m_overlays.layout(bounds, theme);
}

void FileExplorerWidget::set_column_sources(views::FileView::Model& model)
{
    // The Trash's own columns at its top only: below it are ordinary folders of deleted items.
    auto trash = trash_folder();
    bool trash_top = trash && !browsing_remote() && m_folder.current_dir().lexically_normal() == *trash;
    m_columns.follow(m_folder.current_dir(), m_folder.listing_generation(), m_folder.show_hidden(), trash_top);
    // Remote and archive folders are not folders of this machine to count.
    if (!browsing_remote() && !is_inside_archive())
        model.item_count = [this](const model::DirectoryEntry& e) { return m_columns.item_count(e.path.fs()); };
    if (trash_top) {
        model.columns = views::ColumnSet::Trash;
        model.trashed_from = [this](const model::DirectoryEntry& e) { return m_columns.trashed_from(e.path.fs()); };
    }
}

void FileExplorerWidget::update_bubble()
{
    // A status that offers to list failures or to recover leftovers stays until the user saw it.
    bool offers = !m_offers.failures.empty() || (m_offers.leftovers_announced && !m_offers.leftovers.empty());
    m_views.bubble.set_held(offers, m_now);
    std::string text = status_line_text();
    if (text == m_bubble_text)
        return;
    m_bubble_text = text;
    m_views.bubble.set_text(std::move(text));
    m_views.bubble.poke(m_now);
}

void FileExplorerWidget::draw_contents(Painter& p, const Theme& theme)
{
    update_bubble();
    m_views.shell.draw(p, theme);
}

void FileExplorerWidget::draw_overlay(Painter& p, const Theme& theme)
{
    if (renaming_index()) {
        ClipScope clip(p, m_views.scroll.viewport());
        m_rename.input().draw(p, theme);
    }
    m_views.shell.draw_overlay(p, theme);
    if (auto* button = status_button()) {
        Rect bubble = m_views.bubble.bubble_rect(theme);
        float w = button->measure(0, theme).width;
        button->layout(Rect::from_xywh(bubble.right + theme.px(8), bubble.top, w, bubble.height()), theme);
        OpacityScope fade(p, m_views.bubble.opacity());
        button->draw(p, theme);
    }
    m_progress.draw(p, theme);
    m_drag.draw(p, theme);
    m_versions.draw(p, theme, m_views.shell.content_rect());
    m_preview.draw_overlay(p, theme);
    m_overlays.draw_overlay(p, theme);
}

void FileExplorerWidget::accessibility(std::vector<AccessNode>& out) const
{
    AccessNode window;
    window.role = AccessRole::Window;
    window.name = i18n::t("files-a11y-activity");
    window.value = i18n::t_args("files-a11y-current-folder", {i18n::arg("path", kavo_services::lossy_utf8(m_folder.current_dir()))});
    window.bounds = m_bounds;
    if (m_loading)
        window.states |= k_state_busy;
    m_views.shell.accessibility(window.children);
    std::string path = kavo_services::lossy_utf8(m_folder.current_dir());
    if (m_loading) {
        AccessNode loading;
        loading.role = AccessRole::Status;
        loading.name = i18n::t_args("files-loading-folder", {i18n::arg("path", path)});
        loading.states = k_state_busy;
        window.children.push_back(std::move(loading));
    } else if (load_error()) {
        AccessNode error;
        error.role = AccessRole::Status;
        // The reason alone: the text around it already says that the folder could not be opened.
        error.name = i18n::t_args("files-a11y-load-error", {i18n::arg("error", *m_folder.load_error())});
        m_views.retry_button.accessibility(error.children);
        window.children.push_back(std::move(error));
    }
    if (renaming_index())
        m_rename.input().accessibility(window.children);
    if (auto* button = status_button())
        button->accessibility(window.children);
    m_progress.accessibility(window.children);
    if (m_drag.active()) {
        AccessNode drag;
        drag.role = AccessRole::Status;
        bool copy = m_drag.shown_effect() == DragController::Effect::Copy;
        drag.name = i18n::t_args(copy ? "files-a11y-drag-copy" : "files-a11y-drag-move", {i18n::arg("what", m_drag.label())});
        window.children.push_back(std::move(drag));
    }
    m_versions.accessibility(window.children);
    m_preview.accessibility(window.children);
    m_overlays.accessibility(window.children);
    out.push_back(std::move(window));
}

nlohmann::ordered_json FileExplorerWidget::observer_snapshot() const { return native_observer::build_snapshot(*this); }

bool FileExplorerWidget::take_structure_dirty()
{
    if (m_views.shell.take_resized())
        m_structure_dirty = true;
    return std::exchange(m_structure_dirty, false);
}

bool FileExplorerWidget::take_paint_dirty()
{
    bool shell = m_views.shell.take_paint_dirty();
    shell |= m_rename.input().take_paint_dirty();
    shell |= m_overlays.take_paint_dirty();
    shell |= m_progress.take_paint_dirty();
    shell |= m_columns.take_changed();
    return std::exchange(m_paint_dirty, false) || shell;
}

std::optional<Clock::time_point> FileExplorerWidget::next_deadline() const
{
    // A watched folder tells of its changes itself; only one the kernel cannot watch is polled.
    auto deadline = m_folder.polled() ? m_next_poll_at : Clock::time_point::max();
    if (auto bubble = m_views.bubble.next_deadline())
        deadline = std::min(deadline, *bubble);
    // Progress moves while jobs run; a few redraws a second show it.
    if (!m_jobs.idle())
        deadline = std::min(deadline, m_now + std::chrono::milliseconds(100));
    if (auto records = m_records->next_deadline())
        deadline = std::min(deadline, *records);
    if (auto history = m_versions.next_deadline())
        deadline = std::min(deadline, *history);
    if (auto nearby = m_nearby.next_deadline())
        deadline = std::min(deadline, *nearby);
    if (deadline == Clock::time_point::max())
        return std::nullopt;
    return deadline;
}

bool FileExplorerWidget::wants_animation_frame() const
{
    return m_views.bubble.wants_animation_frame() || (m_views.spinner.visible() && m_views.spinner.wants_animation_frame());
}

void FileExplorerWidget::visit_children(const std::function<void(Widget&)>& fn)
{
    fn(m_views.shell);
    fn(m_progress);
    m_overlays.visit_open(fn);
}

}
