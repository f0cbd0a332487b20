/*
 * Keeps an in-memory catalog of search entries from named providers and answers paged text queries
 * over it. Each entry is folded with normalize_search_text, given a small integer id (freed ids
 * are reused first), and indexed by the trigrams and short prefixes of its title and detail words.
 * A query intersects those posting lists to get candidates, rechecks each one with substring
 * matches, ranks them in tiers and returns one page. All state sits behind m_mutex, and every
 * change to the catalog bumps m_generation. A page cursor carries that generation and a hash of
 * the query, so it is refused once anything changes or when used with a different query.
 */
#include "kavo_ui/search_catalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace kavo_ui {

namespace {

// The length prefix keeps the joined key unambiguous: provider "ab" with key "c" gives "2:abc",
// while provider "a" with key "bc" gives "1:abc".
std::string id_key(std::string_view provider, std::string_view key)
{
    return fmt::format("{}:{}{}", provider.size(), provider, key);
}

// Words are joined with single spaces; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words) {
        if (!out.empty())
            out.push_back(' ');
        out += w;
    }
    return out;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts as
// one.
size_t code_points(std::string_view s)
{
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// FNV-1a: ties a cursor to the query it was made for.
uint64_t query_hash(std::string_view s)
{
    // These are the standard 64-bit FNV offset basis and prime; an empty query hashes to the basis
    // itself.
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// A cursor records the catalog generation it was made at, how many sorted hits earlier pages used,
// and the hash of the query's joined words.
struct Cursor {
    uint64_t generation = 0;
    size_t offset = 0;
    uint64_t query = 0;
};

// Example: generation 3, offset 20 and query hash 0xab give "3-20-00000000000000ab".
std::string to_text(const Cursor& c) { return fmt::format("{}-{}-{:016x}", c.generation, c.offset, c.query); }

// Reads what to_text writes and nothing else: each field must be non-empty and fit its type, the
// first two must be followed by '-', and the hex field must end the text, so "3-20-ab" parses but
// "3-20-ab-" and "3--ab" do not.
std::optional<Cursor> parse_cursor(std::string_view text)
{
    Cursor c;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    auto field = [&](auto& value, int base, bool last) {
        auto [next, ec] = std::from_chars(p, end, value, base);
        if (ec != std::errc() || next == p)
            return false;
        p = next;
        if (last)
            return p == end;
        if (p == end || *p != '-')
            return false;
        ++p;
        return true;
    };
    if (!field(c.generation, 10, false) || !field(c.offset, 10, false) || !field(c.query, 16, true))
        return std::nullopt;
    return c;
}

// Above this many ids, unindex sweeps every posting list instead of recomputing each entry's keys.
constexpr size_t k_sweep_threshold = 256;

// Declaration order is ranking order: a lower tier sorts first in query_page.
enum Tier { k_exact_title, k_title_prefix, k_title_words, k_elsewhere };

}

// Re-adding an id with the same title changes nothing and keeps existing cursors valid; a new id
// or a changed title bumps the generation.
void SearchCatalog::add_provider(std::string id, std::string title)
{
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_providers.try_emplace(std::move(id), title);
    if (!inserted && it->second == title)
        return;
    it->second = std::move(title);
    ++m_generation;
}

std::optional<std::string> SearchCatalog::provider_title(std::string_view id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_providers.find(id);
    if (it == m_providers.end())
        return std::nullopt;
    return it->second;
}

// Title and detail words feed both indexes, so unindex can only find an entry's postings while its
// record still holds the folded text they were built from.
SearchCatalog::Keys SearchCatalog::keys_of(const Record& record)
{
    auto words = index_tokens(record.title_folded);
    auto detail = index_tokens(record.detail_folded);
    words.insert(words.end(), std::make_move_iterator(detail.begin()), std::make_move_iterator(detail.end()));
    return {index_grams(words), index_prefixes(words)};
}

void SearchCatalog::index(uint32_t id)
{
    // The slot must hold a record; callers index only right after storing one.
    Keys keys = keys_of(*m_records[id]);
    add_postings(m_grams, id, keys.grams);
    add_postings(m_prefixes, id, keys.prefixes);
}

void SearchCatalog::unindex(std::span<const uint32_t> ids)
{
    // Many entries at once (a provider withdrawing everything): one sweep over all posting lists
    // costs less than working out and sorting every key of every entry.
    if (ids.size() > k_sweep_threshold) {
        // A flag per slot: every id must be below m_records.size(). Lists left empty are erased,
        // so a key that is present in the map always has at least one entry, which candidates
        // relies on.
        std::vector<bool> gone(m_records.size());
        for (uint32_t id : ids)
            gone[id] = true;
        for (auto* postings : {&m_grams, &m_prefixes}) {
            for (auto it = postings->begin(); it != postings->end();) {
                std::erase_if(it->second, [&](uint32_t id) { return gone[id]; });
                it = it->second.empty() ? postings->erase(it) : std::next(it);
            }
        }
        return;
    }
    // Keys shared by several entries are sorted and merged so each posting list is visited once.
    // remove_postings binary-searches ids when there are several, so they must be ascending, as
    // remove_provider_entries builds them.
    Keys all;
    for (uint32_t id : ids) {
        Keys keys = keys_of(*m_records[id]);
        all.grams.insert(all.grams.end(), keys.grams.begin(), keys.grams.end());
        all.prefixes.insert(all.prefixes.end(), keys.prefixes.begin(), keys.prefixes.end());
    }
    for (auto* list : {&all.grams, &all.prefixes}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    remove_postings(m_grams, ids, all.grams);
    remove_postings(m_prefixes, ids, all.prefixes);
}

// Only frees the slot; the caller must unindex the entry and erase its key from m_ids first,
// because both need the record that this drops.
void SearchCatalog::release(uint32_t id)
{
    m_records[id].reset();
    m_free_ids.push_back(id);
}

void SearchCatalog::upsert(SearchEntry entry)
{
    // Folding is the costly part and needs no lock.
    Record record;
    record.title_folded = normalize_search_text(entry.title);
    record.detail_folded = normalize_search_text(entry.detail);
    record.title_words = joined(index_tokens(record.title_folded));
    // Both the lookup key and the record are built before taking the lock, so only map and posting
    // updates are done under it.
    std::string key = id_key(entry.provider, entry.key);
    record.entry = std::move(entry);

    std::lock_guard lock(m_mutex);
    // An identical entry returns without bumping the generation. If only non-text fields change
    // (icon, action and the like), the folded text is equal and the postings are kept; otherwise
    // the old postings are removed before old is overwritten, because unindex reads the old
    // record's text.
    if (auto found = m_ids.find(key); found != m_ids.end()) {
        uint32_t id = found->second;
        Record& old = *m_records[id];
        if (old.entry == record.entry)
            return;
        bool same_text = old.title_folded == record.title_folded && old.detail_folded == record.detail_folded;
        if (!same_text)
            unindex(std::span(&id, 1));
        old = std::move(record);
        if (!same_text)
            index(id);
        ++m_generation;
        return;
    }
    // A freed id is reused (last freed first) before the vector grows, so a new entry can get an
    // id lower than existing ones; add_postings then inserts into the middle of lists instead of
    // appending.
    uint32_t id;
    if (!m_free_ids.empty()) {
        id = m_free_ids.back();
        m_free_ids.pop_back();
        m_records[id] = std::move(record);
    } else {
        id = uint32_t(m_records.size());
        m_records.push_back(std::move(record));
    }
    m_ids.emplace(std::move(key), id);
    index(id);
    ++m_generation;
}

bool SearchCatalog::remove(std::string_view provider, std::string_view key)
{
    std::lock_guard lock(m_mutex);
    // Unknown provider and key pairs return false and leave the generation alone.
    auto found = m_ids.find(id_key(provider, key));
    if (found == m_ids.end())
        return false;
    uint32_t id = found->second;
    // Unindexing must come before release, which drops the record that keys_of reads.
    unindex(std::span(&id, 1));
    m_ids.erase(found);
    release(id);
    ++m_generation;
    return true;
}

size_t SearchCatalog::remove_provider_entries(std::string_view provider)
{
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> ids;
    // Every slot is scanned in ascending order, so ids come out sorted, as the multi-id path of
    // unindex needs.
    for (uint32_t id = 0; id < m_records.size(); ++id)
        if (m_records[id] && m_records[id]->entry.provider == provider)
            ids.push_back(id);
    if (ids.empty())
        return 0;
    unindex(ids);
    for (uint32_t id : ids) {
        // The key is rebuilt from the record before release clears it.
        m_ids.erase(id_key(provider, m_records[id]->entry.key));
        release(id);
    }
    ++m_generation;
    return ids.size();
}

std::vector<uint32_t> SearchCatalog::candidates(const std::vector<std::string>& words) const
{
    // Every word must match, so the candidates are the intersection of one posting list per
    // trigram of each word (or its beginning, for short words); the shortest list bounds the work.
    std::vector<const std::vector<uint32_t>*> lists;
    for (const auto& word : words) {
        // Words shorter than three code points have no trigrams and use the prefix index instead,
        // which holds the first one and two code points of every token; "fi" matches tokens
        // beginning with "fi", while "file" needs both "fil" and "ile".
        bool short_word = code_points(word) < 3;
        std::vector<std::string> keys = short_word ? std::vector<std::string>{word} : index_grams(std::span(&word, 1));
        const SearchPostings& postings = short_word ? m_prefixes : m_grams;
        for (const auto& key : keys) {
            auto it = postings.find(key);
            // A key with no list means no entry can hold this word, so nothing matches.
            if (it == postings.end())
                return {};
            lists.push_back(&it->second);
        }
    }
    if (lists.empty())
        return {};
    // Starting from the shortest list keeps the result no larger than it; m_last_visited records
    // that size. Lists are sorted by add_postings, which makes binary_search valid.
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    m_last_visited = lists.front()->size();
    std::vector<uint32_t> out = *lists.front();
    for (size_t i = 1; i < lists.size() && !out.empty(); ++i)
        std::erase_if(out, [&](uint32_t id) { return !std::binary_search(lists[i]->begin(), lists[i]->end(), id); });
    // The result can hold false positives (trigrams of one word found spread over different
    // tokens), so query_page rechecks every candidate.
    return out;
}

std::expected<SearchPage, std::string> SearchCatalog::query_page(std::string_view query, size_t limit,
                                                                 std::string_view cursor) const
{
    // query_words keeps the typed word order for tiering and the cursor hash; words is sorted and
    // deduplicated for matching.
    std::string folded = normalize_search_text(query);
    std::vector<std::string> words = index_tokens(folded);
    std::string query_words = joined(words);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    // A limit of 0 becomes 1, and anything above k_max_page is cut down to it.
    limit = std::clamp<size_t>(limit, 1, k_max_page);

    std::lock_guard lock(m_mutex);
    // The hash is taken over folded, joined words, so "Foo  Bar" and "foo bar" share cursors.
    Cursor start{m_generation, 0, query_hash(query_words)};
    if (!cursor.empty()) {
        auto parsed = parse_cursor(cursor);
        if (!parsed)
            return std::unexpected("not a search cursor");
        // Any catalog change between pages invalidates the cursor, because ids, hits and their
        // order may all differ.
        if (parsed->generation != m_generation)
            return std::unexpected("the search results changed since the cursor was made");
        if (parsed->query != start.query)
            return std::unexpected("the cursor belongs to another query");
        start.offset = parsed->offset;
    }
    m_last_visited = 0;
    // A query with no word tokens (empty or punctuation only) gives an empty page with no cursor.
    if (words.empty())
        return SearchPage{};

    struct Hit {
        Tier tier;
        const Record* record;
    };
    std::vector<Hit> hits;
    auto ids = candidates(words);
    for (uint32_t id : ids) {
        const Record& r = *m_records[id];
        // Each word must appear as a substring of the folded title or detail; in_title stays true
        // only if every word is in the title.
        bool in_title = true, everywhere = true;
        for (const auto& w : words) {
            bool t = r.title_folded.find(w) != std::string::npos;
            in_title &= t;
            everywhere &= t || r.detail_folded.find(w) != std::string::npos;
        }
        if (!everywhere)
            continue;
        // Example: query "red ap" against title "Red Apple Pie" gives title_words "red apple pie",
        // which starts with "red ap", so the tier is k_title_prefix even though "ap" is not a
        // whole word.
        Tier tier = r.title_words == query_words             ? k_exact_title
                    : r.title_words.starts_with(query_words) ? k_title_prefix
                    : in_title                               ? k_title_words
                                                             : k_elsewhere;
        hits.push_back({tier, &r});
    }

    // Provider and key together identify one entry, so this order never ties two different hits,
    // and each page request sees the same sequence while the generation holds.
    auto before = [](const Hit& a, const Hit& b) {
        const SearchEntry& x = a.record->entry;
        const SearchEntry& y = b.record->entry;
        return std::tie(a.tier, a.record->title_folded, x.title, x.key, x.provider)
             < std::tie(b.tier, b.record->title_folded, y.title, y.key, y.provider);
    };
    SearchPage page;
    // An offset at or past the last hit gives an empty page with no cursor.
    if (start.offset >= hits.size())
        return page;
    size_t end = std::min(hits.size(), start.offset + limit);
    // Only the first end hits are put in order, which is enough for this page and costs less than
    // a full sort; the deterministic order keeps earlier pages consistent with this one.
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(end), hits.end(), before);
    for (size_t i = start.offset; i < end; ++i)
        page.entries.push_back(hits[i].record->entry);
    // A cursor is returned only while hits remain beyond this page.
    if (end < hits.size())
        page.next_cursor = to_text(Cursor{m_generation, end, start.query});
    return page;
}

bool SearchCatalog::cursor_is_current(std::string_view cursor) const
{
    // Parsing needs no lock; only the generation is checked, not the query hash.
    auto parsed = parse_cursor(cursor);
    std::lock_guard lock(m_mutex);
    return parsed && parsed->generation == m_generation;
}

SearchStats SearchCatalog::stats() const
{
    std::lock_guard lock(m_mutex);
    return {m_ids.size(), m_providers.size(), m_generation};
}

SearchCatalog& search_catalog()
{
    // Never destroyed: a worker may still publish while the process exits.
    static auto* catalog = new SearchCatalog;
    return *catalog;
}

// Values outside the listed enumerators fall back to "file".
const char* icon_name(Icon icon)
{
    switch (icon) {
    case Icon::Folder: return "folder";
    case Icon::File: return "file";
    case Icon::FileText: return "file-text";
    case Icon::FileImage: return "file-image";
    case Icon::FileAudio: return "file-audio";
    case Icon::FileVideo: return "file-video";
    case Icon::FileArchive: return "file-archive";
    case Icon::FileDocument: return "file-document";
    case Icon::FileSpreadsheet: return "file-spreadsheet";
    case Icon::FilePresentation: return "file-presentation";
    case Icon::FileCode: return "file-code";
    case Icon::FilePdf: return "file-pdf";
    case Icon::Home: return "home";
    case Icon::Root: return "root";
    case Icon::Trash: return "trash";
    case Icon::Workspace: return "workspace";
    case Icon::Documents: return "documents";
    case Icon::Downloads: return "downloads";
    case Icon::Pictures: return "pictures";
    case Icon::Music: return "music";
    case Icon::Videos: return "videos";
    case Icon::Back: return "back";
    case Icon::Forward: return "forward";
    case Icon::Up: return "up";
    case Icon::Menu: return "menu";
    case Icon::Grid: return "grid";
    case Icon::List: return "list";
    case Icon::Refresh: return "refresh";
    case Icon::Warning: return "warning";
    case Icon::Extract: return "extract";
    }
    return "file";
}

// ordered_json keeps keys in insertion order; the entry's key is not written, and next_cursor is
// null on the last page.
nlohmann::ordered_json to_json(const SearchPage& page)
{
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& e : page.entries)
        entries.push_back({
            {"provider", e.provider},
            {"title", e.title},
            {"detail", e.detail},
            {"provenance", e.provenance},
            {"icon", icon_name(e.icon)},
            {"action", e.action_address},
        });
    nlohmann::ordered_json cursor = nullptr;
    if (page.next_cursor)
        cursor = *page.next_cursor;
    return {{"entries", std::move(entries)}, {"next_cursor", std::move(cursor)}};
}

}
