#pragma once

#include "collab/history_control.hpp"
#include "controllers/controller_host.hpp"
#include "controllers/versions/version_changes.hpp"
#include "model/directory_entry.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/history_mode.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::app {

// Version history as the window offers it: the desktop's history mode over the content column
// for one file, the changes of a file's history (restore a version, resolve a conflict) written
// on a worker, the review of a conflict's proposed merge, and the invokes that wait for them.
class VersionsController {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    explicit VersionsController(ControllerHost& host, std::function<void()> wake = kavo_ui::wake) : m_host(host), m_changes(std::move(wake)) {}

    // The history mode of the one entry at `indices` of the shown folder.
    Invoked show(const std::vector<size_t>& indices);
    // Selects the listed file at `path` and opens its history mode with `version` selected.
    void show_of(const std::filesystem::path& path, std::string version);
    // The history mode for one file, with a version selected when it names one.
    void open_panel(const model::DirectoryEntry& entry, std::optional<std::string> select_version = std::nullopt);
    void close_panel();
    const kavo_ui::HistoryPanel* panel() const { return m_panel.get(); }
    // Whether a change of a file's history is still out on its worker.
    bool change_pending() const { return m_changes.change_pending(); }

    // Applies a finished change and a merge review's verdict, and reads again the result of a
    // restore the platform was still applying.
    void sync(const kavo_ui::FrameContext& ctx);
    std::optional<kavo_ui::Clock::time_point> next_deadline() const;
    // The history mode over `content`, when it is open.
    void draw(kavo_ui::Painter& p, const kavo_ui::Theme& theme, const kavo_ui::Rect& content);
    void accessibility(std::vector<kavo_ui::AccessNode>& out) const;
    // The history mode is modal over the content column: while it is open it sees each event
    // first. Nothing when it left the event to the window.
    std::optional<kavo_ui::EventResult> handle_event(const kavo_ui::Event& e);

    // The history mode's buttons ("kavo.history.*"), pressed by automation; nothing when the mode
    // is closed or the id is not one of its controls.
    std::optional<Invoked> invoke_control(const std::string& id);
    // Runs a context menu command of the history block on the one selected entry; false for any
    // other command.
    bool run_menu_command(const std::string& command);
    // The history block's commands as invokes of "files.entry-command" on the entry at `index`:
    // ["restore-previous", entry] and ["resolve-conflict", entry, conflict id, strategy];
    // nothing for another kind of entry command.
    std::optional<Invoked> invoke_entry_command(const std::vector<std::string>& parts, size_t index);
    // Starts a change on a worker; the refusal, said in the status too, when it cannot start. An
    // invoke that started it is answered when it ends.
    std::expected<void, std::string> start_change(std::filesystem::path path, collab::HistoryControlRequest request);

    // The history block of an entry as published actions.
    static void add_actions(kavo_actions::Resource& resource, const model::DirectoryEntry& entry, const std::string& identity);

private:
    std::expected<void, std::string> start_command(const model::DirectoryEntry& entry, const std::string& command);
    std::expected<void, std::string> start_resolution(const model::DirectoryEntry& entry, const std::string& command);
    const model::DirectoryEntry* single_selected_entry() const;
    // Shows the file anew after a restore made a new version, and closes the mode when it asked
    // to be closed; true when it closed.
    bool take_panel_requests();
    void answer_invoke(std::string_view key, bool failed);
    void answer_restore_invoke();
    void take_finished_change();
    void take_merge_verdict();

    ControllerHost& m_host;
    VersionChanges m_changes;
    // Kept across panels: the history mode's connection to the platform's reads.
    std::shared_ptr<kavo_ui::FileHistorySource> m_source;
    std::unique_ptr<kavo_ui::HistoryPanel> m_panel;
};

}
