// resource-pages ROOT: a window on a workspace root (e.g. a kavo-platformd mount), driven frame
// by frame until its record index is complete, then asked for its resources as the automation
// endpoint asks: the first page of 100 (median of 50), and every page in turn. Prints the
// records, the first page's time, the number of pages and the largest reply.
#include "window/explorer_window.hpp"
#include "record_index/record_search.hpp"

#include "kavo_ui/automation.hpp"
#include "kavo_ui/shot_frame.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

// The endpoint's view of the window: only resources matter here.
class WindowOps final : public kavo_ui::automation::HostOps {
public:
    explicit WindowOps(files::app::ExplorerWindow& window) : m_window(window) { }
    std::string app_id() const override { return "so.kavo.file-explorer"; }
    json snapshot() override { return nullptr; }
    json accessibility() override { return nullptr; }
    json resources() override { return m_window.resources(); }
    std::expected<json, std::string> invoke(const kavo_ui::automation::InvokeRequest&) override { return std::unexpected("no"); }
    uint64_t input(const std::vector<kavo_ui::Event>&) override { return 0; }
    uint64_t frame() override { return 0; }
    uint64_t resize(float, float) override { return 0; }
    std::expected<std::string, std::string> screenshot(const std::filesystem::path&) override { return std::unexpected("no"); }
    json search(const std::string&, size_t) override { return nullptr; }
    void quit() override { }

private:
    files::app::ExplorerWindow& m_window;
};

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource-pages ROOT\n");
        return 2;
    }
    setenv("KAVO_WORKSPACE_ROOTS", argv[1], 1);
    auto explorer = files::app::ExplorerWindow::create(std::nullopt, argv[1]);
    auto frame = kavo_ui::ShotFrame::create({1280, 800}, kavo_ui::shot_theme());
    for (bool first = true; first || !explorer->controllers().search.search().complete(); first = false) {
        frame.sync(*explorer);
        frame.layout(*explorer);
        frame.draw(*explorer);
        frame.draw_overlay(*explorer);
    }
    WindowOps ops(*explorer);
    json first_request {{"op", "resources"}, {"limit", 100}};
    std::vector<double> times;
    for (int round = 0; round < 50; ++round) {
        auto t0 = Clock::now();
        json reply = kavo_ui::automation::dispatch(first_request, ops);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!reply["ok"].get<bool>()) {
            std::fprintf(stderr, "resource-pages: %s\n", reply["error"].get<std::string>().c_str());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());

    size_t pages = 0, resources = 0, largest = 0;
    json cursor = nullptr;
    do {
        json reply = kavo_ui::automation::dispatch({{"op", "resources"}, {"limit", 500}, {"cursor", cursor}}, ops);
        if (!reply["ok"].get<bool>()) {
            std::fprintf(stderr, "resource-pages: %s\n", reply["error"].get<std::string>().c_str());
            return 1;
        }
        largest = std::max(largest, reply.dump().size());
        resources += reply["result"]["resources"].size();
        cursor = reply["result"]["next_cursor"];
        ++pages;
    } while (!cursor.is_null());
    std::printf("records %zu first-page-ms %.3f pages %zu resources %zu largest-reply %zu\n",
                explorer->controllers().search.search().catalog().records().size(), times[times.size() / 2], pages, resources, largest);
    return 0;
}
