#pragma once

#include "command/command.hpp"
#include "command/request_queue.hpp"
#include "window/drag_controller.hpp"
#include "window/quick_preview.hpp"

#include "kavo_ui/events.hpp"
#include "kavo_ui/theme.hpp"
#include "kavo_ui/widget.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavo_ui {
class ProgressPanel;
}

namespace files::app {

struct ExplorerViews;
class Pane;
class VersionsController;
class WindowHost;

// Keyboard focus moves between the file view, the sidebar, the breadcrumbs, each control of the
// toolbar and the Cancel button of each progress card.
enum class FocusArea { View, Sidebar, Breadcrumbs, Toolbar, Progress };

// Where the window's keys and pointer go, and the gestures they build up: the keyboard focus,
// the press that a second one soon after turns into an open, the rubber band, a drag of entries
// and the quick preview. An event is offered in a fixed order: the floating controls, a drag in
// progress, an open menu or sheet, the preview, the history mode and the name field first; then
// the area that holds the keyboard focus; then the shell's children. Everything the input asks
// of the rest of the window goes through the host, mostly as a command.
class InputRouter {
public:
    InputRouter(WindowHost& host, ExplorerViews& views, VersionsController& versions,
                command::RequestQueueHandle requests, kavo_ui::Clock::time_point now);
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    kavo_ui::EventResult handle_event(const kavo_ui::Event& e);
    // Runs what the views asked for on the request queue, in the order they asked.
    void run_pending_requests();
    // The frame's time; the preview takes what its workers finished.
    void sync(kavo_ui::Clock::time_point now);
    // The window's bounds and theme, which the preview covers and the bubble is measured in.
    void layout(const kavo_ui::Rect& bounds, const kavo_ui::Theme& theme);

    FocusArea focus_area() const { return m_gestures.focus_area; }
    void set_focus_area(FocusArea area, std::optional<std::string> toolbar_control = std::nullopt);
    // After the progress cards changed: the focus leaves a card that went away for the files.
    void keep_progress_focus();
    // Focuses (and selects, or extends the selection to) an entry and scrolls it into view.
    void move_focus(size_t index, bool extend);
    // How far the status bubble reaches up into the view: a row under it counts as hidden.
    float bubble_cover() const;

    // What the file view asked for: a press on an entry (a second one soon after opens it), a
    // rubber band's rows, the start of a drag.
    void press_on_item(const std::filesystem::path& path);
    void apply_band(const command::BandSelect& band);
    void begin_drag(const command::DragStart& start);

    const DragController& drag() const { return m_drag; }
    // Screenshots: a drag of these paths with its pointer at a point.
    void show_drag(std::vector<std::filesystem::path> paths, kavo_ui::Point pointer);

    // The quick preview of the focused entry (Space); false when no entry is focused.
    bool open_preview();
    const QuickPreview& preview() const { return m_preview; }
    QuickPreview& preview() { return m_preview; }

private:
    Pane& pane();
    const Pane& pane() const;
    kavo_ui::ProgressPanel& progress();

    void note_pointer(const kavo_ui::PointerEvent& pointer);
    std::optional<kavo_ui::EventResult> route_to_floating(const kavo_ui::Event& e);
    kavo_ui::EventResult route_to_focus(const kavo_ui::Event& e);
    kavo_ui::EventResult route_to_shell(const kavo_ui::Event& e);

    kavo_ui::EventResult handle_key(const kavo_ui::KeyEvent& key);
    kavo_ui::EventResult handle_plain_key(const kavo_ui::KeyEvent& key);
    kavo_ui::EventResult handle_primary_key(const kavo_ui::KeyEvent& key);
    bool move_focus_by_key(const kavo_ui::KeyEvent& key);
    kavo_ui::EventResult delete_selected(const kavo_ui::KeyEvent& key);
    kavo_ui::EventResult run_key_command(const Command& command);
    void tab_focus(bool backwards);
    void open_new_window();

    void update_drop_feedback(kavo_ui::Point p);
    kavo_ui::EventResult handle_drag(const kavo_ui::PointerEvent& e);
    void drop(kavo_ui::Point at);
    void end_drag();

    kavo_ui::EventResult route_to_preview(const kavo_ui::Event& e);
    void sync_preview();
    void preview_entry_at(size_t index);

    WindowHost& m_host;
    ExplorerViews& m_views;
    VersionsController& m_versions;
    command::RequestQueueHandle m_requests;
    kavo_ui::Clock::time_point m_now;
    kavo_ui::Rect m_bounds;
    kavo_ui::Theme m_theme = kavo_ui::dark_theme();

    // The user's gestures in progress: where the keyboard focus is, the last press (a second one
    // soon after opens), and the selection a Primary-held rubber band adds to.
    struct Gestures {
        FocusArea focus_area = FocusArea::View;
        // The progress card whose Cancel button has the focus.
        std::optional<uint64_t> progress_row;
        struct LastPress {
            std::filesystem::path path;
            kavo_ui::Clock::time_point at;
        };
        std::optional<LastPress> last_press;
        std::vector<size_t> band_base;
    };
    Gestures m_gestures;
    DragController m_drag;
    QuickPreview m_preview;
    // The listing the preview last checked its entry against.
    uint64_t m_preview_entries_version = 0;
};

}
