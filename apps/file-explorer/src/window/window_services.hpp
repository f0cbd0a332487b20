#pragma once

#include "command/request_queue.hpp"
#include "window/window_host.hpp"

#include "kavo_ui/theme.hpp"
#include "kavo_ui/widgets.hpp"

#include <filesystem>
#include <optional>

namespace files::app {

class ExplorerWindow;

// The window as its parts and controllers see it: each request goes to the part that owns what
// it asks for. It also holds what the window's frame shares with them: the frame's time, the
// theme and bounds of the last layout, the queue the views report on, whether the next frame
// needs a layout or only a redraw.
class WindowServices final : public WindowHost {
public:
    WindowServices(ExplorerWindow& window, std::optional<std::filesystem::path> config_dir, kavo_ui::Clock::time_point now);
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    const std::optional<std::filesystem::path>& config_dir() const { return m_config_dir; }
    const command::RequestQueueHandle& requests() const { return m_requests; }
    const kavo_ui::Clock::time_point& now() const { return m_now; }
    void set_now(kavo_ui::Clock::time_point now) { m_now = now; }
    const kavo_ui::Theme& theme() const { return m_theme; }
    void set_theme(const kavo_ui::Theme& theme) { m_theme = theme; }
    bool structure_dirty() const { return m_structure_dirty; }
    bool take_structure_dirty() { return std::exchange(m_structure_dirty, false); }
    bool take_paint_dirty() { return std::exchange(m_paint_dirty, false); }
    // A status that counts failures keeps each of them ("path: reason") for the sheet that lists
    // them.
    void set_status(std::string text, std::vector<std::string> failures);

    // The controllers' host.
    void set_status(std::string text) override;
    void set_failure(std::string text, std::vector<std::string> failures = {}) override;
    void apply(Outcome outcome) override;
    void open_sheet(Sheet sheet) override;
    void close_sheet() override;
    const std::optional<Sheet>& sheet() const override;
    model::FolderModel& shown_folder() override;
    const model::FolderModel& shown_folder() const override;
    jobs::InvokeTracker& invokes() override;
    std::optional<kavo_ui::InvokeStatus> current_invoke_status() const override;
    jobs::OperationGate& operations() override;
    void mark_dirty() override { m_structure_dirty = true; }
    void refresh_shown_folder() override;
    void loaded(uint64_t generation_before) override;
    void open_rename(size_t index) override;
    void go_back() override;
    jobs::JobId start_job(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick = false) override;
    void select_placed(const std::vector<std::filesystem::path>& placed) override;
    void offer_name_of_created(const std::filesystem::path& folder, const std::filesystem::path& created) override;
    void reveal(const std::filesystem::path& path) override;
    std::expected<kavo_actions::Json, std::string> open_location(const std::filesystem::path& location) override;

    // The window's parts.
    Pane& active_pane() override;
    const Pane& active_pane() const override;
    std::expected<kavo_actions::Json, std::string> execute(const Command& command) override;
    CommandRunner& commands() override;
    StatusLine& status_line() override;
    FileOperations& files() override;
    const FileOperations& files() const override;
    ViewChoices& view_choices() override;
    Navigator& navigator() override;
    PlacesController& places() override;
    MenuController& menus() override;
    InputRouter& input() override;
    WindowJobs& window_jobs() override;
    void lay_out_now() override;
    void mark_paint_dirty() override { m_paint_dirty = true; }

private:
    ExplorerWindow& m_window;
    std::optional<std::filesystem::path> m_config_dir;
    command::RequestQueueHandle m_requests;
    kavo_ui::Clock::time_point m_now;
    kavo_ui::Theme m_theme = kavo_ui::dark_theme();
    bool m_structure_dirty = true;
    bool m_paint_dirty = false;
};

}
