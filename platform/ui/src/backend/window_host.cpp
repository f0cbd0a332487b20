/*
 * Hosts the root widget in a raster Qt window and drives its frame loop. Qt events are translated
 * into Events and passed through dispatch_input, which hands them to the root and asks for a
 * frame. run_frame syncs the root, lays it out again when its structure or the window size
 * changed, and paints when forced or dirty. It also updates the title, publishes automation
 * requests and schedules the next frame through a deadline timer or a 16 ms animation timer.
 * wake() from other threads arrives as a posted custom event through a shared WakeState, and
 * HostOpsAdapter exposes the same operations to the automation server.
 */
#include "backend/window_host.hpp"

#include "backend/access_bridge.hpp"
#include "backend/file_manager_service.hpp"
#include "backend/gui_app.hpp"
#include "backend/qt_input.hpp"
#include "backend/qt_painter.hpp"
#include "kavo_ui/action_channel.hpp"
#include "kavo_ui/automation.hpp"
#include "kavo_ui/desktop.hpp"
#include "kavo_ui/search_catalog.hpp"
#include "kavo_ui/wake.hpp"

#include <QAccessible>
#include <QBackingStore>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QStyleHints>
#include <QImageWriter>
#include <QInputMethodQueryEvent>
#include <QResizeEvent>

#include <spdlog/spdlog.h>

#include <mutex>
#include <utility>

namespace kavo_ui::backend {

namespace {
// A custom event type just past QEvent::User, used only for wake notices posted to this window.
const QEvent::Type k_wake_event = QEvent::Type(QEvent::User + 1);
}

// wake() may run on any thread, also while the window is being destroyed; the receiver is
// cleared under the lock before the window goes away.
struct HostWindow::WakeState {
    std::mutex mutex;
    // Set to this window in the constructor and cleared under the mutex at the start of the
    // destructor; once null, the handler posts nothing.
    QObject* receiver = nullptr;
    // True from posting until event() handles the notice, so many wake() calls before then post a
    // single event.
    std::atomic<bool> posted{false};
};

// Forwards automation calls to the window and its root widget. invoke, cancel_job, input and frame
// end with a forced frame, and resize runs one through resize_logical, so their effect is painted
// before they return.
class HostOpsAdapter final : public automation::HostOps {
public:
    explicit HostOpsAdapter(HostWindow& w) : m_w(w) {}
    std::string app_id() const override { return m_w.app_id(); }
    nlohmann::ordered_json snapshot() override { return m_w.root().observer_snapshot(); }
    nlohmann::ordered_json accessibility() override { return m_w.accessibility_tree(); }
    nlohmann::ordered_json resources() override { return m_w.root().resources(); }
    std::expected<nlohmann::ordered_json, std::string> invoke(const automation::InvokeRequest& r) override
    {
        auto result = m_w.root().invoke(ActionInvocation{r.action, r.effect_class, r.payload, r.args});
        m_w.run_frame(true);
        return result;
    }
    std::optional<InvokeStatus> invoke_status() override { return m_w.root().last_invoke_status(); }
    std::optional<uint64_t> invoke_job() override { return m_w.root().invoke_job(); }
    std::optional<std::optional<InvokeStatus>> job_end(uint64_t job) override { return m_w.root().job_end(job); }
    nlohmann::ordered_json jobs() override { return m_w.root().jobs(); }
    std::expected<void, std::string> cancel_job(uint64_t job) override
    {
        auto cancelled = m_w.root().cancel_job(job);
        m_w.run_frame(true);
        return cancelled;
    }
    std::vector<nlohmann::ordered_json> take_requests() override
    {
        // A root that is not an ActionChannelParticipant has no channel: the request lists come
        // back empty and reply reports the sequence number as not awaiting a reply.
        auto* channel = participant();
        return channel ? channel->take_action_requests() : std::vector<nlohmann::ordered_json>{};
    }
    std::vector<nlohmann::ordered_json> waiting_requests() override
    {
        auto* channel = participant();
        return channel ? channel->waiting_action_requests() : std::vector<nlohmann::ordered_json>{};
    }
    std::expected<void, std::string> reply(uint64_t seq, const nlohmann::ordered_json& reply) override
    {
        auto* channel = participant();
        if (!channel)
            return std::unexpected("no request " + std::to_string(seq) + " awaits a reply");
        auto taken = channel->action_reply(seq, reply);
        // The reply is applied in the next sync; a frame comes for it.
        if (taken)
            wake();
        return taken;
    }
    uint64_t input(const std::vector<Event>& events) override
    {
        for (const auto& e : events)
            m_w.dispatch_input(e);
        return m_w.run_frame(true);
    }
    uint64_t frame() override { return m_w.run_frame(true); }
    uint64_t resize(float width, float height) override { return m_w.resize_logical({width, height}); }
    std::expected<std::string, std::string> screenshot(const std::filesystem::path& path) override
    {
        return m_w.screenshot(path);
    }
    nlohmann::ordered_json search(const std::string& query, size_t limit) override
    {
        // Without a cursor the first page cannot fail.
        return to_json(search_catalog().query_page(query, limit).value_or(SearchPage{}));
    }
    void quit() override { m_w.request_quit(); }

private:
    // dynamic_cast on every call, so the answer follows the root's actual type.
    ActionChannelParticipant* participant() { return dynamic_cast<ActionChannelParticipant*>(&m_w.root()); }

