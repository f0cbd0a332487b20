#pragma once

#include "command/app_id.hpp"
#include "command/request_queue.hpp"
#include "kavo_ui/history_mode.hpp"
#include "command/command.hpp"
#include "controllers/archive/archive_controller.hpp"
#include "controllers/availability/availability_controller.hpp"
#include "files_app/window_host.hpp"
#include "controllers/search/search_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "controllers/transfer/transfer_controller.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "files_app/automation.hpp"
#include "files_app/command_runner.hpp"
#include "files_app/content_column.hpp"
#include "files_app/pane_row.hpp"
#include "pane/pane.hpp"
#include "command/command_table.hpp"
#include "files_app/menu_controller.hpp"
#include "files_app/places_controller.hpp"
#include "command/sheet.hpp"
#include "files_app/quick_preview.hpp"
#include "files_app/thumbnail_binder.hpp"
#include "files_app/trash_controller.hpp"
#include "command/outcome.hpp"
#include "settings/favorites_file.hpp"
#include "files_app/overlays.hpp"
#include "files_app/explorer_views.hpp"
#include "files_app/drag_controller.hpp"
#include "files_app/input_router.hpp"
#include "files_app/file_operations.hpp"
#include "files_app/rename_controller.hpp"
#include "files_app/status_line.hpp"
#include "files_app/navigator.hpp"
#include "files_app/view_choices.hpp"
#include "model/directory_entry.hpp"
#include "model/folder_model.hpp"
#include "model/natural_order.hpp"
#include "settings/view_file.hpp"
#include "controllers/nearby/nearby_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "fileops/file_clipboard.hpp"
#include "fileops/leftovers.hpp"
#include "fileops/templates.hpp"
#include "fileops/transfer_engine.hpp"
#include "jobs/invoke_tracker.hpp"
#include "jobs/job_manager.hpp"
#include "jobs/undo_history.hpp"
#include "kavo_services/thumbnails.hpp"
#include "kavo_trash/trash.hpp"
#include "settings/favorites.hpp"
#include "views/file_view/file_view.hpp"
#include "views/file_view/type_ahead.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/action_channel.hpp"
#include "kavo_ui/context_menu.hpp"
#include "kavo_ui/progress_panel.hpp"
#include "kavo_ui/text_input.hpp"
#include "kavo_ui/selection_model.hpp"
#include "kavo_ui/show_request.hpp"
#include "kavo_ui/widgets.hpp"
#include "kavo_ui/window_client.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace files::app {

// The single root widget: owns the window's state and every child widget.
class FileExplorerWidget final : public kavo_ui::RootWidget, public kavo_ui::ActionChannelParticipant, public WindowHost {
public:
    // Builds the widget and lists the start folder (a failed listing starts with no entries).
    static std::unique_ptr<FileExplorerWidget> create(std::optional<std::filesystem::path> config_dir,
                                                      std::filesystem::path start_folder,
                                                      kavo_ui::Clock::time_point now = kavo_ui::Clock::now());
    ~FileExplorerWidget() override;

    // Navigation and loading.
    void navigate(const std::filesystem::path& path) { m_nav.navigate(path); }
    void go_back() override { m_nav.go_back(); }
    void go_forward() { m_nav.go_forward(); }
    void go_up() { m_nav.go_up(); }
    void reload() { m_nav.reload(); }
    void poll_folder() { m_nav.poll_folder(); }

    // Settings and status. A status that counts failures keeps each of them ("path: reason") for
    // the sheet that lists them.
    void set_status(std::string text) override;
    void set_status(std::string text, std::vector<std::string> failures);
    // A status that tells of a failure; scripts that invoked the command see it as one.
    void set_failure(std::string text, std::vector<std::string> failures = {}) override;
    void set_view_mode(model::ViewMode mode) { m_view.set_view_mode(mode); }
    void set_sort(model::SortBy key) { m_view.set_sort(key); }
    void sort_by_column(model::SortBy key) { m_view.sort_by_column(key); }
    void set_sort_order(model::SortOrder order) { m_view.set_sort_order(order); }
    void set_show_hidden(bool show) { m_view.set_show_hidden(show); }
    void set_number_order(model::NumberOrder order) { m_view.set_number_order(order); }
    void set_zoom(int step) { m_view.set_zoom(step); }

