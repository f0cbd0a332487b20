/*
 * Builds the record index that readers fetch as named attributes of the workspace root, and
 * renders it on request. current() rebuilds a cached Index whenever the store's generation has
 * moved: it sorts the entries by lower-case id, splits them into pages and hashes the listing into
 * a revision. read() then renders the projection, the manifest or a page of the configured
 * generation from that cache. configure(), read() and names() take m_mutex, and current() must run
 * before any helper that reads m_index. Page names embed the revision, so a page name from before
 * a change to the listing no longer resolves.
 */
#include "store/record_index_publisher.hpp"

#include "store/record_store.hpp"
#include "store/values.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace kavo_platformd {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The v2 and v3 names both start with this projection name, which lets is_index_name recognise
// every index attribute, pages included, with a single prefix test.
constexpr std::string_view k_projection_name = "user.kavo.record-index";
constexpr std::string_view k_v2_name = "user.kavo.record-index.v2";
constexpr std::string_view k_v3_name = "user.kavo.record-index.v3";
// Each record is estimated at its JSON-quoted path length plus 80 bytes for the id, kind and
// punctuation. With the 48640-byte page budget, 32 records fit as long as their quoted paths
// average no more than 1440 characters.
constexpr size_t k_page_entries = 32;
constexpr size_t k_projection_records = 256;
// The readers' bounds, with room for the members around the records.
constexpr size_t k_projection_budget = 61440 - 256;
constexpr size_t k_page_budget = 49152 - 512;

// These texts are the values configure() accepts for "generation". The enum is found by exact,
// case-sensitive string match.
constexpr std::pair<std::string_view, RecordIndexPublisher::Generation> k_generations[] = {
    {"none", RecordIndexPublisher::Generation::None},
    {"v1", RecordIndexPublisher::Generation::V1},
    {"v2", RecordIndexPublisher::Generation::V2},
    {"v3", RecordIndexPublisher::Generation::V3},
};

// These texts are the values configure() accepts for "fault". A JSON null is handled separately as
// Fault::None.
constexpr std::pair<std::string_view, RecordIndexPublisher::Fault> k_faults[] = {
    {"unsorted-ids", RecordIndexPublisher::Fault::UnsortedIds},
    {"parent-component", RecordIndexPublisher::Fault::ParentComponent},
    {"short-revision", RecordIndexPublisher::Fault::ShortRevision},
    {"page-entries-31", RecordIndexPublisher::Fault::PageEntries31},
};

// Linear lookup of a JSON string in a name table. A non-string value or an unlisted text gives
// nullopt, so callers can report a single error for both cases.
template<typename E, size_t N>
std::optional<E> named(const json& value, const std::pair<std::string_view, E> (&names)[N])
{
    if (!value.is_string())
        return std::nullopt;
    for (const auto& [name, e] : names)
        if (name == value.get<std::string>())
            return e;
    return std::nullopt;
}

// Ids are lower-cased before sorting and hashing, so records whose ids differ only in case sort
// and hash the same way.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A UUID text made from 16 bytes of a digest, with the version and variant bits of a v4 UUID.
std::string uuid_from_hex(const std::string& hex)
{
    // The input must hold at least 32 hex digits. Position 12 becomes the version digit '4', and
    // position 16 keeps the low two bits of its own value with the top bits set to 10. For
    // example, 'f' (15 & 3 = 3) becomes 'b' and '4' (4 & 3 = 0) becomes '8'.
    std::string h = hex.substr(0, 32);
    h[12] = '4';
    h[16] = "89ab"[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
}

}

// Holds a reference to the store, so the store must outlive the publisher.
RecordIndexPublisher::RecordIndexPublisher(RecordStore& store) : m_store(store) { }