    HostWindow& m_w;
};

// The click counter takes the platform's double-click interval and distance, so multi-click
// detection follows the system settings.
HostWindow::HostWindow(const LaunchSpec& spec, std::unique_ptr<RootWidget> root, Size size)
    : m_app_id(spec.app_id)
    , m_can_close(spec.can_close)
    , m_root(std::move(root))
    , m_theme(dark_theme())
    , m_size(size)
    , m_clicks(multi_click_interval(), float(QGuiApplication::styleHints()->mouseDoubleClickDistance()))
{
    // A raster surface, painted through the QBackingStore created next.
    setSurfaceType(QSurface::RasterSurface);
    m_store = new QBackingStore(this);
    resize(int(size.width), int(size.height));
    setMinimumSize(QSize(360, 280));

    m_deadline_timer.setSingleShot(true);
    m_deadline_timer.setTimerType(Qt::PreciseTimer);
    // A deadline tick runs a frame without forcing paint, so a deadline that changes nothing
    // redraws nothing; animation ticks always paint.
    QObject::connect(&m_deadline_timer, &QTimer::timeout, this, [this] { run_frame(false); });
    m_animation_timer.setSingleShot(true);
    m_animation_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_animation_timer, &QTimer::timeout, this, [this] { run_frame(true); });

    m_wake = std::make_shared<WakeState>();
    m_wake->receiver = this;
    // The handler holds its own reference to the shared state, not to the window. Under the lock
    // it posts only while a receiver is set and no notice is outstanding, so three wake() calls
    // before the event loop runs post one event.
    detail::set_wake_handler([state = m_wake] {
        std::lock_guard lock(state->mutex);
        if (state->receiver && !state->posted.exchange(true))
            QCoreApplication::postEvent(state->receiver, new QEvent(k_wake_event));
    });

    // m_ops is what run_frame and event() hand to the server when publishing requests and
    // processing pending commands.
    m_ops = std::make_unique<HostOpsAdapter>(*this);
    if (spec.automation_endpoint) {
        // If there is no socket path for this app id, the endpoint stays off without a warning; a
        // failed start leaves m_server null and is only logged.
        if (auto path = automation::socket_path(m_app_id)) {
            auto server = automation::Server::start(*path);
            if (server)
                m_server = std::move(*server);
            else
                spdlog::warn("automation endpoint unavailable: {}", server.error());
        }
    }
    if (spec.show_paths)
        m_file_manager = FileManagerService::start(*this, m_app_id, spec.show_paths);
    AccessBridge::install_factory();
    m_access = std::make_unique<AccessBridge>(*this, *m_root, [this] { return m_root->window_title(); });
}

HostWindow::~HostWindow()
{
    {
        // Cleared under the same lock the wake handler takes, so a concurrent wake() either
        // finishes posting first or sees null and posts nothing.
        std::lock_guard lock(m_wake->mutex);
        m_wake->receiver = nullptr;
    }
    detail::set_wake_handler(nullptr);
    // Released in this order while m_root and m_ops are still alive.
    m_access.reset();
    m_file_manager.reset();
    m_server.reset();
    // The store was created with new in the constructor and is held as a raw pointer, so it is
    // deleted here.
    delete m_store;
}

Size HostWindow::logical_size() const { return m_size; }

void HostWindow::request_frame()
{
    // Coalesces requests: until run_frame clears the flag, further calls add nothing, so one
    // UpdateRequest serves any number of inputs.
    if (m_frame_requested)
        return;
    m_frame_requested = true;
    requestUpdate();
}

