/*
 * Test helpers for kavo_ui::automation. A test usually builds a Server inside a TempDir, hands it
 * with a FakeHost to a HostLoop, and talks to it through one or more Client objects. HostLoop
 * calls process_pending on its own thread each time the kavo_ui wake handler fires. The test
 * thread then reads what FakeHost recorded through its mutex-guarded methods and fields.
 * WakeCounter and HostLoop each install their own wake handler through set_wake_handler and clear
 * it with nullptr when done, so the one made last is the one that hears wakes.
 */
#pragma once

// Helpers shared by the automation tests: a host that records what it is asked, a UI loop that
// drives a real Server the way the window does, and a client that speaks the line protocol.

#include "kavo_testing/env_scope.hpp"
#include "kavo_ui/automation.hpp"
#include "kavo_ui/wake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace automation_test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Makes a unique directory under $TMPDIR, or /tmp when TMPDIR is unset or empty, and removes it
// with all its contents on destruction. Copying is deleted so that only one object owns the
// removal.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable
        // std::string whose data() is passed.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavo-automation-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// Sets or unsets an environment variable for the lifetime of the object.
using ScopedEnv = kavo_testing::EnvScope;

// Records every call; answers predictably so that tests can check what travelled.
class FakeHost : public kavo_ui::automation::HostOps {
public:
    std::string app_id() const override { return "so.kavo.test"; }
    // Returns whatever the test stored in snapshot_value, which is a null json until it sets one.
    json snapshot() override { return snapshot_value; }
    json accessibility() override { return {{"role", "window"}, {"name", "Test"}}; }
    json resources() override { return json::array({{{"type", "folder"}, {"id", "/tmp"}}}); }
    // The request is recorded under the mutex before any branch, so even "fail" and "throw" show
    // up in invokes. "fail" answers with an error and "throw" escapes as a runtime_error.
    std::expected<json, std::string> invoke(const kavo_ui::automation::InvokeRequest& request) override
    {
        std::lock_guard lock(mutex);
        invokes.push_back(request);
        if (request.action == "fail")
            return std::unexpected("the action failed");
        if (request.action == "throw")
            throw std::runtime_error("host blew up");
        // A command that runs and ends with a status, as a paste where an item failed.
        last_status.reset();
        if (request.action == "partly")
            last_status = kavo_ui::InvokeStatus{"Pasted 0 (1 failed)", true};
        else if (request.action == "rename")
            last_status = kavo_ui::InvokeStatus{"Renamed", false};
        else if (request.action == "post")
            post_request(request.payload);
        return json{{"done", request.action}};
    }
    // The action channel: a request the application posts, waiting until a reply names it.
    void post_request(json command)
    {
        // Sequence numbers start at 1 and rise with each post. The request goes into posted, which
        // take_requests drains, and into waiting, where it stays until reply names its seq.
        json request{{"app", "so.kavo.test"}, {"seq", ++last_seq}, {"command", std::move(command)}};
        posted.push_back(request);
        waiting.push_back(request);
    }
    // std::exchange hands over posted and leaves it empty, so each request is taken once while its
    // copy in waiting remains.
    std::vector<json> take_requests() override { return std::exchange(posted, {}); }
    std::vector<json> waiting_requests() override { return waiting; }
    // A seq that was never posted, or was already answered, gets an error, because a successful
    // reply erases its request from waiting.
    std::expected<void, std::string> reply(uint64_t seq, const json& reply) override
    {
        std::lock_guard lock(mutex);
        auto it = std::find_if(waiting.begin(), waiting.end(), [&](const json& r) { return r["seq"] == seq; });
        if (it == waiting.end())
            return std::unexpected("no request " + std::to_string(seq) + " awaits a reply");
        waiting.erase(it);
        replies.emplace_back(seq, reply);
        return {};
    }
    std::optional<kavo_ui::InvokeStatus> invoke_status() override { return last_status; }
    // Wakes wait_for_inputs and returns a frame number. The frames counter is shared by input,
    // frame and resize, so input then resize returns 1 and then 2.
    uint64_t input(const std::vector<kavo_ui::Event>& events) override
    {
        std::lock_guard lock(mutex);
        inputs.push_back(events);
        input_arrived.notify_all();
        return ++frames;
    }
    uint64_t frame() override
    {
        std::lock_guard lock(mutex);
        return ++frames;
    }
    uint64_t resize(float width, float height) override
    {
        std::lock_guard lock(mutex);
        sizes.push_back({width, height});
        return ++frames;
    }
    // A file named denied.png fails; any other path comes back as its text, and nothing is
    // written.
    std::expected<std::string, std::string> screenshot(const fs::path& path) override
    {
        if (path.filename() == "denied.png")
            return std::unexpected("cannot write denied.png");
        return path.string();
    }
    json search(const std::string& query, size_t limit) override { return {{"query", query}, {"limit", limit}}; }
    void quit() override
    {
        std::lock_guard lock(mutex);
        quit_called = true;
    }

    bool has_quit()
    {
        std::lock_guard lock(mutex);
        return quit_called;
    }
    size_t input_count()
    {
        std::lock_guard lock(mutex);
        return inputs.size();
    }
    // count is the total number of input batches since construction, not a number of new ones.
    // Returns false when the timeout passes first.
    bool wait_for_inputs(size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(mutex);
        return input_arrived.wait_for(lock, timeout, [&] { return inputs.size() >= count; });
    }