std::expected<void, std::string> RecordIndexPublisher::configure(const json& settings)
{
    // Every member is parsed into locals and written back only after all of them pass, so a
    // rejected call leaves generation, fault and fault page unchanged.
    if (!settings.is_object())
        return std::unexpected("the record index settings must be an object");
    std::lock_guard lock(m_mutex);
    Generation generation = m_generation;
    Fault fault = m_fault;
    size_t fault_page = m_fault_page;
    if (auto it = settings.find("generation"); it != settings.end()) {
        auto g = named(*it, k_generations);
        if (!g)
            return std::unexpected("\"generation\" must be \"none\", \"v1\", \"v2\" or \"v3\"");
        generation = *g;
    }
    if (auto it = settings.find("fault"); it != settings.end()) {
        auto f = it->is_null() ? std::optional(Fault::None) : named(*it, k_faults);
        if (!f)
            return std::unexpected("\"fault\" must be null, \"unsorted-ids\", \"parent-component\", \"short-revision\" or \"page-entries-31\"");
        fault = *f;
    }
    if (auto it = settings.find("fault_page"); it != settings.end()) {
        // is_number_unsigned rejects negative numbers, floats and strings, so the value always
        // fits a size_t page number.
        if (!it->is_number_unsigned())
            return std::unexpected("\"fault_page\" must be an unsigned integer");
        fault_page = it->get<size_t>();
    }
    m_generation = generation;
    m_fault = fault;
    m_fault_page = fault_page;
    return {};
}

bool RecordIndexPublisher::is_index_name(std::string_view name) { return name.starts_with(k_projection_name); }

