/*
 * Provides an in-memory RootSource for tests, plus builders for record ids, records, revisions,
 * cursors and whole v3 indexes. Tests fill roots with attribute strings and an optional status.
 * attribute() and status() read them and add every root asked about to touched, which lets tests
 * count how many roots a poll reads. publish_v3 writes a manifest and a chain of pages into a
 * Root, in the shape the document parsers check.
 */
#pragma once

#include "record_index/index_documents.hpp"
#include "record_index/root_source.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace files::record_index::testing {

// Roots held in memory: their attributes and status, and which roots each read touched.
class MemorySource final : public RootSource {
public:
    struct Root {
        std::map<std::string, std::string> attributes;
        // Set by default so a listed root exists; a test resets it to model a missing root.
        std::optional<Status> status = Status{4096, 1700000000, 0};
    };

    std::optional<std::string_view> attribute(const std::filesystem::path& root, const std::string& name, size_t bound) override
    {
        // Inserted before the lookup, so an unknown root still counts as touched.
        touched.insert(root);
        auto r = roots.find(root);
        if (r == roots.end())
            return std::nullopt;
        auto a = r->second.attributes.find(name);
        // A value longer than bound is returned as absent, the same as a missing name.
        if (a == r->second.attributes.end() || a->second.size() > bound)
            return std::nullopt;
        return a->second;
    }
    std::optional<Status> status(const std::filesystem::path& root) override
    {
        touched.insert(root);
        auto r = roots.find(root);
        return r == roots.end() ? std::nullopt : r->second.status;
    }

    std::map<std::filesystem::path, Root> roots;
    std::set<std::filesystem::path> touched;
};

// The n-th record id: 00000000-0000-4000-8000-<n in 12 digits>, increasing with n.
inline std::string record_id(size_t n)
{
    // 36 characters plus the terminator. %012zu zero-pads n, so the ids sort in the same order as
    // n; for example, n = 7 ends in 000000000007.
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", n);
    return id;
}

inline nlohmann::json record(size_t n, std::string path, bool is_dir = false)
{
    return {{"record_id", record_id(n)}, {"path", std::move(path)}, {"is_dir", is_dir}};
}

// Records first … first+count-1, named "/f<n>.txt".
inline nlohmann::json records(size_t first, size_t count)
{
    auto list = nlohmann::json::array();
    for (size_t n = first; n < first + count; ++n)
        list.push_back(record(n, "/f" + std::to_string(n) + ".txt"));
    return list;
}

inline std::string revision(char digit = 'a') { return std::string(64, digit); }
// Cursors are offset by 900000, so they differ from the low record ids the builders produce.
inline std::string cursor(size_t n) { return record_id(900000 + n); }

// A v3 index of `count` records in pages of 32, written into the root's attributes.
inline void publish_v3(MemorySource::Root& root, size_t count, const std::string& rev = revision())
{
    root.attributes[std::string(k_manifest_v3_attr)]
        = nlohmann::json{{"schema_version", 3}, {"revision", rev}, {"initial_cursor", cursor(0)}, {"page_entries", 32}}.dump();
    // Ceiling division: 100 records give 4 pages holding 32, 32, 32 and 4.
    size_t pages = (count + 31) / 32;
    // At least one page is written. A count of 0 still yields an empty page at cursor 0, where the
    // manifest points.
    for (size_t p = 0; p < std::max<size_t>(pages, 1); ++p) {
        nlohmann::json page{{"schema_version", 3}, {"revision", rev}, {"records", records(p * 32, std::min<size_t>(32, count - p * 32))}};
        // Only pages before the last link onward, so the chain ends at the last page.
        if (p + 1 < pages)
            page["next_cursor"] = cursor(p + 1);
        root.attributes[page_v3_attr(rev, cursor(p))] = page.dump();
    }
}

}
