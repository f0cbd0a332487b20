#pragma once

#include "model/directory_entry.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace files::model {

// Sorts in place, stably: folders before files whatever the order, then by the key; Descending
// reverses only the key comparison, so equal entries keep their order either way.
// Name compares the full Unicode lower-case forms of the names byte by byte (file10 before
// file2), Size as unsigned numbers, Modified with an absent time before every present one, and
// Type the MIME type texts byte by byte.
// HiddenNames::Drop first removes the entries that remove_hidden removes; the result is the same
// as of the two calls, but each entry is moved once instead of twice.
void sort_entries(EntryList& entries, SortBy sort_by, SortOrder sort_order, HiddenNames hidden = HiddenNames::Keep);

// Where `entry` belongs in `entries`, a list in the order sort_entries(entries, sort_by,
// sort_order) leaves: after every entry that sorts before it or as its equal. Asks the same
// order that sort_entries follows, about log n pairs.
size_t sorted_place(const EntryList& entries, const DirectoryEntry& entry, SortBy sort_by, SortOrder sort_order);
// Whether sort_entries puts `a` before `b` whichever of them came first.
bool sorts_before(const DirectoryEntry& a, const DirectoryEntry& b, SortBy sort_by, SortOrder sort_order);

class FolderItems;

// The order of a folder's items before any entry is built from them.
struct ItemOrder {
    std::vector<uint32_t> kept;     // the items to show, in the order sort_entries gives their entries
    std::vector<uint32_t> dropped;  // the hidden items that are left out, in enumeration order
};
// Where order_items learns which items are folders: from their statuses, or, before the statuses
// are read, from the kinds the enumeration gave (FolderItems::for_each_kind), which orders by
// Name and Type only, as the other keys come from statuses.
enum class ItemKinds : uint8_t { FromStatuses, FromEnumeration };

// The order in which sort_entries(entries, sort_by, sort_order, hidden) leaves the entries that
// list_directory builds from `items`, by item index.
ItemOrder order_items(const FolderItems& items, SortBy sort_by, SortOrder sort_order, HiddenNames hidden,
                      ItemKinds kinds = ItemKinds::FromStatuses);

// The full Unicode lower-case form that the Name order compares.
std::string lower_case(std::string_view name);

}
