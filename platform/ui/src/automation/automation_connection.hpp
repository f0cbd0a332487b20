#pragma once

#include "automation/automation_io.hpp"
#include "automation/automation_request_queue.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kavo_ui::automation {

// One client: a thread that reads request lines, queues them for the UI thread one at a time and
// writes each reply before it reads the next request, so replies keep the order of requests.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // stop_fd must stay open until join() returned.
    static std::shared_ptr<Connection> create(UniqueFd socket, RequestQueue& queue, int stop_fd);
    ~Connection();

    void start();
    // Called when the thread has returned or will return soon; true once it is safe to join.
    bool finished() const { return m_finished.load(); }
    void join();

    // Hands over the reply to the request this connection queued. Callable from any thread.
    void deliver(std::string reply_line);
    // Queues a line the client did not ask for (an event it subscribed to); it is written
    // between replies, never inside one. Callable from any thread.
    void push_event(std::string event_line);

    // Whether a request of this client is with the application now.
    bool busy() const { return m_busy.load(); }
    // When the client last sent or received anything.
    std::chrono::steady_clock::time_point last_activity() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_last_activity.load()));
    }
    // Asks the connection to end at its next step, to make room for a new client.
    void request_close() { signal_event(m_close_event.get()); }

private:
    Connection(UniqueFd socket, UniqueFd reply_event, UniqueFd close_event, UniqueFd events_event, RequestQueue& queue, int stop_fd);
    void note_activity();

    enum class Step { Continue, Close };

    void run();
    Step step();
    Step await_reply();
    Step read_more();
    Step handle_line(std::string_view line);
    Step refuse_long_line();
    Step send_error(std::string text);
    Step send_error(nlohmann::ordered_json id, std::string text);
    std::optional<std::string> take_reply();
    // Writes the queued events; false when the client is gone.
    bool send_events();

    UniqueFd m_socket;
    UniqueFd m_reply_event;
    UniqueFd m_close_event;
    UniqueFd m_events_event;
    RequestQueue& m_queue;
    int m_stop_fd;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_busy{false};
    std::atomic<std::chrono::steady_clock::rep> m_last_activity{0};

    std::mutex m_reply_mutex;
    std::optional<std::string> m_reply;
    std::deque<std::string> m_events;

    // Owned by the connection thread.
    std::string m_buffer;
    size_t m_scanned = 0;
    bool m_awaiting_reply = false;
    bool m_peer_closed = false;
    // When the unfinished line in the buffer has to be complete.
    std::chrono::steady_clock::time_point m_line_deadline;
};

}
