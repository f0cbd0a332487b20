#pragma once

#include "pane/folder_counts.hpp"
#include "model/column_texts.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace files::app {

// A deletion time as the Trash's info files write it, "YYYY-MM-DDThh:mm:ss" in local time;
// nothing for any other text.
std::optional<model::LocalDateTime> parse_deletion_date(std::string_view text);

// What the list's columns show beyond the listing itself: the item counts of the folders shown,
// and in the Trash where each item came from and when it was deleted. Both are read off the
// window's thread; the window asks on every frame and shows what is known.
class ColumnSources {
public:
    ColumnSources();

    // The shown folder, its listing generation and whether hidden items are shown; at the
    // Trash's top (`trash`) its info files are read again with every new listing.
    void follow(const std::filesystem::path& folder, uint64_t generation, bool hidden, bool trash);
    bool showing_trash() const { return m_trash; }

    std::optional<uint64_t> item_count(const std::filesystem::path& folder) { return m_counts.count(folder); }
    // The Trash's record of an item at its top, by the item's name there.
    const model::TrashedFrom* trashed_from(const std::filesystem::path& item) const;

    // Whether a count or the Trash's records arrived since the last call (the view repaints).
    bool take_changed();
    // Waits for the counting and the reading to end; for tests and screenshots.
    void wait_idle();

private:
    struct TrashRead;
    void read_trash();
    void collect_trash();

    // Declared before the counts, whose thread sets it.
    std::shared_ptr<std::atomic<bool>> m_changed;
    FolderCounts m_counts;
    std::filesystem::path m_folder;
    uint64_t m_generation = 0;
    bool m_hidden = false;
    bool m_trash = false;
    std::shared_ptr<TrashRead> m_trash_read;
    std::unordered_map<std::string, model::TrashedFrom> m_trashed;
};

}
