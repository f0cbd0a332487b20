// record-search [RECORDS] [ROOT]: the collaborative search over RECORDS records (default
// 100,000). Without ROOT the index is held in memory, in v3 pages of 32, and indexed the way the
// window does it, one bounded step per frame; with ROOT (a workspace root that publishes its
// index, e.g. a kavo-platformd mount) a window on that root is driven frame by frame through the
// same painter the window uses. Prints the longest and median step or frame while indexing
// runs, then the time per result page of a 3-letter query.
#include "window/explorer_window.hpp"
#include "record_index/index_documents.hpp"
#include "record_index/record_search.hpp"

#include "kavo_ui/search_catalog.hpp"
#include "kavo_ui/shot_frame.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using files::record_index::RootSource;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class MemorySource final : public RootSource {
public:
    std::optional<std::string_view> attribute(const std::filesystem::path&, const std::string& name, size_t bound) override
    {
        auto it = attributes.find(name);
        if (it == attributes.end() || it->second.size() > bound)
            return std::nullopt;
        return it->second;
    }
    std::optional<Status> status(const std::filesystem::path&) override { return Status{4096, 1700000000, 0}; }
    std::map<std::string, std::string> attributes;
};

std::string uuid(uint64_t n, uint64_t space)
{
    char text[37];
    std::snprintf(text, sizeof text, "%08llx-0000-4000-8000-%012llx", (unsigned long long)space, (unsigned long long)n);
    return text;
}

// Names from a small vocabulary, so that a 3-letter query matches a realistic share of them.
std::string record_path(uint64_t n)
{
    static const char* const words[] = {"report", "budget", "invoice", "plan", "notes", "draft", "photo", "minutes", "design",
                                        "contract", "summary", "review", "agenda", "roadmap", "letter", "sketch"};
    static const char* const extensions[] = {".md", ".pdf", ".odt", ".jpg", ".txt", ".ods"};
    return "/project-" + std::to_string(n % 97) + "/" + words[n % 16] + "-" + words[(n / 16) % 16] + "-" + std::to_string(n) + extensions[n % 6];
}

std::unique_ptr<MemorySource> memory_index(uint64_t records)
{
    auto source = std::make_unique<MemorySource>();
    std::string revision(64, 'e');
    size_t pages = (records + 31) / 32;
    source->attributes[std::string(files::record_index::k_manifest_v3_attr)]
        = nlohmann::json{{"schema_version", 3}, {"revision", revision}, {"initial_cursor", uuid(0, 0xc)}, {"page_entries", 32}}.dump();
    for (size_t p = 0; p < pages; ++p) {
        nlohmann::json list = nlohmann::json::array();
        for (uint64_t n = p * 32; n < std::min<uint64_t>(records, p * 32 + 32); ++n)
            list.push_back({{"record_id", uuid(n, 0xa)}, {"path", record_path(n)}, {"is_dir", false}});
        nlohmann::json page{{"schema_version", 3}, {"revision", revision}, {"records", list}};
        if (p + 1 < pages)
            page["next_cursor"] = uuid(p + 1, 0xc);
        source->attributes[files::record_index::page_v3_attr(revision, uuid(p, 0xc))] = page.dump();
    }
    return source;
}

void report(const char* what, std::vector<double> times, Clock::duration total)
{
    auto longest = std::max_element(times.begin(), times.end());
    std::printf("the longest is number %zu of %zu\n", size_t(longest - times.begin()) + 1, times.size());
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu, longest %.2f ms, median %.3f ms, 99th percentile %.2f ms; indexing took %.0f ms\n", what, times.size(),
                times.back(), times[times.size() / 2], times[times.size() * 99 / 100], ms(total));
}

void query_pages(const char* query)
{
    auto& catalog = kavo_ui::search_catalog();
    std::vector<double> pages;
    size_t results = 0;
    for (int round = 0; round < 5; ++round) {
        std::string cursor;
        for (int page = 0; page < 10; ++page) {
            auto t0 = Clock::now();
            auto found = catalog.query_page(query, 20, cursor);
            pages.push_back(ms(Clock::now() - t0));
            if (!found || !found->next_cursor)
                break;
            results += found->entries.size();
            cursor = *found->next_cursor;
        }
    }
    std::sort(pages.begin(), pages.end());
    std::printf("query \"%s\", pages of 20: median %.2f ms, longest %.2f ms (%zu pages, %zu entries in the catalog)\n", query,
                pages[pages.size() / 2], pages.back(), pages.size(), catalog.stats().entries);
    (void)results;
}

void index_in_memory(uint64_t records)
{
    files::record_index::RecordSearch search(
        memory_index(records), [] { return std::vector<std::filesystem::path>{"/workspace"}; }, kavo_ui::search_catalog(),
        "so.kavo.file-explorer", {"Collaborative files", "Collaborative record"});
    std::vector<double> steps;
    auto start = Clock::now();
    auto now = start;
    while (!search.complete() || steps.empty()) {
        auto t0 = Clock::now();
        search.step(now);
        steps.push_back(ms(Clock::now() - t0));
        now += std::chrono::milliseconds(16);
        if (steps.size() == 20)
            query_pages("pla");  // the search answers while indexing goes on
    }
    report("indexing steps", steps, Clock::now() - start);
    std::printf("published %zu records\n", search.catalog().records().size());
    query_pages("pla");
    query_pages("rep");
}

void index_in_window(const char* root)
{
    setenv("KAVO_WORKSPACE_ROOTS", root, 1);
    auto explorer = files::app::ExplorerWindow::create(std::nullopt, root);
    auto frame = kavo_ui::ShotFrame::create({1280, 800}, kavo_ui::shot_theme());
    std::vector<double> frames;
    auto start = Clock::now();
    while (!explorer->controllers().search.search().complete() || frames.empty()) {
        auto t0 = Clock::now();
        frame.sync(*explorer);
        frame.layout(*explorer);
        frame.draw(*explorer);
        frame.draw_overlay(*explorer);
        frames.push_back(ms(Clock::now() - t0));
    }
    report("window frames", frames, Clock::now() - start);
    std::printf("published %zu records\n", explorer->controllers().search.search().catalog().records().size());
    query_pages("pla");
    query_pages("rep");
}

}

int main(int argc, char** argv)
{
    uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    if (argc > 2)
        index_in_window(argv[2]);
    else
        index_in_memory(std::max<uint64_t>(records, 1));
    return 0;
}
