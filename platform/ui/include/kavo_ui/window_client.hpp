#pragma once

#include "kavo_ui/widget.hpp"
#include "kavo_services/file_uris.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace kavo_ui {

// A platform action invoked on the window's published resources.
struct ActionInvocation {
    std::string action;
    std::optional<int> effect_class;  // 0…255; absent when the caller gave none
    nlohmann::ordered_json payload;
    nlohmann::ordered_json args;
};

// The status message an invoked action ended with, and whether that outcome is a failure (a
// command that ran but did not do what it was asked, such as a paste where items failed).
struct InvokeStatus {
    std::string text;
    bool failed = false;
    // What a long operation gives its invoker when it ends; nothing keeps the invoke's own result.
    std::optional<nlohmann::ordered_json> result = std::nullopt;
};

// What the window and the automation endpoint ask of the root of a window, beyond what every
// widget answers: its title, closing, files dropped from other applications, its published
// resources with their actions, and the jobs those actions start. Every call comes on the UI
// thread.
class WindowClient {
public:
    virtual ~WindowClient() = default;

    virtual std::string window_title() const { return {}; }
    // A machine-readable description of what the window shows; null when it gives none.
    virtual nlohmann::ordered_json observer_snapshot() const { return nullptr; }

    // The typed resources with their actions that the platform may invoke.
    virtual nlohmann::ordered_json resources() { return nlohmann::ordered_json::array(); }
    virtual std::expected<nlohmann::ordered_json, std::string> invoke(const ActionInvocation& call)
    {
        return std::unexpected("no such action: " + call.action);
    }
    // The status the last invoke ended with; none when it set no status.
    virtual std::optional<InvokeStatus> last_invoke_status() const { return std::nullopt; }
    // A long operation the last invoke started and whose end that invoke's reply waits for.
    virtual std::optional<uint64_t> invoke_job() { return std::nullopt; }
    // How that job ended, once it has: the status it set (none when it set none).
    virtual std::optional<std::optional<InvokeStatus>> job_end(uint64_t /*job*/) { return std::optional<InvokeStatus>(); }
    // The running and queued jobs: [{"id","title","done","total","bytes_done","bytes_total","current","state"}].
    virtual nlohmann::ordered_json jobs() { return nlohmann::ordered_json::array(); }
    // Asks a job to stop at its next item boundary, or says why not.
    virtual std::expected<void, std::string> cancel_job(uint64_t job) { return std::unexpected("no job " + std::to_string(job)); }

    // Files another application drops at a point; `move` when the user asked for a move (Shift).
    virtual void drop_files(const kavo_services::HandedFiles& /*files*/, Point /*at*/, bool /*move*/) {}
    // Whether files dropped at this point would be taken; the drag shows the answer.
    virtual bool takes_file_drop(Point /*at*/) const { return false; }
    // Asked when the user closes the window: false keeps it open (the root asks the user first,
    // and says so later through wants_to_close).
    virtual bool can_close() { return true; }
    // True once the root itself asks for the window to close; the toolkit asks after each frame.
    virtual bool wants_to_close() const { return false; }
};

// The root of a window: the widget tree the window lays out and paints, and the window's client.
class RootWidget : public Widget, public WindowClient {};

}
