/*
 * Declares the Qt window that owns the application's root widget. It also holds the frame timers,
 * the cross-thread wake state, the automation server, the file manager service and the
 * accessibility bridge. Its public calls serve both the window's own event handlers and the
 * automation adapter.
 */
#pragma once

#include "kavo_ui/click_counter.hpp"
#include "kavo_ui/launch.hpp"
#include "kavo_ui/theme.hpp"
#include "kavo_ui/window_client.hpp"

#include <QTimer>
#include <QWindow>

#include <memory>

class QBackingStore;

namespace kavo_ui::automation {
class Server;
}

namespace kavo_ui::backend {

class AccessBridge;
class FileManagerService;

// The application window: owns the root widget and runs its frames. A frame runs on input, on
// wake(), at the root's next deadline and while an animation runs; nothing else wakes it.
class HostWindow final : public QWindow {
public:
    HostWindow(const LaunchSpec& spec, std::unique_ptr<RootWidget> root, Size size);
    ~HostWindow() override;

    // force_paint paints even when nothing is dirty; returns the frame count after this frame.
    uint64_t run_frame(bool force_paint);
    void dispatch_input(const Event& e);
    uint64_t resize_logical(Size size);
    std::expected<std::string, std::string> screenshot(const std::filesystem::path& path);
    nlohmann::ordered_json accessibility_tree() const;
    RootWidget& root() { return *m_root; }
    const std::string& app_id() const { return m_app_id; }
    void request_quit();
    QAccessibleInterface* accessibleRoot() const override;

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void schedule_next();
    void request_frame();
    void paint();
    Size logical_size() const;

    std::string m_app_id;
    std::function<bool()> m_can_close;
    // Set once the root's wish to close has led to request_quit, so quit is requested only once.
    bool m_quit_requested = false;
    std::unique_ptr<RootWidget> m_root;
    Theme m_theme;
    // Created with new in the constructor and deleted in the destructor.
    QBackingStore* m_store = nullptr;
    QTimer m_deadline_timer;
    QTimer m_animation_timer;
    Size m_size;
    // −1×−1 matches no real size, so the first frame always lays out.
    Size m_laid_out_size{-1, -1};
    uint64_t m_frame = 0;
    // True from request_frame's requestUpdate until the next run_frame starts.
    bool m_frame_requested = false;
    std::string m_title;
    // Last pointer position, reused for the synthetic Leave event.
    Point m_last_pointer{};
    ClickCounter m_clicks;
    struct WakeState;
    // Shared with the wake handler, which holds its own reference to this state.
    std::shared_ptr<WakeState> m_wake;
    std::unique_ptr<automation::Server> m_server;
    std::unique_ptr<class HostOpsAdapter> m_ops;
    std::unique_ptr<FileManagerService> m_file_manager;
    std::unique_ptr<AccessBridge> m_access;
    // Set by dispatch_input; run_frame passes it to the accessibility bridge and clears it.
    bool m_input_since_frame = false;
};

}
