#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavo_platformd {

class RecordStore;

// The record index the platform publishes on the workspace root: every record below the root
// with its id, path and kind, sorted by id, in one of the three generations readers know —
// a single projection ("user.kavo.record-index", v1), or a manifest with pages of 32 records
// found by offset (v2) or by cursor (v3). The index is rebuilt from the store when the store
// changed; it gets a new revision whenever a record is added, moved or removed. For tests it
// can publish one page broken in a chosen way.
class RecordIndexPublisher {
public:
    enum class Generation { None, V1, V2, V3 };
    enum class Fault { None, UnsortedIds, ParentComponent, ShortRevision, PageEntries31 };

    explicit RecordIndexPublisher(RecordStore& store);

    // {"generation": "v1" | "v2" | "v3" | "none", "fault": "unsorted-ids" | "parent-component" |
    //  "short-revision" | "page-entries-31" | null, "fault_page": n}; members left out keep
    // their value.
    std::expected<void, std::string> configure(const nlohmann::json& settings);

    // Whether the name is one of the index's attributes (read on the root only).
    static bool is_index_name(std::string_view name);
    // The value of an index attribute of the root, or ENODATA.
    std::expected<std::string, int> read(std::string_view name);
    // The names listed on the root: the projection or the manifest of the generation published.
    std::vector<std::string> names();

private:
    struct Entry {
        std::string id;
        std::string path;
        bool is_dir = false;
    };
    struct Index {
        uint64_t store_generation = 0;
        std::string revision;
        std::vector<Entry> entries;
        // Where each page begins; a page ends where the next one begins.
        std::vector<size_t> page_starts;
        std::unordered_map<std::string, size_t> page_of_cursor;
    };

    const Index& current();
    std::string published_revision() const;
    std::string cursor(size_t page) const;
    nlohmann::ordered_json records_json(size_t first, size_t end, bool broken) const;
    std::string projection();
    std::string manifest();
    std::string page(size_t number);

    RecordStore& m_store;
    std::mutex m_mutex;
    Generation m_generation = Generation::V3;
    Fault m_fault = Fault::None;
    size_t m_fault_page = 0;
    std::optional<Index> m_index;
};

}
