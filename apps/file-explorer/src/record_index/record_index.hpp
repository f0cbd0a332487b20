#pragma once

#include "record_index/index_documents.hpp"
#include "record_index/root_source.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace files::record_index {

// The records one advance step read from one root, in the order the root lists them.
struct RootRecords {
    std::filesystem::path root;
    std::vector<RecordIndexEntry> records;
};

struct AdvanceResult {
    std::vector<RootRecords> records;
    // The index was reset since the previous step: what this walk publishes replaces everything
    // published before it.
    bool reset = false;
    // The roots whose walk ended in this step (last page, or a page missing or refused): what
    // they published before and did not publish again in this walk is stale.
    std::vector<std::filesystem::path> finished_roots;
    // Every root has been walked.
    bool complete = false;
    // A reset cut a walk short: what was found so far has to be found again.
    bool refresh_needed = false;
};

// How much one advance step may read.
struct StepBudget {
    size_t pages = 16;
    // Checked after each page: a slow file system ends the step early rather than the frame late.
    std::chrono::steady_clock::duration time = std::chrono::microseconds(2500);
};

// The walk over the record indexes of the workspace roots, in small steps. Poll hashes what each
// root's index is made of and starts the walk over when any of it changed; advance reads a few
// pages further. Owned by the window and used on its thread only.
class RecordIndex {
public:
    using RootList = std::function<std::vector<std::filesystem::path>()>;
    static constexpr size_t k_roots_per_poll = 8;

    RecordIndex(std::unique_ptr<RootSource> source, RootList roots);

    // Hashes at most 8 roots, going on cyclically from where the previous call stopped; a root
    // whose generation changed, or a change of the root list, resets the walk. Whether it did.
    bool poll();
    // Reads pages within the budget (polling first when no poll has run yet).
    AdvanceResult advance(const StepBudget& budget = {});

    // Pages remain to be read (or a reset to be reported).
    bool has_work() const { return m_refresh_pending || !m_roots_built || m_position < m_roots.size(); }
    // Whether poll has run, and whether it found any root.
    bool polled() const { return m_polled; }
    bool has_roots() const { return !m_polled_roots.empty(); }
    // "watching" once polling has run, else empty.
    const std::string& status() const { return m_status; }

private:
    enum class Kind { V1, V2, V3 };
    struct Walk {
        Kind kind = Kind::V1;
        std::string revision;
        RecordIndexManifestV2 manifest_v2;
        RecordIndexManifestV3 manifest_v3;
        uint64_t offset = 0;
        std::string cursor;
        // Cursors already followed: a page that points back ends the walk instead of looping.
        std::unordered_set<std::string> visited;
    };

    void reset();
    Walk start_walk(const std::filesystem::path& root);
    // Reads the walk's next page into `out`; false when the root's walk has ended.
    bool read_page(const std::filesystem::path& root, Walk& walk, std::vector<RecordIndexEntry>& out);
    void finish_root(AdvanceResult& result);

    std::unique_ptr<RootSource> m_source;
    RootList m_root_list;
    // The roots being walked, the one being walked now and its place in its index.
    std::vector<std::filesystem::path> m_roots;
    size_t m_position = 0;
    std::optional<Walk> m_walk;
    // The roots last polled, and the next one to poll.
    std::vector<std::filesystem::path> m_polled_roots;
    size_t m_poll_position = 0;
    std::map<std::filesystem::path, std::string> m_generations;
    std::string m_status;
    bool m_polled = false;
    bool m_roots_built = false;
    bool m_refresh_pending = false;
    bool m_interrupted = false;
};

}