    const std::filesystem::path& current_dir() const { return pane().folder().current_dir(); }
    const std::vector<std::filesystem::path>& back_history() const { return pane().folder().back_history(); }
    const std::vector<std::filesystem::path>& forward_history() const { return pane().folder().forward_history(); }
    const model::EntryList& entries() const { return pane().folder().entries(); }
    const kavo_ui::SelectionModel& selection() const { return pane().folder().selection(); }
    kavo_ui::SelectionModel& selection() { return pane().folder().selection(); }
    bool show_hidden() const { return pane().folder().show_hidden(); }
    model::SortBy sort_by() const { return pane().folder().sort_by(); }
    model::SortOrder sort_order() const { return pane().folder().sort_order(); }
    model::ViewMode view_mode() const { return pane().folder().view_mode(); }
    int zoom() const { return m_view.zoom(); }
    ViewChoices& view_choices() override { return m_view; }
    bool loading() const { return pane().loading(); }
    // The placeholder's text for a folder that could not be listed.
    std::optional<std::string> load_error() const { return pane().load_error(); }
    const std::optional<std::string>& status_message() const { return m_status.message(); }
    bool structure_dirty() const { return m_structure_dirty; }
    uint64_t listing_generation() const { return pane().folder().listing_generation(); }
    const std::optional<std::filesystem::path>& config_dir() const { return m_config_dir; }
    const std::filesystem::path& thumbnail_cache_dir() const { return m_thumbs.cache_dir(); }
    // The keys, the pointer and the gestures they build up: the focus, a drag, the quick preview.
    InputRouter& input() { return m_input; }
    kavo_ui::Clock::time_point next_poll_at() const { return pane().next_poll_at(); }
    // Whether the shown folder is listed again on a timer, the kernel not telling of its changes.
    bool folder_polled() const { return pane().folder().polled(); }
    const command::RequestQueueHandle& requests() const { return m_requests; }
    // The Trash folder this user's deleted files go to, when it can be located.
    std::optional<std::filesystem::path> trash_folder() const { return TrashController::folder(); }
    kavo_ui::NavShell& shell() { return m_views.shell; }
    views::PathBar& path_bar() { return pane().path_bar(); }
    views::FileToolbar& toolbar() { return m_views.toolbar; }
    const views::FileView& file_view() const { return pane().file_view(); }
    // The pane commands act on, and every pane of the window in order.
    Pane& pane() { return *m_panes[m_active_pane]; }
    const Pane& pane() const { return *m_panes[m_active_pane]; }
    Pane& active_pane() override { return pane(); }
    const Pane& active_pane() const override { return pane(); }
    StatusLine& status_line() override { return m_status; }
    size_t pane_count() const { return m_panes.size(); }
    const Pane& pane_at(size_t index) const { return *m_panes.at(index); }
    // Opens a folder in a new pane beside the others; it becomes the active one.
    Pane& add_pane(std::filesystem::path folder);