    // Held by every method that locks it while that method touches the fields below.
    std::mutex mutex;
    std::condition_variable input_arrived;
    json snapshot_value;
    std::optional<kavo_ui::InvokeStatus> last_status;
    std::vector<kavo_ui::automation::InvokeRequest> invokes;
    std::vector<std::vector<kavo_ui::Event>> inputs;
    std::vector<kavo_ui::Size> sizes;
    uint64_t last_seq = 0;
    std::vector<json> posted, waiting;
    std::vector<std::pair<uint64_t, json>> replies;
    uint64_t frames = 0;
    bool quit_called = false;
};

// Counts kavo_ui::wake() calls, so that a test can wait until requests are queued without
// running them.
class WakeCounter {
public:
    // The count is cumulative from construction, so wait_for(2) returns once the second wake
    // overall has arrived.
    WakeCounter()
    {
        kavo_ui::detail::set_wake_handler([this] {
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        });
    }
    // Clearing the handler keeps a later wake from calling into a destroyed object.
    ~WakeCounter() { kavo_ui::detail::set_wake_handler(nullptr); }
    WakeCounter(const WakeCounter&) = delete;
    WakeCounter& operator=(const WakeCounter&) = delete;

    bool wait_for(size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_count = 0;
};

// The UI thread of a window: sleeps until woken, processes what is pending and, once the host
// was asked to quit, destroys the server and ends, as the window host does.
class HostLoop {
public:
    HostLoop(std::unique_ptr<kavo_ui::automation::Server> server, FakeHost& host)
        : m_server(std::move(server)), m_host(host)
    {
        // The handler is installed before the thread starts, and a wake is kept in m_woken until
        // run consumes it, so one that fires before run waits is not lost.
        kavo_ui::detail::set_wake_handler([this] {
            std::lock_guard lock(m_mutex);
            m_woken = true;
            m_changed.notify_all();
        });
        m_thread = std::thread([this] { run(); });
    }
    ~HostLoop() { stop(); }
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    // Ends the loop; the server is destroyed on the loop's thread.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_changed.notify_all();
        }
        // joinable makes a second call, from the destructor after an explicit stop, skip the join.
        if (m_thread.joinable())
            m_thread.join();
        // The handler is cleared only after the join because it refers to this object.
        kavo_ui::detail::set_wake_handler(nullptr);
    }

    // Returns true once run has ended and the server is destroyed, for example after the host was
    // asked to quit.
    bool wait_until_ended(std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_ended; });
    }

private:
    // Several wakes before a pass merge into one, because m_woken is a bool.
    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_woken || m_stopping; });
                // A stop that arrives together with a wake still gets one last processing pass;
                // the loop breaks only when nothing is pending.
                if (m_stopping && !m_woken)
                    break;
                m_woken = false;
            }
            // Runs without m_mutex held, so a wake during processing only sets m_woken and leads
            // to another pass.
            m_server->process_pending(m_host);
            if (m_host.has_quit())
                break;
        }
        // The server is reset before m_ended is set, so wait_until_ended returning true means the
        // server is already gone.
        m_server.reset();
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    std::unique_ptr<kavo_ui::automation::Server> m_server;
    FakeHost& m_host;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
    bool m_stopping = false;
    bool m_ended = false;
};

// A socket file the way a crashed process leaves it: bound, never listened on, closed.
inline void leave_stale_socket(const fs::path& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address is zeroed and at most size−1 bytes are copied, so sun_path stays terminated; a
    // longer path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file, and closing without unlinking leaves the file behind with
    // nobody listening.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// One connection speaking newline-terminated JSON.
class Client {
public:
    explicit Client(const fs::path& socket_path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        // A failed connect leaves m_fd at -1, so the test checks connected() instead of catching
        // an exception.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return m_fd >= 0; }

    bool send_raw(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // Loops over partial sends. MSG_NOSIGNAL makes writing to a closed peer return an
            // error rather than raise SIGPIPE, and both an error and a zero send return false.
            ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }
    bool send_line(const json& request) { return send_raw(request.dump() + "\n"); }
    // Half-closes the write side, so the server sees end of stream while replies can still be
    // read.
    void finish_sending() { ::shutdown(m_fd, SHUT_WR); }

    // The next line without its newline; nothing at the end of the stream or after the timeout.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = 10s)
    {
        // The deadline is fixed once, so all chunks of one line share a single timeout.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // A chunk can hold several lines; the rest stays in m_buffer for the next call.
            if (auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return std::nullopt;
            char chunk[65536];
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            // On end of stream, any trailing bytes without a newline stay in m_buffer and are
            // never returned.
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, size_t(n));
        }
    }

    std::optional<json> read_reply(std::chrono::milliseconds timeout = 10s)
    {
        auto line = read_line(timeout);
        if (!line)
            return std::nullopt;
        // json::parse throws when the line is not valid JSON.
        return json::parse(*line);
    }

    // EXPECT failures mark the test but let it go on. A missing reply yields a null json, so the
    // caller's comparisons fail instead of crashing.
    json request(const json& request)
    {
        EXPECT_TRUE(send_line(request));
        auto reply = read_reply();
        EXPECT_TRUE(reply.has_value()) << "no reply to " << request.dump();
        return reply.value_or(json());
    }

    // True when the server closed the connection (end of stream or reset) within the timeout.
    bool closed_by_server(std::chrono::milliseconds timeout = 10s)
    {
        // Only the socket is polled. Bytes already in m_buffer are ignored, and a data byte read
        // here is discarded and returns false.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeout.count())) <= 0)
            return false;
        char byte;
        ssize_t n = ::recv(m_fd, &byte, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

}