// Returns the frame counter after this frame, so the first frame returns 1.
uint64_t HostWindow::run_frame(bool force_paint)
{
    m_frame_requested = false;
    FrameContext ctx{Clock::now(), m_theme};
    m_root->sync(ctx);
    Size size = logical_size();
    // Example: a resize from 800×600 to 1024×600 makes size differ from m_laid_out_size and forces
    // a full layout even with a clean structure. The initial −1×−1 makes the first frame always
    // lay out.
    bool relayout = m_root->take_structure_dirty() || size != m_laid_out_size;
    if (relayout) {
        m_root->layout(Rect{0, 0, size.width, size.height}, m_theme);
        m_laid_out_size = size;
    }
    // Widgets that invalidated their own layout are laid out next, and that also counts as a
    // reason to paint.
    relayout |= lay_out_invalidated(*m_root, m_theme);
    bool repaint = m_root->take_paint_dirty();
    if (force_paint || relayout || repaint)
        paint();
    // setTitle runs only when the root's title text changes.
    if (auto title = m_root->window_title(); title != m_title) {
        m_title = title;
        setTitle(QString::fromStdString(title));
    }
    ++m_frame;
    // The sync may have posted requests for the platform's services.
    if (m_server)
        m_server->publish_requests(*m_ops);
    // Tells the accessibility bridge whether input arrived since the previous frame, and resets
    // that flag for the next one.
    m_access->frame_done(std::exchange(m_input_since_frame, false));
    schedule_next();
    // m_quit_requested makes a root that keeps asking to close request quit only once.
    if (m_root->wants_to_close() && !m_quit_requested) {
        m_quit_requested = true;
        request_quit();
    }
    return m_frame;
}

void HostWindow::paint()
{
    // Nothing is painted while the window is not exposed; exposeEvent runs a forced frame once it
    // is.
    if (!isExposed())
        return;
    // The backing store is resized to the logical size on every paint, so a resize since the last
    // frame is picked up here.
    QSize qsize(int(m_size.width), int(m_size.height));
    m_store->resize(qsize);
    QRect rect(QPoint(0, 0), qsize);
    m_store->beginPaint(rect);
    {
        QPainter qp(m_store->paintDevice());
        paint_root(qp, *m_root, m_theme, m_size);
    }
    m_store->endPaint();
    m_store->flush(rect);
}

void HostWindow::schedule_next()
{
    // An animation takes precedence: the deadline timer stops and a 16 ms single-shot tick starts
    // unless one is already pending. Each tick's run_frame calls this again to keep it going.
    if (m_root->wants_animation_frame()) {
        m_deadline_timer.stop();
        if (!m_animation_timer.isActive())
            m_animation_timer.start(16);
        return;
    }
    m_animation_timer.stop();
    if (auto deadline = m_root->next_deadline()) {
        // Rounded up to whole milliseconds, so a deadline 2.3 ms away waits 3 ms. A past deadline
        // gives 0, and waits are capped at 24 hours.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        m_deadline_timer.start(int(std::clamp<long long>(wait.count(), 0, 24LL * 3600 * 1000)));
    } else {
        m_deadline_timer.stop();
    }
}

void HostWindow::dispatch_input(const Event& e)
{
    // Kept so the synthetic Leave event can carry the last known position.
    if (auto* p = std::get_if<PointerEvent>(&e))
        m_last_pointer = p->position;
    m_input_since_frame = true;
    // The key goes to the root first; only an ignored plain key becomes text, and a key event
    // without text of its own has its character encoded as UTF-8.
    EventResult result = m_root->handle_event(e);
    // A printable key nobody took as a shortcut is typed text.
    if (auto* key = std::get_if<KeyEvent>(&e); key && result == EventResult::Ignored && key->key == Key::Character
        && !key->modifiers.primary && !key->modifiers.alt && key->character >= 0x20)
        m_root->handle_event(TextEvent{key->text.empty() ? utf8_of(key->character) : key->text});
    // The frame runs later through UpdateRequest, so a burst of input shares one frame.
    request_frame();
}

uint64_t HostWindow::resize_logical(Size size)
{
    // m_size is set before resize(), so the frame below lays out at the new size even before Qt
    // delivers resizeEvent.
    m_size = size;
    resize(int(size.width), int(size.height));
    return run_frame(true);
}

std::expected<std::string, std::string> HostWindow::screenshot(const std::filesystem::path& path)
{
    // Paints the overlay too, into a fresh image at logical size, whether or not the window is
    // exposed. Unlike ShotFrame::write_png, it uses the path as given and creates no directories.
    QImage image(int(m_size.width), int(m_size.height), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter qp(&image);
        paint_root(qp, *m_root, m_theme, m_size);
    }
    QImageWriter writer(QString::fromStdString(path.string()), "png");
    if (!writer.write(image))
        return std::unexpected("cannot write " + path.string() + ": " + writer.errorString().toStdString());
    return path.string();
}

nlohmann::ordered_json HostWindow::accessibility_tree() const
{
    std::vector<AccessNode> nodes;
    m_root->accessibility(nodes);
    // A root that reports a single Window node is used as is; any other list is wrapped in a
    // Window node named by the title and spanning the logical size.
    if (nodes.size() == 1 && nodes.front().role == AccessRole::Window)
        return to_json(nodes.front());
    AccessNode window;
    window.role = AccessRole::Window;
    window.name = m_root->window_title();
    window.bounds = {0, 0, m_size.width, m_size.height};
    window.children = std::move(nodes);
    return to_json(window);
}

