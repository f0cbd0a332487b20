// service-exchange [ROUNDS]: one received-file exchange (a fresh runtime, the descriptor taken
// over, the request encoded and framed, written, the response read, bounded and decoded)
// against an empty round trip (one byte each way) on the same Unix socket, with the same
// service thread answering both. The exchange runs on the descriptor as the portal hands it
// over (non-blocking) and on a blocking one, whose flags it has to put back. Prints the medians,
// their ratios, and where the exchange's time goes beyond the round trip: the per-exchange
// runtime with its socket (an io_context made, a duplicate of the descriptor checked and
// registered, both dropped) and encoding the request and decoding the response.
#include "received_shares/received_protocol.hpp"
#include "service_channel/frame.hpp"
#include "service_channel/service_client.hpp"

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace files::service_channel;
using namespace files::received_shares;
using Clock = std::chrono::steady_clock;

bool read_exactly(int fd, uint8_t* out, size_t size)
{
    for (size_t got = 0; got < size;) {
        ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// Answers every frame with the same admitted response, and a single byte of 1 (which no frame
// starts with: a payload is at most 131072 bytes) with one byte. It reads whatever has arrived
// in one call, as a service would, so that both measures cost the service the same.
void serve(int fd)
{
    ReceivedResponseEnvelope admitted{1, Admitted{"/run/kavo/shares/Docs", true, {}, {}}};
    auto payload = *encode(admitted);
    auto header = frame_header(uint32_t(payload.size()));
    std::vector<uint8_t> response(header.begin(), header.end());
    response.insert(response.end(), payload.begin(), payload.end());
    std::vector<uint8_t> buffer(k_frame_header_size + k_max_payload);
    size_t held = 0;
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
        if (n <= 0)
            return;
        held += size_t(n);
        if (held == 1 && buffer[0] == 1) {
            held = 0;
            if (::send(fd, buffer.data(), 1, MSG_NOSIGNAL) != 1)
                return;
            continue;
        }
        if (held < k_frame_header_size)
            continue;
        std::array<uint8_t, k_frame_header_size> length{buffer[0], buffer[1], buffer[2], buffer[3]};
        if (held < k_frame_header_size + frame_size(length))
            continue;
        held = 0;
        if (::send(fd, response.data(), response.size(), MSG_NOSIGNAL) != ssize_t(response.size()))
            return;
    }
}

template<typename Step>
double median_us(int rounds, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 1;
    std::thread service(serve, fds[1]);
    int lent = fds[0];
    auto client = ServiceClient::received_file([lent](std::string_view) -> std::optional<int> { return lent; });
    ReceivedRequestEnvelope request{1, AdmitLink{"kavo://share/11111111-1111-4111-8111-111111111111"}};

    int blocking_flags = ::fcntl(lent, F_GETFL);
    auto set_non_blocking = [&](bool on) { ::fcntl(lent, F_SETFL, on ? blocking_flags | O_NONBLOCK : blocking_flags); };

    bool failed = false;
    auto exchange = [&] { failed |= !client.exchange<ReceivedResponseEnvelope>(request); };
    auto round_trip = [&] {
        uint8_t byte = 1;
        failed |= ::send(lent, &byte, 1, MSG_NOSIGNAL) != 1 || !read_exactly(lent, &byte, 1);
    };
    auto runtime_only = [&] {
        asio::io_context io(1);
        asio::local::stream_protocol::socket socket(io);
        int fd = ::fcntl(lent, F_DUPFD_CLOEXEC, 0);
        int type = 0;
        socklen_t type_size = sizeof type;
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size);
        failed |= ::fcntl(fd, F_GETFL) < 0;
        asio::error_code ec;
        socket.assign(asio::local::stream_protocol(), fd, ec);
        socket.non_blocking(true, ec);
        io.run();
    };
    auto coding_only = [&] {
        auto encoded = encode(request);
        auto response = encode(ReceivedResponseEnvelope{1, Admitted{"/run/kavo/shares/Docs", true, {}, {}}});
        failed |= !encoded || !response || !decode<ReceivedResponseEnvelope>(*response);
    };
    // Warm every path first, then alternate blocks so that all meet the same machine state. The
    // round trip always runs on the blocking descriptor: send, then a read that waits.
    set_non_blocking(true);
    median_us(1000, exchange);
    set_non_blocking(false);
    median_us(1000, exchange);
    median_us(1000, round_trip);
    std::vector<double> exchanges, blocking_exchanges, trips, runtimes, codings;
    for (int block = 0; block < 5; ++block) {
        set_non_blocking(true);
        exchanges.push_back(median_us(rounds / 5, exchange));
        set_non_blocking(false);
        blocking_exchanges.push_back(median_us(rounds / 5, exchange));
        trips.push_back(median_us(rounds / 5, round_trip));
        runtimes.push_back(median_us(rounds / 5, runtime_only));
        codings.push_back(median_us(rounds / 5, coding_only));
    }
    for (auto* series : {&exchanges, &blocking_exchanges, &trips, &runtimes, &codings})
        std::sort(series->begin(), series->end());
    ::shutdown(lent, SHUT_RDWR);
    service.join();
    ::close(fds[0]);
    ::close(fds[1]);
    if (failed) {
        std::fprintf(stderr, "service-exchange: an exchange failed\n");
        return 1;
    }
    double e = exchanges[2], b = blocking_exchanges[2], t = trips[2], r = runtimes[2], c = codings[2];
    std::printf("exchange      ours %8.2f us   round trip %8.2f us   ratio %.2f (target <= 2)\n", e, t, e / t);
    std::printf("  blocking    ours %8.2f us   round trip %8.2f us   ratio %.2f (flags put back)\n", b, t, b / t);
    std::printf("  where it goes: round trip %.2f us, runtime and socket %.2f us, coding %.2f us, the rest %.2f us\n", t, r, c,
                e - t - r - c);
    return 0;
}
