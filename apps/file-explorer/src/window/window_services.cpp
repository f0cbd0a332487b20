/*
 * Carries out the WindowHost requests of the window's controllers by forwarding each to the
 * ExplorerWindow part that owns it: status text goes to the status line, sheets to the menu
 * controller, reloads and reveals to the navigator, renames and undo history to the file
 * operations, and jobs to the window jobs. Every part is reached through the window reference
 * taken at construction, so a WindowServices must not outlive its window. apply turns one Outcome
 * into those same calls in a fixed order. open_location goes through the command runner rather
 * than straight to the navigator.
 */
#include "window/window_services.hpp"

#include "window/explorer_window.hpp"

namespace files::app {

// Passes whether the trash can undo to the status line, which picks the button it offers from that
// flag.
kavo_ui::Button* WindowHost::status_button() { return status_line().button(files().trash().undo_available()); }

// Each WindowServices starts with its own empty request queue, shared with the views through the
// handle that requests() returns.
WindowServices::WindowServices(ExplorerWindow& window, std::optional<std::filesystem::path> config_dir,
                               kavo_ui::Clock::time_point now)
    : m_window(window)
    , m_config_dir(std::move(config_dir))
    , m_requests(std::make_shared<command::RequestQueue>())
    , m_now(now)
{
}

void WindowServices::set_status(std::string text) { m_window.m_status.set(std::move(text)); }

void WindowServices::set_status(std::string text, std::vector<std::string> failures)
{
    m_window.m_status.set(std::move(text), std::move(failures));
}

void WindowServices::set_failure(std::string text, std::vector<std::string> failures)
{
    m_window.m_status.set_failure(std::move(text), std::move(failures));
}

// The reload runs first, so the selection lookup searches the folder as the reload left it. A path
// that is not found there selects nothing and is not treated as an error.
void WindowServices::apply(Outcome outcome)
{
    if (outcome.reload)
        m_window.m_nav.reload();
    if (outcome.select)
        if (auto index = shown_folder().index_of(*outcome.select))
            shown_folder().selection().select_only(*index);
    if (outcome.sheet)
        open_sheet(std::move(*outcome.sheet));
    if (outcome.operation)
        m_window.m_files.history().record(std::move(*outcome.operation));
    // The status counts as a failure when failed is set or any failure is listed. For example,
    // status "Copied 3" with failures {"a: Permission denied"} goes to set_failure. Failures
    // without a status text show nothing.
    if (outcome.status && (outcome.failed || !outcome.failures.empty()))
        set_failure(std::move(*outcome.status), std::move(outcome.failures));
    else if (outcome.status)
        set_status(std::move(*outcome.status));
}

void WindowServices::open_sheet(Sheet sheet) { m_window.m_menus.open_sheet(std::move(sheet)); }

void WindowServices::close_sheet() { m_window.m_menus.close_sheet(); }

const std::optional<Sheet>& WindowServices::sheet() const { return m_window.m_menus.sheet(); }

model::FolderModel& WindowServices::shown_folder() { return m_window.pane().folder(); }

const model::FolderModel& WindowServices::shown_folder() const { return m_window.pane().folder(); }

jobs::InvokeTracker& WindowServices::invokes() { return m_window.m_automation.invokes(); }

std::optional<kavo_ui::InvokeStatus> WindowServices::current_invoke_status() const
{
    return m_window.m_automation.current_invoke_status();
}

jobs::OperationGate& WindowServices::operations() { return m_window.m_controllers.operations; }

void WindowServices::refresh_shown_folder()
{
    // A refresh would move the rows under an open name field or a drag; it waits for them.
    if (!m_window.m_files.rename_open() && !m_window.m_input.drag().active())
        m_window.m_nav.poll_folder();
}

void WindowServices::loaded(uint64_t generation_before) { m_window.m_nav.loaded(generation_before); }

void WindowServices::open_rename(size_t index) { m_window.m_files.open_rename(index); }

void WindowServices::go_back() { m_window.m_nav.go_back(); }

jobs::JobId WindowServices::start_job(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick)
{
    return m_window.m_jobs.start(std::move(title), std::move(claims), std::move(work), quick);
}

void WindowServices::select_placed(const std::vector<std::filesystem::path>& placed) { m_window.m_files.select_placed(placed); }

void WindowServices::offer_name_of_created(const std::filesystem::path& folder, const std::filesystem::path& created)
{
    m_window.m_files.offer_name_of_created(folder, created);
}

void WindowServices::reveal(const std::filesystem::path& path) { m_window.m_nav.reveal(path); }

// Runs as an OpenPath command through execute, so opening a location follows the same path as any
// other command and returns the same result or error text.
std::expected<kavo_actions::Json, std::string> WindowServices::open_location(const std::filesystem::path& location)
{
    return execute(cmd::OpenPath{location});
}

Pane& WindowServices::active_pane() { return m_window.pane(); }

const Pane& WindowServices::active_pane() const { return m_window.pane(); }

std::expected<kavo_actions::Json, std::string> WindowServices::execute(const Command& command)
{
    return m_window.m_automation.commands().execute(command);
}

CommandRunner& WindowServices::commands() { return m_window.m_automation.commands(); }

StatusLine& WindowServices::status_line() { return m_window.m_status; }

FileOperations& WindowServices::files() { return m_window.m_files; }

const FileOperations& WindowServices::files() const { return m_window.m_files; }

ViewChoices& WindowServices::view_choices() { return m_window.m_view; }

Navigator& WindowServices::navigator() { return m_window.m_nav; }

PlacesController& WindowServices::places() { return m_window.m_places; }

MenuController& WindowServices::menus() { return m_window.m_menus; }

InputRouter& WindowServices::input() { return m_window.m_input; }

WindowJobs& WindowServices::window_jobs() { return m_window.m_jobs; }

// Lays out at the window's current bounds with the theme last given to set_theme, or with the dark
// theme if set_theme was never called.
void WindowServices::lay_out_now() { m_window.layout(m_window.bounds(), m_theme); }

}
