#include "model/listing.hpp"

#include "model/projection_readers.hpp"
#include "model/entry_fields.hpp"
#include "model/folder_items.hpp"
#include "model/fresh_pages.hpp"
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace files::model {

namespace {

// Each run sets up its own builder, whose caches start empty; a few dozen runs per big folder
// keep both threads busy until the end.
constexpr size_t k_build_run_items = 2048;

// The collaborative fields of one item, each read and checked on its own; whatever is missing or
// invalid stays absent. Folders have no sync state, content hash or media metadata.
void read_collaborative_fields(collab::ProjectionReaders& read, DirectoryEntry& entry)
{
    const char* path = entry.path.c_str();
    if (!entry.is_folder) {
        entry.sync_state = read.sync_state(path);
        entry.content_hash = read.content_hash(path);
    }
    entry.record_id = read.record_id(path);
    entry.availability = read.availability(path);
    entry.share = read.share(path);
    entry.history = read.history(path);
    if (!entry.is_folder)
        entry.metadata = read.metadata(path);
}

class EntryBuilder {
public:
    EntryBuilder(std::string_view folder, bool collaborative) : m_folder(folder), m_collaborative(collaborative)
    {
        m_separator = !m_folder.empty() && m_folder.back() != '/';
    }

    void build(std::string_view raw_name, const ItemStatus& status, DirectoryEntry& entry)
    {
        build_names(raw_name, entry);
        build_status(status, entry);
    }

    // What comes from the name alone.
    void build_names(std::string_view raw_name, DirectoryEntry& entry)
    {
        entry.name = kavo_services::lossy_utf8(raw_name);
        entry.path = m_paths.join(m_folder, m_separator, raw_name);
        entry.mime_type = m_mime_types.for_name(raw_name);
    }

    // The rest, once the status is read.
    void build_status(const ItemStatus& status, DirectoryEntry& entry)
    {
        entry.is_folder = status.shown_as_folder();
        entry.is_symlink = status.is_link;
        entry.is_broken_link = status.is_link && status.link_target_missing;
        entry.size = status.size;
        if (status.has_time)
            entry.modified = LocalDateTime {status.seconds, status.nanoseconds, m_offsets.at(status.seconds)};
        if (m_collaborative)
            read_collaborative_fields(m_readers, entry);
    }

private:
    std::string_view m_folder;
    bool m_collaborative;
    bool m_separator = false;
    // The same as folder / name, without building the intermediate paths.
    EntryPath::Writer m_paths;
    MimeTypes m_mime_types;
    UtcOffsets m_offsets;
    // One per builder, and so per thread: the readers share a buffer.
    collab::ProjectionReaders m_readers;
};

// Makes `count` default entries in an empty list (or in one already that long). Room that has to
// be made, thousands of pages for a big folder, is mapped in at once; room the list already had
// is mapped already.
void make_entries(EntryList& entries, size_t count)
{
    if (entries.capacity() < count) {
        entries.reserve(count);
        populate_for_writing(entries.data(), count * sizeof(DirectoryEntry));
    }
    entries.resize(count);
}

// Which parts of the entries build_entries makes.
enum class EntryParts : uint8_t { All, Names, Statuses };

// Builds entries[k] (or the given parts of it) from item order[k], or from item k without an order.
void build_entries(const std::filesystem::path& folder, bool collaborative, const FolderItems& items,
                   const std::vector<uint32_t>* order, EntryList& entries, EntryParts parts = EntryParts::All)
{
    // In sorted order the items are scattered over the enumeration buffers, and each would keep
    // the thread waiting for memory; they are fetched a few items ahead instead.
    constexpr size_t k_fetch_ahead = 8;
    constexpr size_t k_fetch_name_ahead = 4;
    for_each_run(entries.size(), k_build_run_items, [&](size_t begin, size_t end) {
        EntryBuilder builder(folder.native(), collaborative);
        for (size_t k = begin; k < end; ++k) {
            if (order && k + k_fetch_ahead < end) {
                if (parts != EntryParts::Names)
                    items.prefetch_status((*order)[k + k_fetch_ahead]);
                if (parts != EntryParts::Statuses)
                    items.prefetch_name_place((*order)[k + k_fetch_ahead]);
            }
            if (order && parts != EntryParts::Statuses && k + k_fetch_name_ahead < end)
                items.prefetch_name((*order)[k + k_fetch_name_ahead]);
            FolderItems::Item item = items.at(order ? (*order)[k] : k);
            switch (parts) {
            case EntryParts::All: builder.build(item.name, item.status, entries[k]); break;
            case EntryParts::Names: builder.build_names(item.name, entries[k]); break;
            case EntryParts::Statuses: builder.build_status(item.status, entries[k]); break;
            }
        }
    });
}

void convert_dropped_names(const FolderItems& items, const ItemOrder& order, SortedListing& listing)
{
    listing.dropped_names.resize(order.dropped.size());
    for_each_run(order.dropped.size(), k_build_run_items, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            listing.dropped_names[k] = kavo_services::lossy_utf8(items.at(order.dropped[k]).name);
    });
}

}

