#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace files::app {

// The item counts of the folders a list shows, for their Size cells. The window asks for the
// folders it draws and gets the counts known so far; it never waits for one. The counting runs on
// a thread of its own, started when something is asked and ending when nothing is left, most
// recently asked first, so that the rows in view are counted before rows scrolled past. Dropping
// the object stops the thread at its next folder; the thread never touches the window.
class FolderCounts {
public:
    // `counted` is called on the counting thread after each count.
    explicit FolderCounts(std::function<void()> counted);
    FolderCounts(const FolderCounts&) = delete;
    FolderCounts& operator=(const FolderCounts&) = delete;
    ~FolderCounts();

    // The items directly in `folder` (names starting with a dot only when hidden items are
    // shown), or nothing before it was counted or when it cannot be read. An unknown or outdated
    // count is queued; an outdated one is returned until the new one is in.
    std::optional<uint64_t> count(const std::filesystem::path& folder);
    // The list shows another folder, or shows hidden items or not: counts start afresh.
    void reset(bool hidden);
    // The list was read again: the counts may be outdated, and are counted again when asked.
    void outdate();

    // Blocks until nothing is queued; for tests and screenshots.
    void wait_idle();

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> m_shared;
};

// The items of a folder as FolderCounts counts them; nothing when it cannot be read.
std::optional<uint64_t> count_folder_items(const std::filesystem::path& folder, bool hidden);

}