QAccessibleInterface* HostWindow::accessibleRoot() const
{
    // const_cast because queryAccessibleInterface takes a non-const QObject.
    return QAccessible::queryAccessibleInterface(const_cast<HostWindow*>(this));
}

void HostWindow::request_quit()
{
    // Deferred through a zero-length timer, so quit runs from the event loop after the current
    // event or frame returns.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

bool HostWindow::event(QEvent* e)
{
    if (e->type() == k_wake_event) {
        // Cleared before the frame, so a wake() during this frame posts a new event.
        m_wake->posted = false;
        // Pending automation commands are processed before the frame, so the frame shows their
        // effect.
        if (m_server && m_server->has_pending())
            m_server->process_pending(*m_ops);
        run_frame(true);
        return true;
    }
    switch (e->type()) {
    case QEvent::UpdateRequest:
        run_frame(true);
        return true;
    case QEvent::Close:
        // Closing is refused if the launch spec's callback (when set) or the root says no; the
        // event is ignored and the window stays open.
        if ((m_can_close && !m_can_close()) || !m_root->can_close()) {
            e->ignore();
            return true;
        }
        // break, not return, so QWindow::event still handles the close.
        request_quit();
        break;
    case QEvent::Leave:
        // Leave carries no position of its own, so the last pointer position is reused.
        dispatch_input(PointerEvent{PointerAction::Leave, m_last_pointer, PointerButton::None, {}, 1});
        return true;
    // Files dragged in from other applications: copied by default, moved with Shift, as the
    // desktop does; only a list of URIs is taken.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(e);
        QPointF at = drag->position();
        bool move = drag->modifiers().testFlag(Qt::ShiftModifier) || drag->source() != nullptr;
        // Accepted only for a URI list over a point where the root takes a file drop; anything
        // else is ignored.
        if (drag->mimeData()->hasFormat("text/uri-list") && m_root->takes_file_drop(Point{float(at.x()), float(at.y())})) {
            drag->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        QByteArray bytes = drop->mimeData()->data("text/uri-list");
        QPointF at = drop->position();
        // A drag that left this window and came back is still the user's move of its items.
        bool move = drop->modifiers().testFlag(Qt::ShiftModifier) || drop->source() != nullptr;
        // decode_uri_list turns the raw bytes into the dropped items; the forced frame that
        // follows shows the result at once.
        m_root->drop_files(kavo_services::decode_uri_list(std::string_view(bytes.constData(), size_t(bytes.size()))),
                           Point{float(at.x()), float(at.y())}, move);
        drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        drop->accept();
        run_frame(true);
        return true;
    }
    case QEvent::InputMethodQuery: {
        auto* query = static_cast<QInputMethodQueryEvent*>(e);
        // Reports input methods as enabled whenever asked, so the platform delivers InputMethod
        // events to this window.
        if (query->queries() & Qt::ImEnabled)
            query->setValue(Qt::ImEnabled, true);
        query->accept();
        return true;
    }
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(e);
        // Preedit and commit strings pass together as one ImeEvent.
        dispatch_input(ImeEvent{im->preeditString().toStdString(), im->commitString().toStdString()});
        return true;
    }
    default: break;
    }
    return QWindow::event(e);
}

void HostWindow::exposeEvent(QExposeEvent*)
{
    if (isExposed())
        run_frame(true);
}

void HostWindow::resizeEvent(QResizeEvent* e)
{
    // Only records the size and asks for a frame; layout and the backing-store resize happen later
    // in run_frame and paint.
    m_size = {float(e->size().width()), float(e->size().height())};
    request_frame();
}

void HostWindow::keyPressEvent(QKeyEvent* e)
{
    for (const auto& ev : translate_key(*e))
        dispatch_input(ev);
}

void HostWindow::mousePressEvent(QMouseEvent* e)
{
    Event press = translate_mouse(*e, PointerAction::Down, 1);
    auto& p = std::get<PointerEvent>(press);
    // The click count comes from the window's own counter: a second press close to the first and
    // within the interval counts 2.
    p.click_count = m_clicks.press(p.button, p.position, Clock::now());
    dispatch_input(press);
}

// Qt reports the second press of a double click twice: as a press and then as a double click.
// The press has been delivered already, with its click count.
void HostWindow::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void HostWindow::mouseReleaseEvent(QMouseEvent* e) { dispatch_input(translate_mouse(*e, PointerAction::Up, 1)); }
void HostWindow::mouseMoveEvent(QMouseEvent* e) { dispatch_input(translate_mouse(*e, PointerAction::Move, 1)); }
void HostWindow::wheelEvent(QWheelEvent* e) { dispatch_input(translate_wheel(*e)); }

}
