#include "service_channel/service_client.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/portal.hpp"
#include "kavo_services/unique_fd.hpp"
#include "service_channel/frame.hpp"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <optional>
#include <span>
#include <sys/socket.h>
#include <sys/uio.h>

namespace files::service_channel {

namespace {

using Socket = asio::local::stream_protocol::socket;
using Payload = std::expected<std::vector<uint8_t>, std::string>;

struct Keys {
    const char* share;
    const char* received;
};

Keys keys_of(ExchangeFailure failure)
{
    switch (failure) {
    case ExchangeFailure::RuntimeFailed:
        return {"files-share-runtime-failed", "files-received-runtime-failed"};
    case ExchangeFailure::ServiceUnavailable:
        return {"files-share-unavailable-error", "files-received-unavailable"};
    case ExchangeFailure::NotHandedOver:
        return {"files-share-unavailable-error", "files-received-not-available"};
    case ExchangeFailure::DescriptorInvalid:
        return {"files-share-unavailable-error", "files-received-fd-invalid"};
    case ExchangeFailure::DescriptorCloneFailed:
        return {"files-share-unavailable-error", "files-received-fd-clone-failed"};
    case ExchangeFailure::EncodeFailed:
        return {"files-share-encode-failed", "files-received-encode-failed"};
    case ExchangeFailure::RequestTooLarge:
        return {"files-share-request-too-large", "files-received-request-too-large"};
    case ExchangeFailure::RequestFailed:
        return {"files-share-request-failed", "files-received-unavailable"};
    case ExchangeFailure::NoResponse:
        return {"files-share-no-response", "files-received-no-response"};
    case ExchangeFailure::ResponseTooLarge:
        return {"files-share-response-too-large", "files-received-response-too-large"};
    case ExchangeFailure::ResponseTruncated:
        return {"files-share-response-truncated", "files-received-response-truncated"};
    case ExchangeFailure::ResponseInvalid:
        return {"files-share-response-invalid", "files-received-response-invalid"};
    case ExchangeFailure::Refused:
        return {"files-share-refused", "files-received-refused"};
    }
    return {"files-share-unavailable-error", "files-received-unavailable"};
}

std::string error_text(const asio::error_code& ec)
{
    if (ec == asio::error::eof)
        return "the service closed the connection";
    if (ec.category() == asio::system_category())
        return kavo_services::system_error_text(ec.value());
    return ec.message();
}

// Runs one asynchronous step to its end on the exchange's own runtime.
template<typename Start>
asio::error_code run_step(asio::io_context& io, Start start)
{
    asio::error_code result;
    start([&](const asio::error_code& ec, auto&&...) { result = ec; });
    io.restart();
    io.run();
    return result;
}

class Exchange {
public:
    explicit Exchange(ServiceKind kind) : m_kind(kind) { }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // A duplicate shares its file status flags with the lent descriptor, so a non-blocking mode
    // the exchange had to set is taken back once the duplicate is gone: the lender's descriptor
    // reads and writes as it did before.
    ~Exchange()
    {
        asio::error_code ignored;
        if (m_socket)
            m_socket->close(ignored);
        m_owned.reset();
        if (m_lent_flags)
            ::fcntl(m_lent_fd, F_SETFL, *m_lent_flags);
    }

    std::unexpected<std::string> fail(ExchangeFailure failure, std::string_view detail = {}) const
    {
        return std::unexpected(exchange_message(m_kind, failure, detail));
    }

