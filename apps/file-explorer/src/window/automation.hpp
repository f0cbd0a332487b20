#pragma once

#include "command/command_table.hpp"
#include "window/command_runner.hpp"
#include "jobs/invoke_tracker.hpp"
#include "jobs/job_manager.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/window_client.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace files::app {

struct ExplorerViews;
class WindowHost;

// The window as scripts and the platform see it: the resources it publishes with their actions,
// the invocations of those actions, and the jobs an invocation started, with the status each
// ended with; and the command execution those actions, like every button, key and menu item,
// go through. Every call comes on the window's thread. An invocation runs what the views asked
// for first, so that it acts on the state the user sees; it then ends with the status it set,
// or with none when it set none.
class Automation {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    // The job manager may still be under construction: it is asked only once the window runs.
    Automation(WindowHost& host, ExplorerViews& views, FeatureControllers controllers)
        : m_host(host), m_views(views), m_commands(host, controllers), m_controllers(controllers)
    {
    }

    CommandRunner& commands() { return m_commands; }
    const CommandRunner& commands() const { return m_commands; }

    Invoked invoke(const kavo_ui::ActionInvocation& call);
    std::optional<kavo_ui::InvokeStatus> last_invoke_status() const { return m_last_invoke_status; }
    // The status the window shows now, as an invoke's answer.
    std::optional<kavo_ui::InvokeStatus> current_invoke_status() const;

    // The published resources, in their published order, and the folder shown as one of them.
    nlohmann::ordered_json resources();
    std::vector<kavo_actions::Resource> resource_list() const;
    kavo_actions::Resource folder_resource(bool is_dir) const;
    std::optional<size_t> entry_index_by_identity(std::string_view identity) const;

    // The invokes that wait for the end of their job or of work elsewhere.
    jobs::InvokeTracker& invokes() { return m_invokes; }
    // A job ended: the invoke that started it, when it was the last one, ends with the status now.
    void job_ended(jobs::JobId id);
    std::optional<uint64_t> invoke_job();
    std::optional<std::optional<kavo_ui::InvokeStatus>> job_end(uint64_t job);
    nlohmann::ordered_json jobs() const;
    std::expected<void, std::string> cancel_job(uint64_t job);

private:
    // Every published action has one handler, found by its action name.
    using Handler = Invoked (Automation::*)(const kavo_ui::ActionInvocation& call);
    static const std::unordered_map<std::string_view, Handler>& handlers();
    static Handler command_handler(const CommandRow& row);

    Invoked dispatch_invocation(const kavo_ui::ActionInvocation& call);
    Invoked invoke_refresh(const kavo_ui::ActionInvocation& call);
    Invoked invoke_control(const kavo_ui::ActionInvocation& call);
    Invoked invoke_segment(const kavo_ui::ActionInvocation& call);
    Invoked invoke_remote(const kavo_ui::ActionInvocation& call);
    Invoked invoke_reveal_record(const kavo_ui::ActionInvocation& call);
    Invoked invoke_folder_command(const kavo_ui::ActionInvocation& call);
    Invoked invoke_new_folder(const kavo_ui::ActionInvocation& call);
    Invoked invoke_open(const kavo_ui::ActionInvocation& call);
    Invoked invoke_new_from_template(const kavo_ui::ActionInvocation& call);
    Invoked invoke_entry_command(const kavo_ui::ActionInvocation& call);
    Invoked invoke_paste(const kavo_ui::ActionInvocation& call);
    Invoked invoke_rename(const kavo_ui::ActionInvocation& call);
    Invoked invoke_platform_action(const kavo_ui::ActionInvocation& call);
    // The entry commands of one listed entry, as its resource publishes them.
    kavo_actions::Resource entry_resource(const model::DirectoryEntry& entry, const std::string& identity, const FolderSituation& situation,
                                          std::optional<bool>& share_service) const;
    void add_templates_and_places(std::vector<kavo_actions::Resource>& out, bool is_dir) const;
    void add_controls(std::vector<kavo_actions::Resource>& out) const;

    WindowHost& m_host;
    ExplorerViews& m_views;
    CommandRunner m_commands;
    FeatureControllers m_controllers;
    jobs::InvokeTracker m_invokes;
    std::optional<kavo_ui::InvokeStatus> m_last_invoke_status;
};

}