std::expected<EntryList, kavo_services::Error> list_directory(const std::filesystem::path& folder, bool collaborative)
{
    kavo_services::UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle)
        return std::unexpected(kavo_services::Error::from_errno(errno));

    // The entries are made while the statuses of the last items are still being read.
    EntryList entries;
    FolderItems items = FolderItems::read(handle.get(), k_enumeration_buffer_bytes,
                                          [&entries](const FolderItems& named) { make_entries(entries, named.size()); });
    // Pick up a changed TZ; this is cheap when nothing changed.
    ::tzset();
    build_entries(folder, collaborative, items, nullptr, entries);
    return entries;
}

std::expected<SortedListing, kavo_services::Error> list_directory_sorted(const std::filesystem::path& folder,
                                                                         bool collaborative, SortBy sort_by,
                                                                         SortOrder sort_order, HiddenNames hidden)
{
    kavo_services::UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle)
        return std::unexpected(kavo_services::Error::from_errno(errno));

    // An order by name or type needs to know of each item only whether it is a folder, which the
    // enumeration says on most file systems. Then the order and everything that comes from the
    // names are made while the statuses are still being read, and only the statuses' part of
    // the entries is left for the end.
    bool early = sort_by == SortBy::Name || sort_by == SortBy::Type;
    std::optional<ItemOrder> early_order;
    SortedListing listing;
    FolderItems items = FolderItems::read(handle.get(), k_enumeration_buffer_bytes, [&](const FolderItems& named) {
        // The status helpers still keep the processors busy.
        OneThreadHere one_thread;
        if (early && named.kinds_known()) {
            early_order = order_items(named, sort_by, sort_order, hidden, ItemKinds::FromEnumeration);
            make_entries(listing.entries, early_order->kept.size());
            build_entries(folder, collaborative, named, &early_order->kept, listing.entries, EntryParts::Names);
            convert_dropped_names(named, *early_order, listing);
            return;
        }
        // Otherwise room is made; which items are dropped is known by their names alone.
        size_t kept = named.size();
        if (hidden == HiddenNames::Drop)
            named.for_each_name([&](std::string_view name) { kept -= is_hidden_name(name) ? 1 : 0; });
        make_entries(listing.entries, kept);
    }, hidden);
    ::tzset();
    // An item replaced by one of another kind between the enumeration and its status would be
    // out of place; the rare listing that saw one is ordered again from the statuses.
    if (early_order && items.statuses_match_kinds()) {
        build_entries(folder, collaborative, items, &early_order->kept, listing.entries, EntryParts::Statuses);
        return listing;
    }
    ItemOrder order = order_items(items, sort_by, sort_order, hidden);
    // The same count as above when it went by the names; this keeps them from ever disagreeing.
    // Entries begun from the enumeration's kinds are made anew.
    if (early_order)
        listing.entries.clear();
    make_entries(listing.entries, order.kept.size());
    build_entries(folder, collaborative, items, &order.kept, listing.entries);
    convert_dropped_names(items, order, listing);
    return listing;
}

std::optional<DirectoryEntry> read_entry(const std::filesystem::path& folder, int dir_fd, std::string_view raw_name,
                                         bool collaborative)
{
    std::string name(raw_name);
    ItemStatus status = read_status(dir_fd, name.c_str());
    // An item whose status cannot be read is still listed (as list_directory lists it), unless
    // it is gone.
    if (!status.readable && ::faccessat(dir_fd, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0
        && (errno == ENOENT || errno == ENOTDIR))
        return std::nullopt;
    DirectoryEntry entry;
    EntryBuilder(folder.native(), collaborative).build(raw_name, status, entry);
    return entry;
}

}