    // Takes a duplicate of a descriptor the platform lent us; the lent one stays untouched.
    std::expected<void, std::string> adopt(int borrowed)
    {
        if (borrowed < 0)
            return fail(ExchangeFailure::DescriptorInvalid);
        kavo_services::UniqueFd owned(::fcntl(borrowed, F_DUPFD_CLOEXEC, 0));
        if (!owned)
            return fail(ExchangeFailure::DescriptorCloneFailed);
        // Only a stream socket carries frames; anything else (ENOTSOCK for a file or a pipe)
        // would fail somewhere in the middle.
        int type = 0;
        socklen_t type_size = sizeof type;
        if (::getsockopt(owned.get(), SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_STREAM)
            return fail(ExchangeFailure::DescriptorInvalid);
        int flags = ::fcntl(owned.get(), F_GETFL);
        if (flags < 0)
            return fail(ExchangeFailure::DescriptorInvalid);
        // The portal hands its descriptors over non-blocking already; only one that is not has
        // its flags put back afterwards.
        if (!(flags & O_NONBLOCK)) {
            m_lent_fd = borrowed;
            m_lent_flags = flags;
        }
        m_owned = std::move(owned);
        return {};
    }

    std::expected<void, std::string> connect(const std::string& path)
    {
        asio::local::stream_protocol::endpoint endpoint;
        try {
            endpoint = asio::local::stream_protocol::endpoint(path);
        } catch (const asio::system_error& e) {
            return fail(ExchangeFailure::ServiceUnavailable, error_text(e.code()));
        }
        if (auto started = start_runtime(); !started)
            return started;
        if (auto ec = run_step(*m_io, [&](auto done) { m_socket->async_connect(endpoint, done); }))
            return fail(ExchangeFailure::ServiceUnavailable, error_text(ec));
        return {};
    }

    Payload send_and_receive(const Payload& request)
    {
        if (!request)
            return fail(ExchangeFailure::EncodeFailed, request.error());
        if (request->size() > k_max_payload || (m_kind == ServiceKind::ReceivedFile && request->empty()))
            return fail(ExchangeFailure::RequestTooLarge);

        auto header = frame_header(uint32_t(request->size()));
        size_t sent = 0;
        // On a lent descriptor the frame goes out at once, as far as the socket takes it without
        // waiting, and the runtime is made while the service reads it and answers: making it
        // costs about as long as the service takes.
        if (!m_socket) {
            auto written = send_now(header, *request);
            if (!written)
                return std::unexpected(written.error());
            sent = *written;
            if (auto started = start_runtime(); !started)
                return std::unexpected(started.error());
        }
        // The steps run as one chain on the exchange's runtime: write what is left of the frame,
        // then read the response (read_head).
        std::array<asio::const_buffer, 2> rest{asio::buffer(header) + sent,
                                               asio::buffer(*request) + (sent > header.size() ? sent - header.size() : 0)};
        if (sent == header.size() + request->size()) {
            read_head();
        } else {
            asio::async_write(*m_socket, rest, [this](const asio::error_code& written, size_t) {
                if (written) {
                    m_failure = fail(ExchangeFailure::RequestFailed, error_text(written));
                    return;
                }
                read_head();
            });
        }
        m_io->restart();
        m_io->run();
        if (m_failure)
            return *m_failure;
        return std::move(m_payload);
    }

private:
    // The exchange's own runtime and its socket, on the adopted descriptor when there is one.
    std::expected<void, std::string> start_runtime()
    {
        try {
            m_io.emplace(1);
            m_socket.emplace(*m_io);
        } catch (const std::exception& e) {
            return fail(ExchangeFailure::RuntimeFailed, e.what());
        }
        if (!m_owned)
            return {};
        asio::error_code ec;
        m_socket->assign(asio::local::stream_protocol(), m_owned.get(), ec);
        if (ec)
            return fail(ExchangeFailure::DescriptorInvalid);
        m_owned.release();
        m_socket->non_blocking(true, ec);
        if (ec)
            return fail(ExchangeFailure::DescriptorInvalid);
        return {};
    }

    // Writes as much of the frame as the socket takes now; how much that was.
    std::expected<size_t, std::string> send_now(std::span<const uint8_t> header, std::span<const uint8_t> body)
    {
        iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()}, {const_cast<uint8_t*>(body.data()), body.size()}};
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        for (;;) {
            ssize_t n = ::sendmsg(m_owned.get(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0)
                return size_t(n);
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            if (errno != EINTR)
                return fail(ExchangeFailure::RequestFailed, kavo_services::system_error_text(errno));
        }
    }

