// watch-latency DIR [ROUNDS]: shows DIR in a window at 1280 × 800 and changes it from outside,
// one file created, renamed and deleted per round, measuring from the change on disk to the end
// of the frame that shows it, and what applying the change cost the window's thread.
// watch-latency --burst DIR COUNT: creates COUNT files in DIR within about a second while frames
// run at 60 a second; prints the longest frame and whether the final list equals a fresh listing.
#include "window/explorer_window.hpp"
#include "model/listing.hpp"

#include "kavo_ui/shot_frame.hpp"
#include "kavo_ui/wake.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The window's wake-ups, as the window host receives them.
struct Wakes {
    std::mutex mutex;
    std::condition_variable arrived;
    bool pending = false;

    void wait(Clock::duration at_most)
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, at_most, [&] { return pending; });
        pending = false;
    }
};

void touch(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

struct Frames {
    files::app::ExplorerWindow& explorer;
    kavo_ui::ShotFrame frame = kavo_ui::ShotFrame::create({1280, 800}, kavo_ui::shot_theme());
    double last_sync_ms = 0;

    void run()
    {
        auto t0 = Clock::now();
        frame.set_now(t0);
        frame.sync(explorer);
        last_sync_ms = ms(Clock::now() - t0);
        frame.layout(explorer);
        frame.draw(explorer);
        frame.draw_overlay(explorer);
    }
};

int latency(const char* folder, int rounds)
{
    Wakes wakes;
    kavo_ui::detail::set_wake_handler([&] {
        std::lock_guard lock(wakes.mutex);
        wakes.pending = true;
        wakes.arrived.notify_all();
    });
    auto explorer = files::app::ExplorerWindow::create(std::nullopt, folder);
    Frames frames {*explorer};
    for (int i = 0; i < 3; ++i)
        frames.run();
    std::vector<double> latencies, costs;
    auto measure = [&](const std::function<void()>& change, const std::function<bool()>& shown) {
        auto t0 = Clock::now();
        change();
        for (auto until = t0 + std::chrono::seconds(5); Clock::now() < until;) {
            wakes.wait(std::chrono::milliseconds(50));
            frames.run();
            auto drawn = Clock::now();
            if (shown()) {
                latencies.push_back(ms(drawn - t0));
                costs.push_back(frames.last_sync_ms);
                return;
            }
        }
        latencies.push_back(5000);
    };
    auto listed = [&](const std::filesystem::path& path) {
        return std::any_of(explorer->pane().folder().entries().begin(), explorer->pane().folder().entries().end(), [&](const auto& e) { return e.path == path; });
    };
    std::filesystem::path dir(folder);
    for (int r = 0; r < rounds; ++r) {
        auto a = dir / ("zz-watch-" + std::to_string(r));
        auto b = dir / ("aa-watch-" + std::to_string(r));
        measure([&] { touch(a); }, [&] { return listed(a); });
        measure([&] { std::filesystem::rename(a, b); }, [&] { return listed(b); });
        measure([&] { std::filesystem::remove(b); }, [&] { return !listed(b); });
    }
    kavo_ui::detail::set_wake_handler(nullptr);
    std::printf("%zu entries: change to frame median %.1f ms, p99 %.1f ms (budget p99 <= 100 ms); "
                "applying on the window's thread median %.3f ms, max %.3f ms (budget <= 2 ms)\n",
                explorer->pane().folder().entries().size(), percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(costs, 0.5),
                percentile(costs, 1.0));
    return 0;
}

int burst(const char* folder, int count)
{
    std::filesystem::create_directories(folder);
    auto explorer = files::app::ExplorerWindow::create(std::nullopt, folder);
    Frames frames {*explorer};
    std::atomic<bool> done = false;
    std::jthread writer([&] {
        auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            touch(std::filesystem::path(folder) / ("burst-" + std::to_string(i)));
            // Spread over about a second.
            std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000LL / count));
        }
        done = true;
    });
    std::vector<double> frame_ms;
    auto settle_until = Clock::now() + std::chrono::seconds(30);
    auto fresh = [&] {
        auto listing = files::model::list_directory_sorted(folder, false, files::model::SortBy::Name, files::model::SortOrder::Ascending,
                                                           files::model::HiddenNames::Drop);
        return listing ? listing->entries : files::model::EntryList {};
    };
    bool equal = false;
    while (Clock::now() < settle_until) {
        auto t0 = Clock::now();
        frames.run();
        frame_ms.push_back(ms(Clock::now() - t0));
        if (done && explorer->pane().folder().entries().size() >= size_t(count)) {
            equal = explorer->pane().folder().entries() == fresh();
            if (equal)
                break;
        }
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
    }
    std::printf("%d files created in about a second: %zu frames, longest %.2f ms, p99 %.2f ms (budget: no frame over 16 ms); "
                "final list %s a fresh listing\n",
                count, frame_ms.size(), percentile(frame_ms, 1.0), percentile(frame_ms, 0.99), equal ? "equals" : "DIFFERS FROM");
    return equal ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--burst") == 0)
        return burst(argv[2], std::max(1, std::atoi(argv[3])));
    if (argc < 2) {
        std::fprintf(stderr, "usage: watch-latency DIR [ROUNDS] | watch-latency --burst DIR COUNT\n");
        return 2;
    }
    return latency(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 30);
}
