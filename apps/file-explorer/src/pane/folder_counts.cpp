#include "pane/folder_counts.hpp"

#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace files::app {

namespace {

// The rows of a window, and some: older requests are the rows scrolled away.
constexpr size_t k_queue_limit = 512;
// A folder of a million subfolders scrolled through end to end keeps this many counts.
constexpr size_t k_known_limit = 100'000;

struct Known {
    std::optional<uint64_t> items;
    bool current = false;
    bool queued = false;
};

}

struct FolderCounts::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    std::unordered_map<std::string, Known> known;
    std::deque<std::string> queue;
    bool hidden = false;
    bool running = false;
    bool stopped = false;
    // Counts of an earlier generation must not land in a reset table.
    uint64_t generation = 0;
    std::function<void()> counted;
};

std::optional<uint64_t> count_folder_items(const std::filesystem::path& folder, bool hidden)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    uint64_t items = 0;
    while (auto* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!hidden && name.starts_with('.'))
            continue;
        ++items;
    }
    ::closedir(dir);
    return items;
}

FolderCounts::FolderCounts(std::function<void()> counted) : m_shared(std::make_shared<Shared>())
{
    m_shared->counted = std::move(counted);
}

FolderCounts::~FolderCounts()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopped = true;
    m_shared->queue.clear();
}

std::optional<uint64_t> FolderCounts::count(const std::filesystem::path& folder)
{
    auto& s = *m_shared;
    std::unique_lock lock(s.mutex);
    auto& known = s.known[folder.native()];
    if (!known.current && !known.queued) {
        known.queued = true;
        s.queue.push_back(folder.native());
        if (s.queue.size() > k_queue_limit) {
            if (auto it = s.known.find(s.queue.front()); it != s.known.end())
                it->second.queued = false;
            s.queue.pop_front();
        }
        if (!s.running) {
            s.running = true;
            // Detached: a folder on a stalled mount must not hold up closing the window; the
            // thread owns the shared state it needs.
            try {
                std::thread([shared = m_shared] { run(shared); }).detach();
            } catch (const std::system_error&) {
                s.running = false;  // no thread to be had: the cells keep their dash
            }
        }
    }
    return known.items;
}

void FolderCounts::reset(bool hidden)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->hidden = hidden;
    m_shared->known.clear();
    m_shared->queue.clear();
    ++m_shared->generation;
}

void FolderCounts::outdate()
{
    std::lock_guard lock(m_shared->mutex);
    for (auto& [_, known] : m_shared->known)
        known.current = false;
}

void FolderCounts::wait_idle()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [&] { return !m_shared->running; });
}

void FolderCounts::run(const std::shared_ptr<Shared>& shared)
{
    auto& s = *shared;
    std::unique_lock lock(s.mutex);
    while (!s.queue.empty() && !s.stopped) {
        std::string folder = std::move(s.queue.back());
        s.queue.pop_back();
        bool hidden = s.hidden;
        uint64_t generation = s.generation;
        lock.unlock();
        auto items = count_folder_items(folder, hidden);
        lock.lock();
        if (generation == s.generation) {
            if (s.known.size() > k_known_limit)
                s.known.clear();
            auto& known = s.known[folder];
            known.items = items;
            known.current = true;
            known.queued = false;
        }
        if (!s.stopped && s.counted) {
            lock.unlock();
            s.counted();
            lock.lock();
        }
    }
    s.running = false;
    s.idle.notify_all();
}

}
