#include "model/sorting.hpp"

#include "model/entry_fields.hpp"
#include "model/folder_items.hpp"
#include "model/natural_order.hpp"
#include "model/two_threads.hpp"
#include "model/workspace_roots.hpp"

#include "kavo_services/utf8.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files::model {

namespace {

// One entry's place in the sort. The first sixteen bytes of a text key (or the number of a
// numeric key) sit in the item itself, so most comparisons never touch the entries or the key
// bytes; the index breaks ties, which makes the unstable sort stable.
struct SortItem {
    uint64_t primary = 0;
    uint64_t secondary = 0;
    uint32_t index = 0;
    uint32_t length = 0;
};

constexpr size_t k_inline_key_bytes = 16;

// Bytes [from, from + 8) of the key as a number that compares as the bytes do, NUL-padded.
uint64_t big_endian_word(std::string_view key, size_t from)
{
    unsigned char bytes[8] = {};
    if (from < key.size())
        std::memcpy(bytes, key.data() + from, std::min<size_t>(8, key.size() - from));
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = std::byteswap(word);
    return word;
}

// The sort item of a text key: its first sixteen bytes, and its length.
SortItem text_item(uint32_t index, std::string_view key)
{
    return {big_endian_word(key, 0), big_endian_word(key, 8), index, static_cast<uint32_t>(key.size())};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr uint64_t k_each_byte = 0x0101010101010101;
constexpr uint64_t k_high_bits = k_each_byte * 0x80;

// Eight ASCII bytes lower-cased at once: a byte's high bit, free in ASCII, tells after one
// addition whether it is at least 'A' and after another whether it is beyond 'Z'.
uint64_t ascii_lower_word(uint64_t word)
{
    uint64_t from_a = word + k_each_byte * (0x80 - 'A');
    uint64_t beyond_z = word + k_each_byte * (0x80 - 'Z' - 1);
    uint64_t upper = from_a & ~beyond_z & k_high_bits;
    return word | (upper >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// Writes to `out` (name.size() bytes) the lower-case form of a name made only of ASCII and of
// U+0080…U+00FF (lead bytes C2 and C3), or returns false, with `out` garbled, for any other name.
// Most names are such, and their lower-case forms need no context and do not change length: of
// those characters only A…Z and U+00C0…U+00DE (without U+00D7, the multiplication sign) have
// lower-case forms, 0x20 further on. A name it takes is valid UTF-8.
bool latin1_lower_case(char* out, std::string_view name)
{
    size_t k = 0;
    // Runs of ASCII, eight bytes at a time; each ends on a character boundary.
    for (; k + 8 <= name.size(); k += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + k, sizeof word);
        if (word & k_high_bits)
            break;
        word = ascii_lower_word(word);
        std::memcpy(out + k, &word, sizeof word);
    }
    for (; k < name.size(); ++k) {
        auto byte = static_cast<unsigned char>(name[k]);
        if (byte < 0x80) {
            out[k] = ascii_lower(name[k]);
            continue;
        }
        auto next = k + 1 < name.size() ? static_cast<unsigned char>(name[k + 1]) : 0;
        if ((byte != 0xC2 && byte != 0xC3) || next < 0x80 || next > 0xBF)
            return false;
        out[k] = name[k];
        out[k + 1] = static_cast<char>(byte == 0xC3 && next <= 0x9E && next != 0x97 ? next + 0x20 : next);
        ++k;
    }
    return true;
}

// The full lower-case mapping of the whole string, so that context-dependent mappings (a final
// sigma) and expanding ones ("İ" → "i̇") apply. ICU is reached only for names with characters
// beyond U+00FF. Bytes that are no UTF-8 are taken as lossy_utf8 gives them, as a name is shown.
void append_lower_case(std::string& out, std::string_view name)
{
    size_t before = out.size();
    out.resize(before + name.size());
    if (latin1_lower_case(out.data() + before, name))
        return;
    out.resize(before);
    std::string converted;
    if (!kavo_services::is_valid_utf8(name)) {
        converted = kavo_services::lossy_utf8(name);
        name = converted;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::StringByteSink<std::string> sink(&out);
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(name.data(), static_cast<int32_t>(name.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) {
        out.resize(before);
        out.append(name);
    }
}

// Big lists are prepared for the sort on two threads, in runs of this many items.
constexpr size_t k_run_items = 4096;

// The text keys of the items (lower-case names or MIME types), built once per sort, each run
// into buffers of its own. A key's first sixteen bytes go into its sort item; only the rest of a
// longer key is kept here, for the comparisons that get that far.
class TextKeys {
public:
    explicit TextKeys(size_t count) : m_count(count), m_runs((count + k_run_items - 1) / k_run_items) {}

    // Makes the key of item `index`, lower-cased when asked, and returns its sort item. Each run
    // is filled in index order by one thread; different runs may be filled at the same time.
    SortItem add(uint32_t index, std::string_view text, bool lower)
    {
        Run& run = m_runs[index / k_run_items];
        if (run.starts.empty()) {
            // A small list (two entries compared to place one) makes room for only what it holds.
            run.starts.reserve(std::min(k_run_items, m_count - index) + 1);
            run.starts.push_back(0);
        }
        // Most keys are made in a buffer here, and only their bytes beyond the sixteen that go into
        // the item are kept.
        char local[k_local_key_bytes];
        std::string made;
        std::string_view key = text;
        if (lower && m_by_value) {
            // The lower-case form, then its key by value; the buffers stay with the thread.
            static thread_local std::string lowered, natural;
            lowered.clear();
            natural.clear();
            append_lower_case(lowered, text);
            append_natural_key(natural, lowered);
            key = natural;
        } else if (lower && text.size() <= sizeof local && latin1_lower_case(local, text)) {
            key = std::string_view(local, text.size());
        } else if (lower) {
            append_lower_case(made, text);
            key = made;
        }
        if (key.size() > k_inline_key_bytes)
            run.bytes.append(key.substr(k_inline_key_bytes));
        run.starts.push_back(static_cast<uint32_t>(run.bytes.size()));
        return text_item(index, key);
    }

    // The bytes of item `index`'s key after its first sixteen.
    std::string_view rest(uint32_t index) const
    {
        const Run& run = m_runs[index / k_run_items];
        size_t k = index % k_run_items;
        return std::string_view(run.bytes).substr(run.starts[k], run.starts[k + 1] - run.starts[k]);
    }

private:
    static constexpr size_t k_local_key_bytes = 128;
    size_t m_count;
    // Read once, so that one sort never mixes the two orders.
    bool m_by_value = number_order() == NumberOrder::ByValue;
    struct Run {
        std::string bytes;
        std::vector<uint32_t> starts;  // a run's keys are far below 4 GiB
    };
    std::vector<Run> m_runs;
};

// What the order needs to know of one item, as its entry has it or will have it.
struct SortFacts {
    std::string_view name;
    bool is_folder = false;
    uint64_t size = 0;
    bool has_time = false;
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    std::string_view type;  // only when sorting by type
};

// The first sixteen bytes of a text key, or a numeric key, as one number.
unsigned __int128 inline_key(const SortItem& item)
{
    return (static_cast<unsigned __int128>(item.primary) << 64) | item.secondary;
}

// Between two text keys whose first sixteen bytes are equal: a key of at most sixteen bytes has
// no rest, and so comes before any longer one; the rest decides only between two longer keys.
int compare_text_rest(const SortItem& a, const SortItem& b, const TextKeys& keys)
{
    if (a.length <= k_inline_key_bytes || b.length <= k_inline_key_bytes)
        return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
    int c = keys.rest(a.index).compare(keys.rest(b.index));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

SortItem number_item(uint32_t index, const SortFacts& facts, SortBy sort_by)
{
    if (sort_by == SortBy::Size)
        return {facts.size, 0, index, 0};
    // An absent time is (0, 0); every present time has a secondary of at least 1.
    if (!facts.has_time)
        return {0, 0, index, 0};
    uint64_t biased_seconds = static_cast<uint64_t>(facts.seconds) ^ (uint64_t(1) << 63);
    return {biased_seconds, uint64_t(facts.nanoseconds) + 1, index, 0};
}

// A quicksort whose partition never branches on a comparison. Which side of the pivot an item
// belongs on is as good as random, so the processor guesses every other such branch wrong;
// here the answer only moves a write position. On the sort items of a big folder it takes about
// half the time of std::sort. `less` must be a strict weak order; ranges that split badly too
// often are finished by a heap sort, so the time stays within n log n.
template<typename Less>
void sort_items(SortItem* first, SortItem* last, const Less& less, int depth)
{
    constexpr std::ptrdiff_t k_insertion_items = 24;
    constexpr std::ptrdiff_t k_ninther_items = 128;
    auto order_three = [&](SortItem* a, SortItem* b, SortItem* c) {
        if (less(*b, *a))
            std::swap(*a, *b);
        if (less(*c, *b)) {
            std::swap(*b, *c);
            if (less(*b, *a))
                std::swap(*a, *b);
        }
    };
    while (last - first > k_insertion_items) {
        if (depth-- == 0) {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        // The pivot is the median of three items, or for a big range of three such medians.
        std::ptrdiff_t count = last - first;
        SortItem* middle = first + count / 2;
        if (count > k_ninther_items) {
            std::ptrdiff_t step = count / 8;
            order_three(first, first + step, first + 2 * step);
            order_three(middle - step, middle, middle + step);
            order_three(last - 1 - 2 * step, last - 1 - step, last - 1);
            order_three(first + step, middle, last - 1 - step);
        } else {
            order_three(first, middle, last - 1);
        }
        std::swap(*first, *middle);
        const SortItem pivot = *first;
        // [first + 1, smaller) holds the items before the pivot, [smaller, next) the others.
        SortItem* smaller = first + 1;
        for (SortItem* next = first + 1; next < last; ++next) {
            SortItem item = *next;
            bool before = less(item, pivot);
            *next = *smaller;
            *smaller = item;
            smaller += before;
        }
        SortItem* place = smaller - 1;
        std::swap(*first, *place);
        // The smaller side by recursion, so that the stack stays within log n.
        if (place - first < last - place - 1) {
            sort_items(first, place, less, depth);
            first = place + 1;
        } else {
            sort_items(place + 1, last, less, depth);
            last = place;
        }
    }
    for (SortItem* next = first + 1; next < last; ++next) {
        SortItem item = *next;
        SortItem* to = next;
        for (; to > first && less(item, to[-1]); --to)
            *to = to[-1];
        *to = item;
    }
}

template<typename Less>
void sort_items(std::span<SortItem> items, const Less& less)
{
    sort_items(items.data(), items.data() + items.size(), less, 2 * std::bit_width(items.size()));
}

// Sorts a span of items and writes their indices, in order, to `out`. A big span is sorted in
// two halves on two threads (unless under OneThreadHere), and the halves are merged straight
// into `out`. `less` is a total order (ties are broken by index), so the result is the one a
// single sort gives.
template<typename Less>
void sort_into(std::span<SortItem> items, const Less& less, uint32_t* out)
{
    auto index_of = [](const SortItem& item) { return item.index; };
    if (items.size() < k_parallel_items || OneThreadHere::active()) {
        sort_items(items, less);
        std::ranges::transform(items, out, index_of);
        return;
    }
    size_t half = items.size() / 2;
    run_on_two_threads([&] { sort_items(items.first(half), less); }, [&] { sort_items(items.subspan(half), less); });
    // Without a branch on the comparison either.
    const SortItem* a = items.data();
    const SortItem* a_end = a + half;
    const SortItem* b = a_end;
    const SortItem* b_end = items.data() + items.size();
    while (a != a_end && b != b_end) {
        bool take_b = less(*b, *a);
        *out++ = take_b ? b->index : a->index;
        b += take_b;
        a += !take_b;
    }
    out = std::transform(a, a_end, out, index_of);
    std::transform(b, b_end, out, index_of);
}

// Orders `count` items. for_each_facts(begin, end, fn) calls fn(index, facts) for each index of
// [begin, end) in turn; it is called once per run, from either thread.
template<typename ForEachFacts>
ItemOrder arrange(size_t count, SortBy sort_by, SortOrder sort_order, HiddenNames hidden,
                  const ForEachFacts& for_each_facts)
{
    // 32-bit indices keep the sort items small; no folder comes near four billion entries.
    auto n = static_cast<uint32_t>(count);
    bool drop_hidden = hidden == HiddenNames::Drop;

    // One pass over the items (on two threads for big lists) reads all the sort needs of each:
    // where it goes, and its key. Items that are dropped get an empty key.
    enum class Group : uint8_t { Folder, File, Dropped };
    std::vector<Group> groups(n);
    std::vector<SortItem> items(n);
    std::optional<TextKeys> texts;
    if (sort_by == SortBy::Name || sort_by == SortBy::Type)
        texts.emplace(n);
    for_each_run(n, k_run_items, [&](size_t begin, size_t end) {
        for_each_facts(begin, end, [&](uint32_t i, const SortFacts& facts) {
            bool dropped = drop_hidden && is_hidden_name(facts.name);
            groups[i] = dropped ? Group::Dropped : facts.is_folder ? Group::Folder : Group::File;
            switch (sort_by) {
            case SortBy::Name: items[i] = texts->add(i, dropped ? "" : facts.name, true); break;
            case SortBy::Type: items[i] = texts->add(i, dropped ? "" : facts.type, false); break;
            case SortBy::Size:
            case SortBy::Modified: items[i] = number_item(i, facts, sort_by); break;
            }
        });
    });

    // Folders come first whatever the order, so the two groups are sorted apart, each in its own
    // part of the items; the order within a part does not matter before the sort.
    ItemOrder result;
    for (uint32_t i = 0; i < n; ++i) {
        if (groups[i] == Group::Dropped)
            result.dropped.push_back(i);
    }
    auto in_group = [&](Group group) { return [&groups, group](const SortItem& item) { return groups[item.index] == group; }; };
    auto files_begin = std::partition(items.begin(), items.end(), in_group(Group::Folder));
    auto files_end = std::partition(files_begin, items.end(), in_group(Group::File));
    std::span<SortItem> folders(items.begin(), files_begin);
    std::span<SortItem> files(files_begin, files_end);

    bool descending = sort_order == SortOrder::Descending;
    int direction = descending ? -1 : 1;
    result.kept.resize(folders.size() + files.size());
    // compare_rest(a, b) orders items whose inline keys are equal. Most items differ in those, and
    // the one comparison of the two as a 128-bit number gives the answer without a branch.
    auto sort_both = [&](const auto& compare_rest) {
        auto less = [&](const SortItem& a, const SortItem& b) {
            unsigned __int128 key_a = inline_key(a);
            unsigned __int128 key_b = inline_key(b);
            if (key_a != key_b)
                return (key_a < key_b) != descending;
            int c = compare_rest(a, b) * direction;
            return c != 0 ? c < 0 : a.index < b.index;
        };
        sort_into(folders, less, result.kept.data());
        sort_into(files, less, result.kept.data() + folders.size());
    };
    if (texts)
        sort_both([&](const SortItem& a, const SortItem& b) { return compare_text_rest(a, b, *texts); });
    else
        sort_both([](const SortItem&, const SortItem&) { return 0; });
    return result;
}

// Moves every entry to its place: order[i] is the old index of the entry that belongs at i.
// Following the permutation's cycles moves each entry once and needs no second list.
void apply_order(EntryList& entries, std::vector<uint32_t>& order)
{
    for (uint32_t i = 0; i < order.size(); ++i) {
        if (order[i] == i)
            continue;
        DirectoryEntry held = std::move(entries[i]);
        uint32_t to = i;
        for (;;) {
            uint32_t from = order[to];
            order[to] = to;
            // The cycle jumps around the list; fetch the entry after next while this one moves.
            __builtin_prefetch(&entries[order[from]]);
            if (from == i) {
                entries[to] = std::move(held);
                break;
            }
            entries[to] = std::move(entries[from]);
            to = from;
        }
    }
}

SortFacts facts_of(const DirectoryEntry& entry)
{
    SortFacts facts {entry.name, entry.is_folder, entry.size, entry.modified.has_value(), 0, 0, entry.mime_type};
    if (entry.modified) {
        facts.seconds = entry.modified->unix_seconds;
        facts.nanoseconds = entry.modified->nanoseconds;
    }
    return facts;
}

}

void sort_entries(EntryList& entries, SortBy sort_by, SortOrder sort_order, HiddenNames hidden)
{
    if (entries.size() < 2 && hidden == HiddenNames::Keep)
        return;
    auto for_each_facts = [&](size_t begin, size_t end, const auto& fn) {
        for (auto i = static_cast<uint32_t>(begin); i < end; ++i)
            fn(i, facts_of(entries[i]));
    };
    ItemOrder order = arrange(entries.size(), sort_by, sort_order, hidden, for_each_facts);

    // The dropped entries travel to the end, where they are destroyed.
    size_t kept = order.kept.size();
    order.kept.insert(order.kept.end(), order.dropped.begin(), order.dropped.end());
    apply_order(entries, order.kept);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
}

ItemOrder order_items(const FolderItems& items, SortBy sort_by, SortOrder sort_order, HiddenNames hidden,
                      ItemKinds kinds)
{
    // The facts the entries built from the items will have (see list_directory): the name as
    // lossy UTF-8, the status's type, size and time, and the MIME type of the raw name. The raw
    // name stands for the converted one: the Name key converts what is no UTF-8 as it
    // lower-cases, and a name is hidden by its first byte, which the conversion keeps when it is
    // a dot.
    auto for_each_facts = [&](size_t begin, size_t end, const auto& fn) {
        MimeTypes types;
        auto i = static_cast<uint32_t>(begin);
        auto add = [&](std::string_view raw, SortFacts facts) {
            if (sort_by == SortBy::Type)
                facts.type = types.for_name(raw);
            fn(i++, facts);
        };
        if (kinds == ItemKinds::FromEnumeration) {
            items.for_each_kind(begin, end, [&](std::string_view raw, bool is_folder) { add(raw, {raw, is_folder, 0, false, 0, 0, {}}); });
            return;
        }
        items.for_each(begin, end, [&](std::string_view raw, const ItemStatus& status) {
            add(raw, {raw, status.shown_as_folder(), status.size, status.has_time, status.seconds, status.nanoseconds, {}});
        });
    };
    return arrange(items.size(), sort_by, sort_order, hidden, for_each_facts);
}

bool sorts_before(const DirectoryEntry& a, const DirectoryEntry& b, SortBy sort_by, SortOrder sort_order)
{
    // Ties go to the lower index, so with `b` first the order puts `a` first only when it sorts
    // strictly before.
    const DirectoryEntry* pair[2] = {&b, &a};
    auto for_each_facts = [&](size_t begin, size_t end, const auto& fn) {
        for (auto i = static_cast<uint32_t>(begin); i < end; ++i)
            fn(i, facts_of(*pair[i]));
    };
    return arrange(2, sort_by, sort_order, HiddenNames::Keep, for_each_facts).kept.front() == 1;
}

size_t sorted_place(const EntryList& entries, const DirectoryEntry& entry, SortBy sort_by, SortOrder sort_order)
{
    size_t low = 0, high = entries.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (sorts_before(entry, entries[middle], sort_by, sort_order))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

std::string lower_case(std::string_view name)
{
    std::string out;
    append_lower_case(out, name);
    return out;
}

}