    // The one command execution behind every button, menu item, key, request and invocation.
    std::expected<kavo_actions::Json, std::string> execute(const Command& command) override { return m_automation.commands().execute(command); }
    CommandRunner& commands() { return m_automation.commands(); }
    // The window as scripts see it: its published resources, their invocations and the jobs they start.
    Automation& automation() { return m_automation; }
    FolderSituation folder_situation() const override { return m_automation.commands().folder_situation(); }
    bool is_inside_archive() const { return pane().folder().archive().has_value(); }
    // The file view shows a folder of a remote account.
    bool browsing_remote() const { return pane().folder().presenting(); }
    const RemoteAccounts& remote_accounts() const { return m_remote.accounts(); }
    // Opens an account with a listing of its root given here instead of read from its server.
    bool show_remote_listing(const RemoteAccounts::AccountRow& row, std::vector<remote::RemoteEntry> entries)
    {
        return m_remote.show_listing(row, std::move(entries));
    }
    // The clipboard, the name field, new items, drops, the Trash, undo and Properties.
    FileOperations& files() override { return m_files; }
    const FileOperations& files() const override { return m_files; }
    void open_rename(size_t index) override { m_files.open_rename(index); }
    // Long operations run as jobs off the window's thread; tests and screenshots wait for them.
    void wait_for_jobs();
    std::vector<jobs::JobInfo> running_jobs() const;
    const kavo_ui::ProgressPanel& progress_panel() const { return m_progress; }
    // Screenshots: progress cards shown at once, without their delay.
    void show_progress_steady() { m_progress_steady = true; refresh_progress(); }
    // Whether a storage action's writes are still out on their worker.
    bool storage_change_running() const { return m_availability.running(); }
    // Whether a change of a file's history is still out on its worker.
    bool history_change_pending() const { return m_versions.change_pending(); }
    const kavo_ui::HistoryPanel* history_panel() const { return m_versions.panel(); }

    // The status line: the status message or the item count, with the selection count.
    std::string status_line_text() const { return m_status.text(); }
    bool in_trash() const { return TrashController::contains(pane().folder().current_dir()); }

    // Menus and sheets (at most one of each is open), and the places beside the files.
    MenuController& menus() { return m_menus; }
    const MenuController& menus() const { return m_menus; }
    PlacesController& places() override { return m_places; }
    const PlacesController& places() const { return m_places; }
    void open_sheet(Sheet sheet) override { m_menus.open_sheet(std::move(sheet)); }
    void close_sheet() override { m_menus.close_sheet(); }
    const std::optional<Sheet>& sheet() const override { return m_menus.sheet(); }

    // Screenshot scenes show states the window only passes through.
    void show_loading_state();
    void show_load_error(std::string error);
    void show_status_steady();
    // Screenshots: a move to Trash that can be undone, with its status and Undo control.
    void show_pending_undo(std::filesystem::path trashed_entry);
    // Screenshots: the history mode of a listed file, with a version selected.
    void show_version_history_of(const std::filesystem::path& path, std::string version) { m_versions.show_of(path, std::move(version)); }
    // Waits until every thumbnail asked for is made (screenshots of thumbnails).
    void wait_for_thumbnails();
    // Waits until the folder item counts and the Trash's records asked for are in.
    void wait_for_columns();
    // Outstanding thumbnail requests; nothing when there is no thumbnail service.
    std::optional<size_t> thumbnails_pending() const;

    // The collaborative records the desktop search finds.
    const record_index::RecordSearch& record_search() const { return m_search.search(); }
    // Nearby Send: the platform's nearby state and the commands posted to it.
    const nearby::NearbyModel& nearby() const { return m_nearby.model(); }
    void nearby_send(const std::vector<size_t>& indices, const nearby::NearbyId& device) { m_nearby.send(indices, device); }

    // The desktop's requests: open a folder, select items in theirs, or show an item's properties.
    std::expected<void, std::string> show_paths(const std::vector<std::filesystem::path>& paths, kavo_ui::ShowKind kind);
    // Opens the folder holding the item and selects and focuses it, scrolled into view.
    void reveal(const std::filesystem::path& path) override;
    std::expected<kavo_actions::Json, std::string> open_location(const std::filesystem::path& location) override;
    void open_typed_path(const std::filesystem::path& path);

