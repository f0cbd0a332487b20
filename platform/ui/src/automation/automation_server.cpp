#include "kavo_ui/automation.hpp"

#include "automation/automation_connection.hpp"
#include "automation/automation_io.hpp"
#include "automation/automation_listen_socket.hpp"
#include "automation/automation_reply.hpp"
#include "automation/automation_request_queue.hpp"

#include <cerrno>
#include <exception>
#include <list>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavo_ui::automation {

namespace {

// Every client is a thread; a handful is what tools and tests use at once. At the cap the client
// that waits for nothing and was quiet the longest makes room, so a new client is always served.
constexpr size_t k_max_connections = 32;
// Waiting this long before retrying accept() when the process is out of descriptors keeps the
// pending connection from turning the accept loop into a busy loop.
constexpr int k_out_of_descriptors_pause_ms = 100;

bool peer_is_same_user(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

bool is_quit(const nlohmann::ordered_json& request)
{
    auto op = request.find("op");
    return op != request.end() && *op == "quit";
}

bool is_op(const nlohmann::ordered_json& request, std::string_view name)
{
    auto op = request.find("op");
    return op != request.end() && *op == name;
}

bool is_invoke(const nlohmann::ordered_json& request) { return is_op(request, "invoke"); }

std::string request_event_line(const nlohmann::ordered_json& request)
{
    nlohmann::ordered_json event{{"event", "request"}};
    for (const auto& [key, value] : request.items())
        event[key] = value;
    return reply_line(event);
}

nlohmann::ordered_json request_id(const nlohmann::ordered_json& request) { return request.value("id", nlohmann::ordered_json()); }

}

struct Server::State {
    std::filesystem::path path;
    ListenSocket listener;
    UniqueFd stop_event;
    RequestQueue queue;
    // Touched by the accept thread only, and by the destructor once that thread is joined.
    std::list<std::shared_ptr<Connection>> connections;
    std::thread accept_thread;
    bool quitting = false;  // UI thread only
    // Replies to invokes that started a job, held back until the job has ended (UI thread only).
    struct Parked {
        std::shared_ptr<Connection> connection;
        nlohmann::ordered_json reply;
        uint64_t job = 0;
    };
    std::vector<Parked> parked;
    // The connections that receive the application's requests (UI thread only).
    std::vector<std::weak_ptr<Connection>> subscribers;

