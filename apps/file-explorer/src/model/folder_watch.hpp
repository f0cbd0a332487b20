#pragma once

#include "model/directory_entry.hpp"
#include "model/listing.hpp"

#include "kavo_services/error.hpp"

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace files::model {

// What a watched folder went through since it was last asked. Each item says how one name is
// now: its entry, or nothing when it is gone. Applying an item twice changes nothing, so a change
// the window made itself and then hears of again is harmless.
struct FolderChanges {
    struct Item {
        std::string raw_name;
        std::optional<DirectoryEntry> entry;
    };
    // A whole listing, made when too much changed at once to go item by item or when the kernel
    // dropped events; the items, if any, happened after it.
    std::optional<SortedListing> listing;
    // The order and filter that listing was made in.
    SortBy listed_by = SortBy::Name;
    SortOrder listed_order = SortOrder::Ascending;
    HiddenNames listed_hidden = HiddenNames::Drop;
    std::vector<Item> items;
    // Renames the kernel paired (old raw name, new raw name), so a selected item stays selected
    // under its new name.
    std::vector<std::pair<std::string, std::string>> renames;
    // The watched file (an archive being browsed) changed: its listing has to be read again.
    bool watched_file_changed = false;
    // The folder itself went away: moved (to `moved_to`) or deleted.
    enum class Folder : uint8_t { Here, Moved, Deleted };
    Folder folder = Folder::Here;
    std::filesystem::path moved_to;

    bool empty() const
    {
        return !listing && items.empty() && !watched_file_changed && folder == Folder::Here;
    }
};

// Watches one folder with inotify on a thread of its own, which sleeps in the kernel while
// nothing changes. What it hears it turns into entries there (a status read per changed item,
// off the window's thread), and calls `notify` when something is ready to take.
class FolderWatch {
public:
    struct Target {
        std::filesystem::path folder;
        bool collaborative = false;
        // The order of a listing made after a burst.
        SortBy sort_by = SortBy::Name;
        SortOrder sort_order = SortOrder::Ascending;
        HiddenNames hidden = HiddenNames::Drop;
        // Set for an archive being browsed: `folder` holds it, and only this name is watched.
        std::optional<std::string> only_name;
    };

    // Fails where the kernel will not watch (no inotify, the per-user limit of watches or
    // instances reached); the caller then keeps polling.
    static std::expected<std::unique_ptr<FolderWatch>, kavo_services::Error> start(Target target, std::function<void()> notify);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Everything heard since the last call.
    FolderChanges take();
    // Whether the kernel hears every change of this folder. It does not for file systems whose
    // changes may come from elsewhere (network and FUSE file systems): those keep being polled,
    // and the watch only speeds up what happens on this machine.
    bool complete() const { return m_complete; }
    // The order of listings made from now on; and how many entries the window shows, which
    // decides how many changed items are worth applying one by one.
    void set_order(SortBy sort_by, SortOrder sort_order, HiddenNames hidden);
    void set_shown_count(size_t count) { m_shown_count.store(count, std::memory_order_relaxed); }
    // Whether this watch serves `target` (its order aside) and still hears the folder.
    bool serves(const Target& target) const
    {
        return m_alive.load() && target.folder == m_target.folder && target.only_name == m_target.only_name
            && target.collaborative == m_target.collaborative;
    }

private:
    FolderWatch(Target target, std::function<void()> notify, int inotify_fd, int stop_fd, bool complete);
    void run(std::stop_token stop);
    void publish(FolderChanges changes);
    void list_now(FolderChanges& into);

    Target m_target;
    std::function<void()> m_notify;
    int m_inotify = -1;
    int m_stop = -1;
    // The folder's identity, to find it again after a rename.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_complete = true;
    std::atomic<size_t> m_shown_count {0};
    std::atomic<bool> m_alive {true};
    std::mutex m_mutex;
    FolderChanges m_ready;  // guarded by m_mutex, as are the order fields of m_target
    std::jthread m_thread;
};

}
