#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace files::jobs {

// A tree as an operation left it: a digest over every entry's path below the item, device,
// inode, type, size and modification time. Undo removes what an operation created only while the
// digest is still the same: a file the user edited since, or one added to a created folder, is
// the user's work and is never removed. A digest keeps the history small however big the tree.
struct TreePrint {
    std::array<unsigned char, 32> digest {};
    uint64_t entries = 0;
    bool operator==(const TreePrint&) const = default;
};

// The print of an item and everything inside it; links are printed, never followed.
std::expected<TreePrint, std::string> print_tree(const std::filesystem::path& item);
// Whether the item is no longer exactly as printed (added, changed or missing entries included).
bool changed_since(const std::filesystem::path& item, const TreePrint& print);

// The print of a tree its maker already knows entry by entry, so that the tree need not be read
// again: entries come in any order, each with its status as the maker left it, and finish()
// gives exactly what print_tree would give for the tree at that moment, provided every entry
// below the item was added once.
class TreePrintBuilder {
public:
    // `relative` is the entry's "/"-joined path below the item.
    void add(std::string relative, const struct stat& status);
    // Keeps only the entries below `folder`, one of the added entries, named from it: the print
    // becomes one of that folder once it has its own status.
    void descend(std::string_view folder);
    // The print, with `item` the status of the item itself.
    TreePrint finish(const struct stat& item) &&;

private:
    struct Entry {
        std::string relative;
        std::array<uint64_t, 7> fields;
    };
    std::vector<Entry> m_entries;
};

}
