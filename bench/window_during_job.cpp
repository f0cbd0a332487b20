// window-during-job paste FILE DEST_DIR | extract ARCHIVE: the window's thread while a long job
// runs. The window's loop is driven as the toolkit drives it (a frame every 16 ms, automation
// requests handled between frames) while a client pings the automation endpoint every 5 ms.
// Prints the longest and the 99th-percentile frame, the ping round trip at the median and the
// 99th percentile, and how long the job itself took (from the command to its status).
#include "window/explorer_window.hpp"

#include "kavo_ui/automation.hpp"
#include "kavo_ui/shot_frame.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

// Answers pings; nothing else is asked during the measurement.
class PingHost final : public kavo_ui::automation::HostOps {
public:
    std::string app_id() const override { return "bench"; }
    json snapshot() override { return nullptr; }
    json accessibility() override { return nullptr; }
    json resources() override { return json::array(); }
    std::expected<json, std::string> invoke(const kavo_ui::automation::InvokeRequest&) override { return nullptr; }
    uint64_t input(const std::vector<kavo_ui::Event>&) override { return 0; }
    uint64_t frame() override { return 0; }
    uint64_t resize(float, float) override { return 0; }
    std::expected<std::string, std::string> screenshot(const std::filesystem::path&) override { return std::unexpected("none"); }
    json search(const std::string&, size_t) override { return json::array(); }
    void quit() override { }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

size_t index_of(const files::app::ExplorerWindow& explorer, const std::filesystem::path& name)
{
    for (size_t i = 0; i < explorer.pane().folder().entries().size(); ++i)
        if (explorer.pane().folder().entries()[i].path.filename() == name)
            return i;
    std::fprintf(stderr, "window-during-job: %s is not listed\n", name.c_str());
    std::exit(2);
}

}

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "paste") == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: window-during-job paste FILE DEST_DIR | extract ARCHIVE\n");
        return 2;
    }
    bool paste = std::strcmp(argv[1], "paste") == 0;
    std::filesystem::path item = std::filesystem::absolute(argv[2]);
    auto explorer = files::app::ExplorerWindow::create(std::nullopt, item.parent_path());
    auto frame = kavo_ui::ShotFrame::create({1280, 800}, kavo_ui::shot_theme());

    std::filesystem::path socket = std::filesystem::temp_directory_path() / ("kavo-bench-" + std::to_string(::getpid())) / "ui.sock";
    auto server = kavo_ui::automation::Server::start(socket);
    if (!server) {
        std::fprintf(stderr, "window-during-job: %s\n", server.error().c_str());
        return 1;
    }
    PingHost host;
    std::atomic<bool> stop{false};
    std::atomic<bool> client_done{false};
    std::vector<double> pings;
    std::thread client([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            client_done = true;
            return;
        }
        const std::string line = "{\"op\":\"ping\"}\n";
        char buffer[512];
        while (!stop.load()) {
            auto t0 = Clock::now();
            (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            std::string reply;
            while (reply.find('\n') == std::string::npos) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    client_done = true;
                    return;
                }
                reply.append(buffer, size_t(n));
            }
            pings.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(fd);
        client_done = true;
    });

    auto run_frame = [&](std::vector<double>& frames) {
        auto t0 = Clock::now();
        if ((*server)->has_pending())
            (*server)->process_pending(host);
        frame.sync(*explorer);
        frame.layout(*explorer);
        frame.draw(*explorer);
        frame.draw_overlay(*explorer);
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    std::vector<double> frames;
    for (int i = 0; i < 5; ++i)  // fonts and caches
        run_frame(frames);
    frames.clear();

    auto started = Clock::now();
    if (paste) {
        explorer->commands().execute(files::app::cmd::EntryAction{files::app::CommandKind::Copy, {index_of(*explorer, item.filename())}});
        explorer->navigator().navigate(std::filesystem::absolute(argv[3]));
        explorer->commands().execute(files::app::cmd::Paste{});
    } else {
        explorer->commands().execute(files::app::cmd::EntryAction{files::app::CommandKind::Extract, {index_of(*explorer, item.filename())}});
    }
    double command_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Between frames the loop sleeps as the toolkit's does, waking for automation requests.
    auto next = Clock::now();
    while (!explorer->window_jobs().manager().list().empty()) {
        next += std::chrono::milliseconds(16);
        while (Clock::now() < next) {
            if ((*server)->has_pending())
                (*server)->process_pending(host);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        run_frame(frames);
    }
    double job_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    stop = true;
    // The client's last ping still wants its answer.
    while (!client_done.load()) {
        if ((*server)->has_pending())
            (*server)->process_pending(host);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    client.join();
    server->reset();
    std::filesystem::remove_all(socket.parent_path());

    std::printf("%s: job %.0f ms (the command itself took %.2f ms on the window's thread); status \"%s\"\n", argv[1], job_ms,
                command_ms, explorer->status().message().value_or("").c_str());
    size_t longest = size_t(std::max_element(frames.begin(), frames.end()) - frames.begin());
    std::printf("frames %zu: longest %.2f ms (frame %zu), p99 %.2f ms (target: longest <= 16 ms)\n", frames.size(),
                frames.empty() ? 0 : frames[longest], longest + 1, percentile(frames, 0.99));
    std::printf("pings %zu: median %.2f ms, p99 %.2f ms, longest %.2f ms (target: p99 <= 50 ms)\n", pings.size(), percentile(pings, 0.5),
                percentile(pings, 0.99), pings.empty() ? 0 : *std::max_element(pings.begin(), pings.end()));
    return 0;
}
