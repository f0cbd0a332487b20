#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace files::fileops {

// The window's own clipboard of files: paths in listing order and whether they were cut. It is
// never put on the system clipboard and lives as long as the window.
struct FileClipboard {
    std::vector<std::filesystem::path> items;
    bool cut = false;
    // The archive file the items were copied inside, when they are members of a browsed archive
    // (archive / inner folder / name) rather than files of their own.
    std::optional<std::filesystem::path> archive;

    bool empty() const { return items.empty(); }
    // Whether a path was cut to the clipboard and not pasted yet; drawn dimmed. Answered from an
    // index, so drawing a row costs no search; index_cut_items() builds it after items change.
    bool holds_cut(const std::filesystem::path& path) const { return cut && m_cut_index.contains(path.native()); }
    void index_cut_items();

private:
    std::unordered_set<std::string> m_cut_index;
};

// Which dragged items a drop onto a folder moves: not those already in it, not the folder itself,
// not a folder the target lies inside.
std::vector<std::filesystem::path> items_to_move(const std::vector<std::filesystem::path>& dragged,
                                                 const std::filesystem::path& target);

// The path inside `archive` of an item listed from it: what follows the archive's own path.
std::filesystem::path member_path(const std::filesystem::path& archive, const std::filesystem::path& item);

}
