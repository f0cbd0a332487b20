#pragma once

#include "service_channel/wire_encoding.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace files::service_channel {

enum class ServiceKind { Share, ReceivedFile };

// Every way an exchange can fail; each has its message for each service.
enum class ExchangeFailure {
    RuntimeFailed,
    ServiceUnavailable,  // the share service's socket does not connect
    NotHandedOver,       // the platform handed over no received-file descriptor
    DescriptorInvalid,
    DescriptorCloneFailed,
    EncodeFailed,
    RequestTooLarge,
    RequestFailed,
    NoResponse,
    ResponseTooLarge,
    ResponseTruncated,
    ResponseInvalid,
    Refused,
};

// The user-ready message of a failure: `detail` is the system's or the decoder's text, or for a
// refusal the code in decimal; the received-file messages do not show it.
std::string exchange_message(ServiceKind kind, ExchangeFailure failure, std::string_view detail = {});

namespace detail {
template<typename T>
inline constexpr bool k_holds_refusal = false;
template<typename... T>
inline constexpr bool k_holds_refusal<std::variant<T...>> = (std::is_same_v<T, Refusal> || ...);
}

// Finds a service descriptor by name; the runtime portal in the program.
using DescriptorLookup = std::function<std::optional<int>(std::string_view name)>;

// One request and one response over a fresh connection to a platform service. Every exchange
// blocks until the service answers (there is no time-out), so apart from the one made at start,
// before any window exists, exchanges run on worker threads.
class ServiceClient {
public:
    // The received-file service, on the descriptor handed over as "kavo-fs", else "fs".
    static ServiceClient received_file();
    static ServiceClient received_file(DescriptorLookup lookup);
    // The share service, listening at `socket_path`; a path whose first byte is NUL names an
    // abstract socket.
    static ServiceClient share(std::string socket_path);

    ServiceKind kind() const { return m_kind; }

    // Sends `request` and decodes the response, whose body a refusal ends as the service's
    // refused message. The error is the user-ready message.
    template<typename Response, typename Request>
    std::expected<Response, std::string> exchange(const Request& request) const
    {
        auto payload = exchange_payload(encode(request));
        if (!payload)
            return std::unexpected(payload.error());
        auto response = decode<Response>(*payload);
        if (!response)
            return std::unexpected(exchange_message(m_kind, ExchangeFailure::ResponseInvalid, response.error()));
        if (auto code = refusal_code(*response))
            return std::unexpected(exchange_message(m_kind, ExchangeFailure::Refused, std::to_string(*code)));
        return response;
    }

    // The framed exchange of an encoded request (or the encoder's failure) for the payload of
    // the response.
    std::expected<std::vector<uint8_t>, std::string>
    exchange_payload(const std::expected<std::vector<uint8_t>, std::string>& request) const;

private:
    ServiceClient(ServiceKind kind, DescriptorLookup lookup, std::string socket_path)
        : m_kind(kind), m_lookup(std::move(lookup)), m_socket_path(std::move(socket_path))
    {
    }

    template<typename Body>
    static std::optional<uint8_t> refusal_code(const Envelope<Body>& response)
    {
        return refusal_code_of(response.body);
    }
    template<typename T>
    static std::optional<uint8_t> refusal_code_of(const T& body)
    {
        if constexpr (detail::k_holds_refusal<T>) {
            if (auto* refusal = std::get_if<Refusal>(&body))
                return refusal->code;
        }
        return std::nullopt;
    }
    template<typename T>
    static std::optional<uint8_t> refusal_code(const T&)
    {
        return std::nullopt;
    }

    ServiceKind m_kind;
    DescriptorLookup m_lookup;
    std::string m_socket_path;
};

}