    void accept_loop();
    void accept_one();
    void reap_finished();
    bool make_room();
    void stop();
};

void Server::State::accept_loop()
{
    for (;;) {
        pollfd fds[2] = {{listener.fd.get(), POLLIN, 0}, {stop_event.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & POLLIN) {
            try {
                accept_one();
            } catch (const std::exception& e) {
                spdlog::warn("automation: cannot serve a new connection: {}", e.what());
            }
        }
    }
}

void Server::State::accept_one()
{
    UniqueFd fd(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
        if (errno == EMFILE || errno == ENFILE) {
            pollfd stop{stop_event.get(), POLLIN, 0};
            ::poll(&stop, 1, k_out_of_descriptors_pause_ms);
        }
        return;
    }
    reap_finished();
    if (!peer_is_same_user(fd.get())) {
        spdlog::warn("automation: refused a connection from another user");
        return;
    }
    if (connections.size() >= k_max_connections && !make_room()) {
        send_all(fd.get(), reply_line(error_reply(nullptr, "too many automation connections")), stop_event.get());
        return;
    }
    auto connection = Connection::create(std::move(fd), queue, stop_event.get());
    if (!connection)
        return;
    connections.push_back(connection);
    connection->start();
}

bool Server::State::make_room()
{
    std::shared_ptr<Connection> quietest;
    for (const auto& c : connections)
        if (!c->finished() && !c->busy() && (!quietest || c->last_activity() < quietest->last_activity()))
            quietest = c;
    if (!quietest)
        return false;
    quietest->request_close();
    return true;
}

void Server::State::reap_finished()
{
    connections.remove_if([](const std::shared_ptr<Connection>& c) {
        if (!c->finished())
            return false;
        c->join();
        return true;
    });
}

void Server::State::stop()
{
    for (PendingRequest& pending : queue.close())
        pending.connection->deliver(reply_line(error_reply(request_id(pending.request), "the application is closing")));
    signal_event(stop_event.get());
    if (accept_thread.joinable())
        accept_thread.join();
    for (auto& connection : connections)
        connection->join();
    connections.clear();
    remove_socket_file(path, listener);
}

std::expected<std::unique_ptr<Server>, std::string> Server::start(const std::filesystem::path& socket_path)
{
    auto listener = open_listen_socket(socket_path);
    if (!listener)
        return std::unexpected(listener.error());
    auto state = std::make_unique<State>();
    state->path = socket_path;
    state->listener = std::move(*listener);
    state->stop_event = make_event();
    if (!state->stop_event) {
        remove_socket_file(state->path, state->listener);
        return std::unexpected("cannot create the automation stop event");
    }
    try {
        state->accept_thread = std::thread([s = state.get()] { s->accept_loop(); });
    } catch (const std::exception& e) {
        remove_socket_file(state->path, state->listener);
        return std::unexpected(std::string("cannot start the automation thread: ") + e.what());
    }
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::Server(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Server::~Server()
{
    for (State::Parked& parked : m_state->parked)
        parked.connection->deliver(reply_line(error_reply(parked.reply.value("id", nlohmann::ordered_json()),
                                                          "the application is quitting")));
    m_state->parked.clear();
    m_state->stop();
}

const std::filesystem::path& Server::path() const { return m_state->path; }

bool Server::has_pending() const { return !m_state->queue.empty() || !m_state->parked.empty(); }

void Server::process_pending(HostOps& host)
{
    // An invoke that started a long operation answers when the operation has ended, with the
    // status it ended with: scripts see the same result as for a command that ran at once.
    std::erase_if(m_state->parked, [&](State::Parked& parked) {
        auto end = host.job_end(parked.job);
        if (!end)
            return false;
        parked.reply.erase("status");
        parked.reply.erase("failed");
        if (*end) {
            parked.reply["status"] = (*end)->text;
            if ((*end)->failed)
                parked.reply["failed"] = true;
            if ((*end)->result)
                parked.reply["result"] = *(*end)->result;
        }
        parked.connection->deliver(reply_line(parked.reply));
        return true;
    });
    for (PendingRequest& pending : m_state->queue.take_all()) {
        nlohmann::ordered_json reply;
        if (m_state->quitting) {
            reply = error_reply(request_id(pending.request), "the application is quitting");
        } else {
            reply = dispatch(pending.request, host);
            if (is_quit(pending.request) && reply.value("ok", false))
                m_state->quitting = true;
            if (is_op(pending.request, "subscribe") && reply.value("ok", false)) {
                // Those already subscribed get what is new first, so that the requests the new
                // subscriber is sent below are never sent to it a second time.
                publish_requests(host);
                pending.connection->deliver(reply_line(reply));
                for (const auto& request : host.waiting_requests())
                    pending.connection->push_event(request_event_line(request));
                m_state->subscribers.push_back(pending.connection);
                continue;
            }
            if (is_invoke(pending.request) && reply.value("ok", false)) {
                if (auto job = host.invoke_job()) {
                    m_state->parked.push_back({std::move(pending.connection), std::move(reply), *job});
                    continue;
                }
            }
        }
        pending.connection->deliver(reply_line(reply));
    }
    // An invoke may have posted requests.
    publish_requests(host);
}

void Server::publish_requests(HostOps& host)
{
    auto requests = host.take_requests();
    std::erase_if(m_state->subscribers, [](const std::weak_ptr<Connection>& s) {
        auto connection = s.lock();
        return !connection || connection->finished();
    });
    for (const auto& request : requests) {
        std::string line = request_event_line(request);
        for (const auto& subscriber : m_state->subscribers)
            if (auto connection = subscriber.lock())
                connection->push_event(line);
    }
}

}