const RecordIndexPublisher::Index& RecordIndexPublisher::current()
{
    // The index is rebuilt only when the store generation differs from the one it was stamped
    // with. The stamp comes from indexed_records(), which reads the records and the generation
    // under one lock, so a change that lands between these two calls forces another rebuild on the
    // next read.
    uint64_t generation = m_store.generation();
    if (m_index && m_index->store_generation == generation)
        return *m_index;
    auto [read_at, records] = m_store.indexed_records();
    Index index;
    index.store_generation = read_at;
    for (auto& r : records)
        index.entries.push_back({lower(r.id), "/" + r.path, r.is_folder});
    // Lower-case UUID texts sort as their bytes do.
    std::sort(index.entries.begin(), index.entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    // The revision hashes "id\0path\0d|f\n" for each entry in id order. An add, remove, move or
    // kind change alters it, but a content edit or a status change leaves the revision and every
    // cursor the same.
    std::string listed;
    size_t page_size = 0;
    for (size_t i = 0; i < index.entries.size(); ++i) {
        const Entry& e = index.entries[i];
        listed.append(e.id).append(1, '\0').append(e.path).append(1, '\0').append(e.is_dir ? "d\n" : "f\n");
        // A page holds 32 records, or fewer when their paths are long, so that it stays within
        // the readers' bound.
        size_t size = json(e.path).dump().size() + 80;
        // A new page starts on the first entry, after 32 entries, or when the next entry would
        // push the estimate past k_page_budget.
        if (index.page_starts.empty() || i - index.page_starts.back() == k_page_entries || page_size + size > k_page_budget) {
            index.page_starts.push_back(i);
            page_size = 0;
        }
        page_size += size;
    }
    // An empty index still gets one page starting at 0, so page 0 and cursor(0) always exist.
    if (index.page_starts.empty())
        index.page_starts.push_back(0);
    index.revision = sha256_hex(listed);
    m_index = std::move(index);
    // cursor() hashes m_index->revision, so the cursor map can only be filled after the new index
    // has been moved into m_index.
    for (size_t p = 0; p < m_index->page_starts.size(); ++p)
        m_index->page_of_cursor.emplace(cursor(p), p);
    return *m_index;
}

std::string RecordIndexPublisher::published_revision() const
{
    // With the ShortRevision fault, the last hex digit is dropped from every published revision.
    // Page names built from it use the same 63 characters.
    return m_fault == Fault::ShortRevision ? m_index->revision.substr(0, 63) : m_index->revision;
}

std::string RecordIndexPublisher::cursor(size_t page) const
{
    // Each cursor is a UUID derived from "revision/page", so it is fixed for a given listing and
    // changes when the revision changes. page_of_cursor maps it back to its page number.
    return uuid_from_hex(sha256_hex(m_index->revision + "/" + std::to_string(page)));
}

// broken applies the configured fault to this slice only. UnsortedIds swaps the first two records
// when there are at least two, and ParentComponent prefixes "/.." to the first path.
ordered_json RecordIndexPublisher::records_json(size_t first, size_t end, bool broken) const
{
    ordered_json list = ordered_json::array();
    for (size_t i = first; i < end; ++i) {
        const Entry& e = m_index->entries[i];
        list.push_back({{"record_id", e.id}, {"path", e.path}, {"is_dir", e.is_dir}});
    }
    if (broken && m_fault == Fault::UnsortedIds && list.size() >= 2)
        std::swap(list[0], list[1]);
    if (broken && m_fault == Fault::ParentComponent && !list.empty())
        list[0]["path"] = "/.." + list[0]["path"].get<std::string>();
    return list;
}

std::string RecordIndexPublisher::projection()
{
    // Records are taken in id order, up to 256 or until the estimated size would pass
    // k_projection_budget. "truncated" tells the reader that later records were left out.
    size_t end = 0, size = 0;
    while (end < m_index->entries.size() && end < k_projection_records) {
        size += json(m_index->entries[end].path).dump().size() + 80;
        if (size > k_projection_budget)
            break;
        ++end;
    }
    return ordered_json{{"schema_version", 1}, {"truncated", end < m_index->entries.size()}, {"records", records_json(0, end, m_fault_page == 0)}}.dump();
}

std::string RecordIndexPublisher::manifest()
{
    // PageEntries31 changes only the advertised count; the pages are still cut at 32 entries.
    uint64_t page_entries = m_fault == Fault::PageEntries31 ? 31 : k_page_entries;
    if (m_generation == Generation::V2)
        return ordered_json{{"schema_version", 2}, {"revision", published_revision()}, {"records", m_index->entries.size()},
                            {"page_entries", page_entries}}
            .dump();
    return ordered_json{{"schema_version", 3}, {"revision", published_revision()}, {"initial_cursor", cursor(0)},
                        {"page_entries", page_entries}}
        .dump();
}

// number must be a valid index into page_starts; read() only passes numbers taken from page_starts
// or page_of_cursor. The last page has no next_offset or next_cursor, and that absence marks the
// end of the walk.
std::string RecordIndexPublisher::page(size_t number)
{
    const auto& starts = m_index->page_starts;
    size_t first = starts[number];
    size_t end = number + 1 < starts.size() ? starts[number + 1] : m_index->entries.size();
    bool last = number + 1 >= starts.size();
    ordered_json p;
    if (m_generation == Generation::V2) {
        p = {{"schema_version", 2}, {"revision", published_revision()}, {"offset", first}};
        if (!last)
            p["next_offset"] = end;
    } else {
        p = {{"schema_version", 3}, {"revision", published_revision()}};
        if (!last)
            p["next_cursor"] = cursor(number + 1);
    }
    p["records"] = records_json(first, end, number == m_fault_page);
    return p.dump();
}

std::expected<std::string, int> RecordIndexPublisher::read(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    // With generation None, every name gives ENODATA, even though is_index_name still claims it.
    if (m_generation == Generation::None)
        return std::unexpected(ENODATA);
    current();
    if (m_generation == Generation::V1)
        return name == k_projection_name ? std::expected<std::string, int>(projection()) : std::unexpected(ENODATA);
    std::string_view manifest_name = m_generation == Generation::V2 ? k_v2_name : k_v3_name;
    if (name == manifest_name)
        return manifest();
    // A page: the manifest's name, ".", the revision, "." and the offset or cursor.
    std::string prefix = std::string(manifest_name) + "." + published_revision() + ".";
    if (!name.starts_with(prefix))
        return std::unexpected(ENODATA);
    std::string_view key = name.substr(prefix.size());
    if (m_generation == Generation::V3) {
        auto it = m_index->page_of_cursor.find(std::string(key));
        return it == m_index->page_of_cursor.end() ? std::unexpected(ENODATA) : std::expected<std::string, int>(page(it->second));
    }
    size_t offset = 0;
    // The key must be entirely digits and must equal a page start exactly. With starts [0, 32,
    // 64], the key 32 finds page 1, while 33 lands on 64 and gives ENODATA.
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), offset);
    const auto& starts = m_index->page_starts;
    auto it = std::lower_bound(starts.begin(), starts.end(), offset);
    if (ec != std::errc() || end != key.data() + key.size() || it == starts.end() || *it != offset)
        return std::unexpected(ENODATA);
    return page(size_t(it - starts.begin()));
}

std::vector<std::string> RecordIndexPublisher::names()
{
    std::lock_guard lock(m_mutex);
    // Only the projection or the manifest is listed; pages are reachable by name but never
    // enumerated.
    switch (m_generation) {
    case Generation::None: return {};
    case Generation::V1: return {std::string(k_projection_name)};
    case Generation::V2: return {std::string(k_v2_name)};
    case Generation::V3: return {std::string(k_v3_name)};
    }
    return {};
}

}
