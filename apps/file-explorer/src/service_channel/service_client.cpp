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

#include <fcntl.h>
#include <sys/socket.h>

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
    Exchange(ServiceKind kind, asio::io_context& io) : m_kind(kind), m_io(io), m_socket(io) { }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // A duplicate shares its file status flags with the lent descriptor, so the non-blocking
    // mode the exchange needed is taken back once the duplicate is gone: the lender's
    // descriptor reads and writes as it did before.
    ~Exchange()
    {
        asio::error_code ignored;
        m_socket.close(ignored);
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
        m_lent_fd = borrowed;
        m_lent_flags = flags;
        asio::error_code ec;
        m_socket.assign(asio::local::stream_protocol(), owned.get(), ec);
        if (ec)
            return fail(ExchangeFailure::DescriptorInvalid);
        owned.release();
        m_socket.non_blocking(true, ec);
        if (ec)
            return fail(ExchangeFailure::DescriptorInvalid);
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
        if (auto ec = run_step(m_io, [&](auto done) { m_socket.async_connect(endpoint, done); }))
            return fail(ExchangeFailure::ServiceUnavailable, error_text(ec));
        return {};
    }

    Payload send_and_receive(const Payload& request)
    {
        if (!request)
            return fail(ExchangeFailure::EncodeFailed, request.error());
        if (request->size() > k_max_payload || (m_kind == ServiceKind::ReceivedFile && request->empty()))
            return fail(ExchangeFailure::RequestTooLarge);

        // The steps run as one chain on the exchange's runtime: write the frame, read the length,
        // bound it, then read the body.
        auto header = frame_header(uint32_t(request->size()));
        std::array<asio::const_buffer, 2> frame{asio::buffer(header), asio::buffer(*request)};
        std::array<uint8_t, k_frame_header_size> length{};
        std::vector<uint8_t> payload;
        std::optional<std::unexpected<std::string>> failure;
        asio::async_write(m_socket, frame, [&](const asio::error_code& written, size_t) {
            if (written) {
                failure = fail(ExchangeFailure::RequestFailed, error_text(written));
                return;
            }
            asio::async_read(m_socket, asio::buffer(length), [&](const asio::error_code& got_length, size_t) {
                if (got_length) {
                    failure = fail(ExchangeFailure::NoResponse, error_text(got_length));
                    return;
                }
                // Bounded before anything is allocated or read: a hostile length costs nothing.
                uint32_t size = frame_size(length);
                if (!payload_size_fits(size)) {
                    failure = fail(ExchangeFailure::ResponseTooLarge);
                    return;
                }
                payload.resize(size);
                asio::async_read(m_socket, asio::buffer(payload), [&](const asio::error_code& got_body, size_t) {
                    if (got_body)
                        failure = fail(ExchangeFailure::ResponseTruncated, error_text(got_body));
                });
            });
        });
        m_io.restart();
        m_io.run();
        if (failure)
            return *failure;
        return payload;
    }

private:
    ServiceKind m_kind;
    asio::io_context& m_io;
    Socket m_socket;
    int m_lent_fd = -1;
    std::optional<int> m_lent_flags;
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
    std::optional<asio::io_context> io;
    try {
        io.emplace(1);
    } catch (const std::exception& e) {
        return std::unexpected(exchange_message(m_kind, ExchangeFailure::RuntimeFailed, e.what()));
    }
    Exchange exchange(m_kind, *io);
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