    // Widget interface.
    void sync(const kavo_ui::FrameContext&) override;
    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    void draw_overlay(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event&) override;
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    nlohmann::ordered_json observer_snapshot() const override;
    nlohmann::ordered_json resources() override { return m_automation.resources(); }
    std::expected<nlohmann::ordered_json, std::string> invoke(const kavo_ui::ActionInvocation& call) override { return m_automation.invoke(call); }
    std::optional<kavo_ui::InvokeStatus> last_invoke_status() const override { return m_automation.last_invoke_status(); }
    std::optional<uint64_t> invoke_job() override { return m_automation.invoke_job(); }
    std::optional<std::optional<kavo_ui::InvokeStatus>> job_end(uint64_t job) override { return m_automation.job_end(job); }
    nlohmann::ordered_json jobs() override { return m_automation.jobs(); }
    std::expected<void, std::string> cancel_job(uint64_t job) override { return m_automation.cancel_job(job); }
    bool can_close() override;
    void drop_files(const kavo_services::HandedFiles& files, kavo_ui::Point at, bool move) override { m_files.drop_files(files, at, move); }
    bool takes_file_drop(kavo_ui::Point at) const override { return m_files.takes_file_drop(at); }
    bool wants_to_close() const override { return m_close_confirmed; }
    std::vector<nlohmann::ordered_json> take_action_requests() override { return m_nearby.take_action_requests(); }
    std::vector<nlohmann::ordered_json> waiting_action_requests() const override { return m_nearby.waiting_action_requests(); }
    std::expected<void, std::string> action_reply(uint64_t seq, const nlohmann::ordered_json& reply) override
    {
        return m_nearby.action_reply(seq, reply);
    }
    bool take_structure_dirty() override;
    bool take_paint_dirty() override;
    std::optional<kavo_ui::Clock::time_point> next_deadline() const override;
    bool wants_animation_frame() const override;
    std::string window_title() const override;
    void visit_children(const std::function<void(kavo_ui::Widget&)>&) override;

private:
    // The status the window shows now, as an invoke's answer.
    std::optional<kavo_ui::InvokeStatus> current_invoke_status() const override { return m_automation.current_invoke_status(); }
    FileExplorerWidget(std::optional<std::filesystem::path> config_dir, std::filesystem::path start_folder,
                       kavo_ui::Clock::time_point now, kavo_ui::UserDirs user_dirs, views::Favorites favorites);

    void mark_dirty() override { m_structure_dirty = true; }
    void mark_paint_dirty() override { m_paint_dirty = true; }
    void lay_out_now() override { layout(m_bounds, m_theme); }
    bool menu_or_sheet_open() const override { return m_overlays.any_open(); }
    void refresh_shown_folder() override { if (!m_files.rename_open() && !m_input.drag().active()) poll_folder(); }
    model::FolderModel& shown_folder() override { return pane().folder(); }
    const model::FolderModel& shown_folder() const override { return pane().folder(); }
    jobs::InvokeTracker& invokes() override { return m_automation.invokes(); }
    jobs::OperationGate& operations() override { return m_operations; }
    // What the other parts of the window ask of the menus and the places.
    kavo_ui::EventResult handle_menu_and_sheet(const kavo_ui::Event& e) override { return m_menus.handle_menu_and_sheet(e); }
    void open_context_menu(kavo_ui::Point at) override { m_menus.open_context_menu(at); }
    void open_context_menu_at_focus() override { m_menus.open_context_menu_at_focus(); }
    void open_menu_at_focus(MenuItems items) override { m_menus.open_menu(std::move(items), m_menus.menu_key_position(), std::nullopt); }
    void open_main_menu_at_button() override { m_menus.open_main_menu_at_button(); }
    void control_activated(const std::string& action, std::optional<size_t> index) override { m_menus.control_activated(action, index); }
    kavo_ui::EventResult begin_location_edit() override { return m_menus.begin_location_edit(); }
    void step_favourites(const jobs::Operation& operation, bool undo) override { m_places.step_favourites(operation, undo); }
    void activate_pane(size_t index);
    // Hands the panes, named after their folders, to the row that lays them out side by side.
    void show_panes();
    // After the folder model listed anew: the status that every load clears.
    void loaded(uint64_t generation_before) override { m_nav.loaded(generation_before); }
    void run_pending_requests() override;
    // File operations.
    bool jobs_free_for(const jobs::JobClaims& claims) const override { return m_jobs.free_for(claims); }
    const DragController& drag() const override { return m_input.drag(); }
    // Jobs: quick work that nothing running touches is done at once; anything else is queued.
    jobs::JobId start_job(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick = false) override;
    void pump_jobs();
    void job_ended(jobs::JobId id);
    void refresh_progress();
    void close_confirmed() override;
    void drop_close_question();
    void select_placed(const std::vector<std::filesystem::path>& placed) override { m_files.select_placed(placed); }
    void offer_name_of_created(const std::filesystem::path& folder, const std::filesystem::path& created) override
    {
        m_files.offer_name_of_created(folder, created);
    }
    // The control beside the status, when the status offers one: Details for failures it
    // counts, Undo after a move to Trash, Recover when interrupted operations left data here.
    const kavo_ui::Button* status_button() const { return m_status.button(m_files.trash().undo_available()); }
    kavo_ui::Button* status_button() override { return m_status.button(m_files.trash().undo_available()); }
    CommandContext command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const override
    {
        return m_automation.commands().command_context(selection, folder_is_directory);
    }
    void show_failures() { m_status.show_failures(); }
    void recover_leftovers() { m_status.recover_leftovers(); }
    void scroll_to_revealed();
    // Carries out what a controller's operation asks of the window.
    void apply(Outcome outcome) override;
    views::FileView::Model view_model(Pane& shown);
    void set_column_sources(views::FileView::Model& model, Pane& shown);

