#pragma once

#include "service_channel/frame.hpp"
#include "service_channel/wire_encoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace files::service_channel::testing {

// Bytes as a test writes them.
inline std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

inline std::vector<uint8_t> framed(const std::vector<uint8_t>& payload)
{
    auto header = frame_header(uint32_t(payload.size()));
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

template<typename T>
std::vector<uint8_t> framed_value(const T& value)
{
    return framed(*encode(value));
}

// A service on one end of a real Unix stream socket. It reads one request frame (when the client
// sends one), answers with exactly the bytes it was given, whatever they are, and then ends its
// side of the stream. The client's end is `client_fd()`: lent to the client as a service
// descriptor, or reached through the listening socket of `listen_abstract`.
class ScriptedService {
public:
    // A connected pair; the client gets the descriptor of one end.
    explicit ScriptedService(std::vector<uint8_t> answer) : m_answer(std::move(answer))
    {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        m_client = fds[0];
        int service = fds[1];
        m_thread = std::thread([this, service] { serve(service); });
    }

    // A listening socket in the abstract namespace under `name` (without the leading NUL).
    ScriptedService(std::string name, std::vector<uint8_t> answer) : m_answer(std::move(answer))
    {
        int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
        ::listen(listener, 1);
        m_thread = std::thread([this, listener] {
            int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ::close(listener);
            if (connection >= 0)
                serve(connection);
        });
    }

    ~ScriptedService()
    {
        close_client();
        if (m_thread.joinable())
            m_thread.join();
    }

    int client_fd() const { return m_client; }
    // Ends the client's end, so that a service still waiting for a request gives up.
    void close_client()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }
    // The request payload the service read, once the service is done (after close_client).
    const std::optional<std::vector<uint8_t>>& request()
    {
        close_client();
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

private:
    static bool read_exactly(int fd, uint8_t* out, size_t size)
    {
        for (size_t got = 0; got < size;) {
            ssize_t n = ::recv(fd, out + got, size - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    void serve(int fd)
    {
        std::array<uint8_t, k_frame_header_size> header{};
        if (read_exactly(fd, header.data(), header.size())) {
            std::vector<uint8_t> payload(frame_size(header));
            if (payload.size() <= k_max_payload && read_exactly(fd, payload.data(), payload.size())) {
                m_request = std::move(payload);
                // One send, so that everything the answer holds is there when the client reads.
                ::send(fd, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
                // Stay connected until the client is gone: what it left unread stays readable.
                uint8_t drain[256];
                while (::recv(fd, drain, sizeof drain, 0) > 0) { }
            }
        }
        ::close(fd);
    }

    std::vector<uint8_t> m_answer;
    int m_client = -1;
    std::optional<std::vector<uint8_t>> m_request;
    std::thread m_thread;
};

}