    // A service writes the length and the body of a response together, so they are read
    // together: each read takes what has arrived, up to the head buffer, until the length is
    // complete; only a body longer than what came with it is read on into the payload. The
    // length is bounded before anything is allocated for the body: a hostile length costs
    // nothing. Bytes behind the frame belong to no response and are dropped.
    void read_head()
    {
        auto room = asio::buffer(m_head.data() + m_head_bytes, m_head.size() - m_head_bytes);
        m_socket->async_read_some(room, [this](const asio::error_code& got, size_t n) {
            m_head_bytes += n;
            if (m_head_bytes < k_frame_header_size) {
                if (got)
                    m_failure = fail(ExchangeFailure::NoResponse, error_text(got));
                else
                    read_head();
                return;
            }
            uint32_t size = frame_size({m_head[0], m_head[1], m_head[2], m_head[3]});
            if (!payload_size_fits(size)) {
                m_failure = fail(ExchangeFailure::ResponseTooLarge);
                return;
            }
            size_t arrived = std::min(m_head_bytes - k_frame_header_size, size_t(size));
            const uint8_t* body = m_head.data() + k_frame_header_size;
            if (arrived == size) {
                m_payload.assign(body, body + size);
                return;
            }
            if (got) {
                m_failure = fail(ExchangeFailure::ResponseTruncated, error_text(got));
                return;
            }
            m_payload.resize(size);
            std::copy(body, body + arrived, m_payload.begin());
            asio::async_read(*m_socket, asio::buffer(m_payload.data() + arrived, size - arrived),
                             [this](const asio::error_code& got_body, size_t) {
                                 if (got_body)
                                     m_failure = fail(ExchangeFailure::ResponseTruncated, error_text(got_body));
                             });
        });
    }

    ServiceKind m_kind;
    std::optional<asio::io_context> m_io;
    std::optional<Socket> m_socket;
    // The adopted descriptor until the runtime's socket takes it over.
    kavo_services::UniqueFd m_owned;
    int m_lent_fd = -1;
    std::optional<int> m_lent_flags;
    // Most responses fit here whole, so that one read takes the length and the body.
    std::array<uint8_t, 4096> m_head {};
    size_t m_head_bytes = 0;
    std::vector<uint8_t> m_payload;
    std::optional<std::unexpected<std::string>> m_failure;
};

}

std::string exchange_message(ServiceKind kind, ExchangeFailure failure, std::string_view detail)
{
    Keys keys = keys_of(failure);
    const char* key = kind == ServiceKind::Share ? keys.share : keys.received;
    const char* argument = failure == ExchangeFailure::Refused ? "code" : "error";
    return i18n::t_args(key, {i18n::arg(argument, detail)});
}

ServiceClient ServiceClient::received_file()
{
    return received_file([](std::string_view name) { return kavo_services::portal::service_fd(name); });
}

ServiceClient ServiceClient::received_file(DescriptorLookup lookup)
{
    return ServiceClient(ServiceKind::ReceivedFile, std::move(lookup), {});
}

ServiceClient ServiceClient::share(std::string socket_path)
{
    return ServiceClient(ServiceKind::Share, {}, std::move(socket_path));
}

Payload ServiceClient::exchange_payload(const Payload& request) const
{
    // One runtime per exchange, dropped with it: nothing outlives the exchange.
    Exchange exchange(m_kind);
    if (m_kind == ServiceKind::ReceivedFile) {
        auto borrowed = m_lookup("kavo-fs");
        if (!borrowed)
            borrowed = m_lookup("fs");
        if (!borrowed)
            return std::unexpected(exchange_message(m_kind, ExchangeFailure::NotHandedOver));
        if (auto adopted = exchange.adopt(*borrowed); !adopted)
            return std::unexpected(adopted.error());
    } else if (auto connected = exchange.connect(m_socket_path); !connected) {
        return std::unexpected(connected.error());
    }
    return exchange.send_and_receive(request);
}

}
