#pragma once

#include "window/automation.hpp"
#include "window/explorer_views.hpp"
#include "window/file_operations.hpp"
#include "window/input_router.hpp"
#include "window/menu_controller.hpp"
#include "window/navigator.hpp"
#include "window/overlays.hpp"
#include "window/places_controller.hpp"
#include "window/status_line.hpp"
#include "window/thumbnail_binder.hpp"
#include "window/view_choices.hpp"
#include "window/window_controllers.hpp"
#include "window/window_jobs.hpp"
#include "window/window_services.hpp"
#include "pane/tab_set.hpp"

#include "kavo_ui/action_channel.hpp"
#include "kavo_ui/window_client.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace files::app {

// The window: the root widget the toolkit drives. It holds the tabs and their panes, the views
// around them, and the parts that do the window's work (status, view choices, navigation, file
// operations, input, places, menus and sheets, automation, jobs) with the feature controllers;
// they reach each other through the window's services, never through this class.
class ExplorerWindow final : public kavo_ui::RootWidget, public kavo_ui::ActionChannelParticipant {
public:
    // Builds the widget and lists the start folder (a failed listing starts with no entries).
    static std::unique_ptr<ExplorerWindow> create(std::optional<std::filesystem::path> config_dir,
                                                  std::filesystem::path start_folder,
                                                  kavo_ui::Clock::time_point now = kavo_ui::Clock::now());
    ~ExplorerWindow() override;

    // The pane commands act on, and the panes of the shown tab in order.
    Pane& pane() { return m_tabs.pane(); }
    const Pane& pane() const { return m_tabs.pane(); }
    size_t pane_count() const { return m_tabs.active().panes.size(); }
    const Pane& pane_at(size_t index) const { return *m_tabs.active().panes.at(index); }
    // Opens a folder in a second pane beside the first; it becomes the active one.
    Pane& add_pane(std::filesystem::path folder);

    // The window's parts, for the desktop's requests, scenes and tests.
    WindowServices& services() { return m_services; }
    StatusLine& status() { return m_status; }
    const StatusLine& status() const { return m_status; }
    Navigator& navigator() { return m_nav; }
    ViewChoices& view_choices() { return m_view; }
    FileOperations& files() { return m_files; }
    const FileOperations& files() const { return m_files; }
    InputRouter& input() { return m_input; }
    MenuController& menus() { return m_menus; }
    PlacesController& places() { return m_places; }
    CommandRunner& commands() { return m_automation.commands(); }
    Automation& automation() { return m_automation; }
    WindowJobs& window_jobs() { return m_jobs; }
    Controllers& controllers() { return m_controllers; }
    ExplorerViews& views() { return m_views; }
    const ThumbnailBinder& thumbnails() const { return m_thumbs; }

    // Screenshot scenes show states the window only passes through.
    void show_loading_state();
    void show_load_error(std::string error);
    // A move to Trash that can be undone, with its status and Undo control.
    void show_pending_undo(std::filesystem::path trashed_entry);
    // Waits until every thumbnail asked for is made, and the folder item counts and the Trash's
    // records asked for are in.
    void wait_for_thumbnails();
    void wait_for_columns();

    // Widget interface.
    void sync(const kavo_ui::FrameContext&) override;
    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme&) override;
    void draw_contents(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    void draw_overlay(kavo_ui::Painter&, const kavo_ui::Theme&) override;
    kavo_ui::EventResult handle_event(const kavo_ui::Event& e) override { return m_input.handle_event(e); }
    void accessibility(std::vector<kavo_ui::AccessNode>&) const override;
    nlohmann::ordered_json observer_snapshot() const override;
    nlohmann::ordered_json resources() override { return m_automation.resources(); }
    std::expected<nlohmann::ordered_json, std::string> invoke(const kavo_ui::ActionInvocation& call) override { return m_automation.invoke(call); }
    std::optional<kavo_ui::InvokeStatus> last_invoke_status() const override { return m_automation.last_invoke_status(); }
    std::optional<uint64_t> invoke_job() override { return m_automation.invoke_job(); }
    std::optional<std::optional<kavo_ui::InvokeStatus>> job_end(uint64_t job) override { return m_automation.job_end(job); }
    nlohmann::ordered_json jobs() override { return m_automation.jobs(); }
    std::expected<void, std::string> cancel_job(uint64_t job) override { return m_jobs.cancel(job); }
    bool can_close() override { return m_jobs.can_close(); }
    void drop_files(const kavo_services::HandedFiles& files, kavo_ui::Point at, bool move) override { m_files.drop_files(files, at, move); }
    bool takes_file_drop(kavo_ui::Point at) const override { return m_files.takes_file_drop(at); }
    bool wants_to_close() const override { return m_jobs.close_was_confirmed(); }
    std::vector<nlohmann::ordered_json> take_action_requests() override { return m_controllers.nearby.take_action_requests(); }
    std::vector<nlohmann::ordered_json> waiting_action_requests() const override
    {
        return m_controllers.nearby.waiting_action_requests();
    }
    std::expected<void, std::string> action_reply(uint64_t seq, const nlohmann::ordered_json& reply) override
    {
        return m_controllers.nearby.action_reply(seq, reply);
    }
    bool take_structure_dirty() override;
    bool take_paint_dirty() override;
    std::optional<kavo_ui::Clock::time_point> next_deadline() const override;
    bool wants_animation_frame() const override;
    std::string window_title() const override;
    void visit_children(const std::function<void(kavo_ui::Widget&)>&) override;

private:
    friend class WindowServices;

    ExplorerWindow(std::optional<std::filesystem::path> config_dir, std::filesystem::path start_folder,
                   kavo_ui::Clock::time_point now, kavo_ui::UserDirs user_dirs, views::Favorites favorites);
    // Makes another pane of the shown tab the one commands act on.
    void activate_pane(size_t index);

    WindowServices m_services;
    TabSet m_tabs;
    ExplorerViews m_views;
    StatusLine m_status{m_services, m_views};
    ViewChoices m_view{m_services, m_services.config_dir(), m_views.shell};
    ThumbnailBinder m_thumbs;
    Controllers m_controllers{m_services};
    Overlays m_overlays;
    FileOperations m_files{m_services, m_views, m_overlays, m_controllers.archives, m_controllers.remote};
    InputRouter m_input{m_services, m_views, m_controllers.versions, m_services.requests(), m_services.now()};
    Navigator m_nav{m_services, {m_controllers.remote, m_controllers.search, m_controllers.share, m_status, m_view}};
    // The favourites and the other places beside the files; the menus and sheets, with the
    // items of the controllers.
    PlacesController m_places{m_services, m_views, m_files.undo_history(), m_controllers.remote};
    MenuController m_menus{m_services, m_views, m_overlays, m_places, m_files.undo_history(),
                           {m_controllers.remote, m_controllers.share, m_controllers.nearby, m_controllers.versions, m_controllers.availability},
                           m_services.now()};
    // The command execution, and the window as scripts see it.
    Automation m_automation{m_services, m_views,
                            {m_controllers.archives, m_controllers.availability, m_controllers.versions, m_controllers.remote,
                             m_controllers.search, m_controllers.share, m_controllers.nearby, m_menus.open_with()}};
    // Last, so that it goes first: its workers are cancelled and joined before anything else of
    // the window is destroyed.
    WindowJobs m_jobs{m_services, m_services.now(),
                      {[this](jobs::JobId id) { m_automation.job_ended(id); }, [this] { m_input.keep_progress_focus(); }}};
};

}