    // Window state.
    bool m_structure_dirty = true;
    bool m_paint_dirty = false;
    kavo_ui::Clock::time_point m_now;
    kavo_ui::Theme m_theme = kavo_ui::dark_theme();
    std::optional<std::filesystem::path> m_config_dir;
    command::RequestQueueHandle m_requests;
    // The panes, at least one, and the one commands act on.
    std::vector<std::unique_ptr<Pane>> m_panes;
    size_t m_active_pane = 0;

    ExplorerViews m_views;
    Navigator m_nav{*this, {m_remote, m_search, m_share, m_status, m_view}};
    StatusLine m_status{*this, m_views};
    ViewChoices m_view{*this, m_config_dir, m_views.shell};
    ThumbnailBinder m_thumbs;
    // One remote operation or service request at a time.
    jobs::OperationGate m_operations;
    AvailabilityController m_availability{*this};
    // Remote accounts: their operations, the account folder shown and the navigation in it.
    RemoteController m_remote{*this};
    // Version history: the history mode of a file, changes of its history, the merge review.
    VersionsController m_versions{*this};
    ArchiveController m_archives{*this};
    Overlays m_overlays;
    FileOperations m_files{*this, m_views, m_overlays, m_archives, m_remote};
    InputRouter m_input{*this, m_views, m_progress, m_versions, m_requests, m_now};
    kavo_ui::ProgressPanel m_progress;
    bool m_progress_steady = false;
    bool m_close_confirmed = false;
    SearchController m_search{*this};
    ShareController m_share{*this};
    // Nearby Send: the platform's nearby state, its requests and replies, sheets and invokes.
    NearbyController m_nearby;
    // The favourites and the other places beside the files; the menus and sheets, with the
    // items of the controllers above.
    PlacesController m_places{*this, m_views, m_files.undo_history(), m_remote};
    MenuController m_menus{*this, m_views, m_overlays, m_places, m_files.undo_history(),
                           {m_remote, m_share, m_nearby, m_versions, m_availability}, m_now};
    // The command execution, and the window as scripts see it.
    Automation m_automation{*this, m_views,
                            {m_archives, m_availability, m_versions, m_remote, m_search, m_share, m_nearby, m_menus.open_with()}, m_jobs};
    // Last, so that it goes first: its workers are cancelled and joined before anything else of
    // the window is destroyed.
    jobs::JobManager m_jobs;
};

}
