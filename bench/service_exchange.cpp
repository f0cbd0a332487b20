// service-exchange [ROUNDS]: one received-file exchange (a fresh runtime, the descriptor taken
// over, the request encoded and framed, written, the response read, bounded and decoded)
// against an empty round trip (one byte each way) on the same Unix socket, with the same
// service thread answering both. Prints the medians and their ratio, and what the per-exchange
// runtime alone costs (an io_context made and dropped, a descriptor duplicated and closed).
#include "received_shares/received_protocol.hpp"
#include "service_channel/frame.hpp"
#include "service_channel/service_client.hpp"

#include <asio/io_context.hpp>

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

    bool failed = false;
    auto exchange = [&] { failed |= !client.exchange<ReceivedResponseEnvelope>(request); };
    auto round_trip = [&] {
        uint8_t byte = 1;
        failed |= ::send(lent, &byte, 1, MSG_NOSIGNAL) != 1 || !read_exactly(lent, &byte, 1);
    };
    auto runtime_only = [&] {
        asio::io_context io(1);
        int fd = ::fcntl(lent, F_DUPFD_CLOEXEC, 0);
        io.run();
        ::close(fd);
    };
    // Warm both paths first, then alternate blocks so that both meet the same machine state.
    median_us(1000, exchange);
    median_us(1000, round_trip);
    std::vector<double> exchanges, trips, runtimes;
    for (int block = 0; block < 5; ++block) {
        exchanges.push_back(median_us(rounds / 5, exchange));
        trips.push_back(median_us(rounds / 5, round_trip));
        runtimes.push_back(median_us(rounds / 5, runtime_only));
    }
    std::sort(exchanges.begin(), exchanges.end());
    std::sort(trips.begin(), trips.end());
    std::sort(runtimes.begin(), runtimes.end());
    ::shutdown(lent, SHUT_RDWR);
    service.join();
    ::close(fds[0]);
    ::close(fds[1]);
    if (failed) {
        std::fprintf(stderr, "service-exchange: an exchange failed\n");
        return 1;
    }
    double e = exchanges[2], t = trips[2], r = runtimes[2];
    std::printf("exchange %.2f us, empty round trip %.2f us, ratio %.2fx (target <= 2x)\n", e, t, e / t);
    std::printf("of which the per-exchange runtime and descriptor %.2f us; the rest %.2fx the round trip\n", r,
                (e - r) / t);
    return 0;
}
