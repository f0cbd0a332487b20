#pragma once

#include "model/directory_entry.hpp"
#include "model/two_threads.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace files::model {

// The kernel fills buffers of this size; a folder of 100,000 items takes a handful of calls.
inline constexpr size_t k_enumeration_buffer_bytes = size_t(1) << 20;

// An item's own status, symbolic links not followed; of a link's target only whether it exists.
// A folder holds one per item, so the flags share a byte.
struct ItemStatus {
    uint64_t size = 0;
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool readable : 1 = false;  // false: nothing else is known
    bool is_folder : 1 = false;
    bool is_link : 1 = false;
    bool link_target_missing : 1 = false;  // only for links: following it finds nothing
    bool link_to_folder : 1 = false;       // only for links: following it finds a folder
    bool has_time : 1 = false;

    // A link to a folder is opened, sorted and drawn as the folder it leads to.
    bool shown_as_folder() const { return is_folder || link_to_folder; }
};

// The status of the item `name` of the folder behind `dir_fd`; not readable when it cannot be read.
ItemStatus read_status(int dir_fd, const char* name);

// The items of an open folder in the order the kernel enumerated them, without "." and "..",
// each with its status. The names point into the buffers the kernel filled and are followed by
// a NUL there; they live as long as this object.
class FolderItems {
public:
    // Reads every name of the folder behind `dir_fd` and the status of each, relative to the
    // folder. For a big folder other threads read statuses while the enumeration goes on; the
    // call returns when everything is read. An enumeration error ends the enumeration: the kernel
    // does not say which item failed, and asking again would only fail again.
    // `named(items)` runs on the calling thread as soon as every name is known, while the other
    // threads may still be reading statuses: the place to make room for what the caller builds
    // from the items, or to build what needs no status. It may look at the names and the kinds
    // the enumeration gave (size(), for_each_name, for_each_kind, kinds_known), not at statuses.
    // `buffer_bytes` must hold the largest record (about 280 bytes).
    // With HiddenNames::Drop the caller leaves the hidden items out, so their statuses are not
    // read: they stay unreadable, and kinds are compared for the other items only.
    static FolderItems read(int dir_fd, size_t buffer_bytes = k_enumeration_buffer_bytes,
                            const std::function<void(const FolderItems&)>& named = {},
                            HiddenNames hidden = HiddenNames::Keep);

    size_t size() const { return m_size; }

    struct Item {
        std::string_view name;
        const ItemStatus& status;
    };
    // Item `index` in enumeration order.
    Item at(size_t index) const
    {
        auto [batch, k] = locate(index);
        return {m_batches[batch].names[k], m_batches[batch].statuses[k]};
    }

    // For a caller that takes items out of order: asks the processor to fetch item `index`'s
    // status, or the place of its name and then (prefetch_name, once that has arrived) the bytes
    // of its name, so that what the caller reads of the item is at hand when it is taken.
    void prefetch_status(size_t index) const
    {
        auto [batch, k] = locate(index);
        __builtin_prefetch(&m_batches[batch].statuses[k]);
    }
    void prefetch_name_place(size_t index) const
    {
        auto [batch, k] = locate(index);
        __builtin_prefetch(&m_batches[batch].names[k]);
    }
    void prefetch_name(size_t index) const
    {
        auto [batch, k] = locate(index);
        __builtin_prefetch(m_batches[batch].names[k].data());
    }

    // Calls fn(name) for every item, in enumeration order.
    template<typename Fn>
    void for_each_name(Fn&& fn) const
    {
        for (const Batch& batch : m_batches) {
            for (std::string_view name : batch.names)
                fn(name);
        }
    }

    // Whether the enumeration gave every item's kind; some file systems leave them unknown.
    bool kinds_known() const { return m_kinds_known; }

    // Calls fn(name, is_folder) for the items in [begin, end), in enumeration order, with the
    // folder-ness the enumeration gave (only meaningful when kinds_known()). It is what the
    // status says unless the item was replaced in between.
    template<typename Fn>
    void for_each_kind(size_t begin, size_t end, Fn&& fn) const
    {
        for_each_index(begin, end, [&](const Batch& batch, size_t k) { fn(batch.names[k], batch.folders[k] != 0); });
    }

    // Whether every item's status that was read agrees with the kind the enumeration gave it.
    bool statuses_match_kinds() const
    {
        for (const Batch& batch : m_batches) {
            for (size_t k = 0; k < batch.names.size(); ++k) {
                if (!wants_status(batch.names[k]))
                    continue;
                if (batch.statuses[k].shown_as_folder() != (batch.folders[k] != 0))
                    return false;
            }
        }
        return true;
    }

    // Calls fn(name, status) for the items in [begin, end), in enumeration order.
    template<typename Fn>
    void for_each(size_t begin, size_t end, Fn&& fn) const
    {
        for_each_index(begin, end, [&](const Batch& batch, size_t k) { fn(batch.names[k], batch.statuses[k]); });
    }

private:
    friend class StatusReaders;
    struct Batch;

    bool wants_status(std::string_view name) const { return !m_skip_hidden || !is_hidden_name(name); }

    template<typename Fn>
    void for_each_index(size_t begin, size_t end, Fn&& fn) const
    {
        size_t first = 0;
        for (const Batch& batch : m_batches) {
            size_t count = batch.names.size();
            if (first + count > begin && first < end) {
                size_t from = begin > first ? begin - first : 0;
                size_t to = end - first < count ? end - first : count;
                for (size_t k = from; k < to; ++k)
                    fn(batch, k);
            }
            first += count;
        }
    }

    // The batch that holds item `index`, and the item's place in it.
    std::pair<size_t, size_t> locate(size_t index) const
    {
        auto after = std::upper_bound(m_firsts.begin(), m_firsts.end(), index);
        size_t batch = static_cast<size_t>(after - m_firsts.begin()) - 1;
        return {batch, index - m_firsts[batch]};
    }

    struct Batch {
        std::unique_ptr<char[]> buffer;
        std::vector<std::string_view> names;
        std::vector<uint8_t> folders;  // 1 where the enumeration said "folder"
        std::vector<ItemStatus> statuses;
    };

    std::deque<Batch> m_batches;
    std::vector<size_t> m_firsts;  // the index of each batch's first item
    size_t m_size = 0;
    bool m_kinds_known = true;
    bool m_skip_hidden = false;
};

}
