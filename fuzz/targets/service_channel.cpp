// A service's response stream: the frame reader of a real exchange over a Unix socket, and the
// strict decoder of the compact binary encoding, on the received-file response and on a record
// that holds every kind of value.
#include "received_shares/received_protocol.hpp"
#include "service_channel/frame.hpp"
#include "service_channel/service_client.hpp"
#include "service_channel/wire_encoding.hpp"
#include "support/fuzz_check.hpp"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstring>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace files::service_channel;

struct Everything {
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    uint64_t d = 0;
    bool e = false;
    std::string f;
    std::vector<uint8_t> g;
    std::vector<uint32_t> h;
    std::array<uint8_t, 4> i{};
    Uuid j;
    std::optional<std::string> k;
    friend auto fields(FieldsOf<Everything> auto& self)
    {
        return std::tie(self.a, self.b, self.c, self.d, self.e, self.f, self.g, self.h, self.i, self.j, self.k);
    }
    bool operator==(const Everything&) const = default;
};

struct Nothing {
    bool operator==(const Nothing&) const = default;
};

using Wide = Envelope<std::variant<Everything, Refusal, Nothing, std::vector<Everything>>>;

// No single allocation made while a response is read or decoded may exceed the frame bound (the
// response buffer is the largest thing allowed).
std::atomic<bool> g_watching{false};

void malloc_hook(const volatile void*, size_t size)
{
    if (g_watching.load(std::memory_order_relaxed) && size > k_max_payload) {
        static const char text[] = "an allocation above the frame bound\n";
        (void)!::write(STDERR_FILENO, text, sizeof text - 1);
        std::abort();
    }
}

void free_hook(const volatile void*) { }

struct Watch {
    Watch() { g_watching = true; }
    ~Watch() { g_watching = false; }
};

template<typename T>
void decode_strictly(std::span<const uint8_t> input)
{
    std::expected<T, std::string> value;
    {
        Watch watch;
        value = decode<T>(input);
    }
    if (!value) {
        FUZZ_CHECK(!value.error().empty());
        return;
    }
    // What decodes encodes again, and the encoding decodes to the same value.
    auto encoded = encode(*value);
    FUZZ_CHECK(encoded);
    FUZZ_CHECK(encoded->size() <= input.size());
    auto again = decode<T>(*encoded);
    FUZZ_CHECK(again && *again == *value);
}

// Runs the received-file exchange against a service that answers with exactly `answer`.
void read_as_response(std::span<const uint8_t> answer)
{
    int fds[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    // The socket buffer takes the whole answer, so no second thread is needed.
    FUZZ_CHECK(::send(fds[1], answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(answer.size()));
    ::shutdown(fds[1], SHUT_WR);
    int lent = fds[0];
    auto client = ServiceClient::received_file([lent](std::string_view) -> std::optional<int> { return lent; });
    std::expected<std::vector<uint8_t>, std::string> payload;
    {
        Watch watch;
        payload = client.exchange_payload(std::vector<uint8_t>{1});
    }
    ::close(fds[0]);
    ::close(fds[1]);
    if (!payload) {
        static const std::set<std::string> messages = {
            "Received-file service did not respond",
            "Received-file service returned an oversized response",
            "Received-file service response was truncated",
        };
        FUZZ_CHECK(messages.contains(payload.error()));
        return;
    }
    std::array<uint8_t, k_frame_header_size> header{};
    std::memcpy(header.data(), answer.data(), header.size());
    FUZZ_CHECK(payload_size_fits(frame_size(header)));
    FUZZ_CHECK(payload->size() == frame_size(header));
    FUZZ_CHECK(std::equal(payload->begin(), payload->end(), answer.begin() + k_frame_header_size));
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> input(data, size);
    decode_strictly<files::received_shares::ReceivedResponseEnvelope>(input);
    decode_strictly<files::received_shares::ReceivedRequestEnvelope>(input);
    decode_strictly<Wide>(input);
    // Larger answers than a socket buffer holds are the unit tests' part.
    if (size <= 65536)
        read_as_response(input);
    return 0;
}
