/*
 * Serves one automation client on its own thread. run() repeats step(), which reads socket bytes
 * into m_buffer, cuts off newline-ended request lines, decodes each and pushes it onto the shared
 * RequestQueue, then blocks in await_reply() until another thread calls deliver(). Replies and
 * subscribed events cross threads through m_reply_mutex and three event descriptors that wake the
 * thread's poll calls. The stop descriptor or request_close() ends the loop. A line may be at most
 * k_max_line_bytes long and must be finished within k_line_time_limit of its first byte.
 */
#include "automation/automation_connection.hpp"

#include "automation/automation_reply.hpp"
#include "automation/automation_request_line.hpp"
#include "kavo_ui/automation.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

namespace kavo_ui::automation {

namespace {

// Each recv appends at most this many bytes. The buffer first grows by the whole chunk and is then
// cut back to the bytes actually received.
constexpr size_t k_read_chunk = 64 * 1024;
// A client that started a line and does not finish it holds a connection of a limited number;
// a tool writes a whole request at once, so a few seconds are plenty.
constexpr std::chrono::seconds k_line_time_limit{5};

}

std::shared_ptr<Connection> Connection::create(UniqueFd socket, RequestQueue& queue, int stop_fd)
{
    // If any of the three events cannot be made, no connection is created and create returns null.
    UniqueFd reply_event = make_event();
    UniqueFd close_event = make_event();
    UniqueFd events_event = make_event();
    if (!reply_event || !close_event || !events_event)
        return nullptr;
    // The constructor is private, so the shared_ptr is built here. A shared owner is required
    // because handle_line passes shared_from_this() into the queue.
    return std::shared_ptr<Connection>(
        new Connection(std::move(socket), std::move(reply_event), std::move(close_event), std::move(events_event), queue, stop_fd));
}

Connection::Connection(UniqueFd socket, UniqueFd reply_event, UniqueFd close_event, UniqueFd events_event, RequestQueue& queue, int stop_fd)
    : m_socket(std::move(socket))
    , m_reply_event(std::move(reply_event))
    , m_close_event(std::move(close_event))
    , m_events_event(std::move(events_event))
    , m_queue(queue)
    , m_stop_fd(stop_fd)
{
    // Without this, last_activity() would read the clock's epoch, and a new connection would look
    // idle since then.
    note_activity();
}

// The tick count is kept in an atomic so that other threads can read last_activity() without
// taking the mutex.
void Connection::note_activity() { m_last_activity = std::chrono::steady_clock::now().time_since_epoch().count(); }

Connection::~Connection() { join(); }

void Connection::start()
{
    // The thread uses `this`. The destructor's join keeps the object alive until run() has
    // returned.
    m_thread = std::thread([this] { run(); });
}

void Connection::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

// One slot is enough because a connection has at most one request queued at a time. Signalling
// after the lock is released wakes the poll in await_reply.
void Connection::deliver(std::string reply_line)
{
    {
        std::lock_guard lock(m_reply_mutex);
        m_reply = std::move(reply_line);
    }
    signal_event(m_reply_event.get());
}

// Uses the same mutex as the reply slot. The signal wakes the poll in read_more, and step() then
// writes the queued events.
void Connection::push_event(std::string event_line)
{
    {
        std::lock_guard lock(m_reply_mutex);
        m_events.push_back(std::move(event_line));
    }
    signal_event(m_events_event.get());
}

bool Connection::send_events()
{
    std::deque<std::string> events;
    {
        std::lock_guard lock(m_reply_mutex);
        // The events are swapped out so the socket writes below happen without the lock held. The
        // event is cleared inside the lock: an event pushed after the swap then signals again
        // instead of being lost by a later clear.
        events.swap(m_events);
        clear_event(m_events_event.get());
    }
    for (const std::string& line : events) {
        if (!send_all(m_socket.get(), line, m_stop_fd))
            return false;
        note_activity();
    }
    return true;
}

std::optional<std::string> Connection::take_reply()
{
    std::lock_guard lock(m_reply_mutex);
    return std::exchange(m_reply, std::nullopt);
}

void Connection::run()
{
    while (step() == Step::Continue) {
    }
    // Shut down before closing so that the client sees the end of the stream after the last
    // reply even if it still had requests on the way.
    ::shutdown(m_socket.get(), SHUT_RDWR);
    m_socket.reset();
    // Set only after the socket is closed, so finished() never reports true while the connection
    // still holds it.
    m_finished = true;
}

Connection::Step Connection::step()
{
    // While a request is with the application, nothing else is read or written, which keeps
    // replies in request order. Events are written only between replies.
    if (m_awaiting_reply)
        return await_reply();
    if (is_readable(m_stop_fd))
        return Step::Close;
    if (is_readable(m_events_event.get()) && !send_events())
        return Step::Close;
    // The search starts at m_scanned so bytes already searched are not searched again. For
    // example, with "abc" searched (m_scanned 3) and then "d\n" read, the search starts at index
    // 3.
    if (size_t newline = m_buffer.find('\n', m_scanned); newline != std::string::npos) {
        if (newline > k_max_line_bytes)
            return refuse_long_line();
        std::string line = m_buffer.substr(0, newline);
        m_buffer.erase(0, newline + 1);
        m_scanned = 0;
        // Bytes left after the line start the next line, so that line gets a fresh deadline.
        if (!m_buffer.empty())
            m_line_deadline = std::chrono::steady_clock::now() + k_line_time_limit;
        return handle_line(line);
    }
    m_scanned = m_buffer.size();
    if (m_buffer.size() > k_max_line_bytes)
        return refuse_long_line();
    if (m_peer_closed) {
        if (m_buffer.empty())
            return Step::Close;
        // A last request without its newline is still a request.
        std::string line = std::exchange(m_buffer, {});
        m_scanned = 0;
        return handle_line(line);
    }
    return read_more();
}

Connection::Step Connection::await_reply()
{
    for (;;) {
        if (auto reply = take_reply()) {
            clear_event(m_reply_event.get());
            m_awaiting_reply = false;
            bool sent = send_all(m_socket.get(), *reply, m_stop_fd);
            note_activity();
            m_busy = false;
            return sent ? Step::Continue : Step::Close;
        }
        // The server answers every queued request before it signals stop, so a stop without a
        // reply only happens when something went wrong; never wait forever on it.
        if (is_readable(m_stop_fd) && !is_readable(m_reply_event.get()))
            return Step::Close;
        // Waits with no timeout, but the stop descriptor is polled as well, so a stop still ends
        // the wait.
        pollfd fds[2] = {{m_reply_event.get(), POLLIN, 0}, {m_stop_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return Step::Close;
    }
}

Connection::Step Connection::read_more()
{
    // With an empty buffer no line is pending, so the poll may wait forever. Otherwise the wait
    // ends at the line's deadline.
    int timeout_ms = -1;
    if (!m_buffer.empty()) {
        auto left = m_line_deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            send_error(fmt::format("request line not finished within {} seconds", k_line_time_limit.count()));
            return Step::Close;
        }
        // Rounding up keeps a tiny remainder from becoming a zero timeout. For example, 0.3 ms
        // left becomes 1 ms.
        timeout_ms = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[4] = {{m_socket.get(), POLLIN, 0}, {m_stop_fd, POLLIN, 0}, {m_close_event.get(), POLLIN, 0}, {m_events_event.get(), POLLIN, 0}};
    int ready = ::poll(fds, 4, timeout_ms);
    if (ready < 0)
        return errno == EINTR ? Step::Continue : Step::Close;
    if ((fds[1].revents | fds[2].revents) & POLLIN)
        return Step::Close;
    if (fds[3].revents & POLLIN)
        return Step::Continue;  // the next step writes the events
    if (ready == 0)
        return Step::Continue;  // the line's time is up; the next step says so
    size_t old_size = m_buffer.size();
    m_buffer.resize(old_size + k_read_chunk);
    ssize_t n = ::recv(m_socket.get(), m_buffer.data() + old_size, k_read_chunk, MSG_DONTWAIT);
    // A failed recv (n < 0) shrinks the buffer back to its old size.
    m_buffer.resize(old_size + size_t(std::max<ssize_t>(n, 0)));
    if (n > 0) {
        // The deadline starts when the first bytes of a new line arrive.
        if (old_size == 0)
            m_line_deadline = std::chrono::steady_clock::now() + k_line_time_limit;
        note_activity();
        return Step::Continue;
    }
    if (n == 0) {
        m_peer_closed = true;
        return Step::Continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return Step::Continue;
    return Step::Close;
}

Connection::Step Connection::handle_line(std::string_view line)
{
    auto request = decode_request_line(line);
    if (!request)
        return send_error(std::move(request.error()));
    // A line that decodes to an empty value is skipped and gets no reply.
    if (!*request)
        return Step::Continue;
    // The id is taken before the request is moved into the queue, so a refusal can still echo it.
    nlohmann::ordered_json id = (*request)->value("id", nlohmann::ordered_json());
    // m_busy is set before the push, so the server never sees an idle connection that has a
    // request queued.
    m_busy = true;
    if (!m_queue.push({shared_from_this(), std::move(**request)})) {
        m_busy = false;
        return send_error(std::move(id), "the application is closing");
    }
    m_awaiting_reply = true;
    return Step::Continue;
}

// The rest of such a line cannot be told from the next request, so the connection ends here.
Connection::Step Connection::refuse_long_line()
{
    send_error("request line longer than 1 MiB");
    return Step::Close;
}

Connection::Step Connection::send_error(std::string text) { return send_error(nlohmann::ordered_json(), std::move(text)); }

// If the error cannot be written, the connection closes, just as when a reply cannot be written.
Connection::Step Connection::send_error(nlohmann::ordered_json id, std::string text)
{
    bool sent = send_all(m_socket.get(), reply_line(error_reply(std::move(id), std::move(text))), m_stop_fd);
    return sent ? Step::Continue : Step::Close;
}

}
