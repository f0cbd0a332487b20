#include "model/folder_watch.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <ranges>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace files::model {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t k_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
                            | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// A file being written (a download, a log) changes many times a second; its new size is shown
// at most this often, and at once when it is closed.
constexpr auto k_growing_file_interval = 250ms;

// Applying a changed item costs the window a few binary searches and moving the entries after
// its place. Beyond this many items times entries shown, or this many items at all, one
// listing made here costs the window's frame less than the items would.
constexpr size_t k_item_work_limit = 2'000'000;
constexpr size_t k_fewest_items = 8;
constexpr size_t k_most_items = 256;

// File systems whose changes can come from elsewhere than this machine's kernel.
bool changes_come_from_elsewhere(const struct statfs& st)
{
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x65735546:  // FUSE
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
        return true;
    default:
        return false;
    }
}

// Where the folder (device, inode) went when it was moved away from `was`: a rename within the
// same parent is found there; a folder moved farther is not looked for.
std::optional<std::filesystem::path> moved_folder(const std::filesystem::path& was, dev_t device, ino_t inode)
{
    std::error_code error;
    auto parent = was.parent_path();
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device && st.st_ino == inode)
            return it->path();
    }
    return std::nullopt;
}

size_t item_limit(size_t shown)
{
    return std::clamp(k_item_work_limit / std::max<size_t>(shown, 1), k_fewest_items, k_most_items);
}

}

std::expected<std::unique_ptr<FolderWatch>, kavo_services::Error> FolderWatch::start(Target target, std::function<void()> notify)
{
    int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd < 0)
        return std::unexpected(kavo_services::Error::from_errno(errno));
    const std::filesystem::path& folder = target.folder;
    if (::inotify_add_watch(inotify_fd, folder.c_str(), k_events) < 0) {
        int error = errno;
        ::close(inotify_fd);
        return std::unexpected(kavo_services::Error::from_errno(error));
    }
    // No descriptor of the folder is kept open: it would hold back the kernel's word that the
    // folder was deleted until it is closed.
    struct stat st {};
    struct statfs fs {};
    int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0 || ::stat(folder.c_str(), &st) != 0 || ::statfs(folder.c_str(), &fs) != 0) {
        int error = errno;
        ::close(inotify_fd);
        if (stop_fd >= 0)
            ::close(stop_fd);
        return std::unexpected(kavo_services::Error::from_errno(error));
    }
    bool complete = !changes_come_from_elsewhere(fs);
    auto watch = std::unique_ptr<FolderWatch>(new FolderWatch(std::move(target), std::move(notify), inotify_fd, stop_fd, complete));
    watch->m_device = st.st_dev;
    watch->m_inode = st.st_ino;
    watch->m_thread = std::jthread([raw = watch.get()](std::stop_token stop) { raw->run(stop); });
    return watch;
}

FolderWatch::FolderWatch(Target target, std::function<void()> notify, int inotify_fd, int stop_fd, bool complete)
    : m_target(std::move(target))
    , m_notify(std::move(notify))
    , m_inotify(inotify_fd)
    , m_stop(stop_fd)
    , m_complete(complete)
{
}

FolderWatch::~FolderWatch()
{
    m_thread.request_stop();
    uint64_t one = 1;
    (void)!::write(m_stop, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_inotify, m_stop})
        ::close(fd);
}

void FolderWatch::set_order(SortBy sort_by, SortOrder sort_order, HiddenNames hidden)
{
    std::lock_guard lock(m_mutex);
    m_target.sort_by = sort_by;
    m_target.sort_order = sort_order;
    m_target.hidden = hidden;
}

FolderChanges FolderWatch::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_ready, {});
}

void FolderWatch::list_now(FolderChanges& into)
{
    {
        std::lock_guard lock(m_mutex);
        into.listed_by = m_target.sort_by;
        into.listed_order = m_target.sort_order;
        into.listed_hidden = m_target.hidden;
    }
    auto listing = list_directory_sorted(m_target.folder, m_target.collaborative, into.listed_by, into.listed_order,
                                         into.listed_hidden);
    // A folder that cannot be listed any more is about to be reported gone; until then it is empty.
    into.listing = listing ? std::move(*listing) : SortedListing {};
}

void FolderWatch::publish(FolderChanges changes)
{
    bool relist = false;
    {
        std::lock_guard lock(m_mutex);
        if (changes.listing) {
            m_ready.listing = std::move(changes.listing);
            m_ready.listed_by = changes.listed_by;
            m_ready.listed_order = changes.listed_order;
            m_ready.listed_hidden = changes.listed_hidden;
            m_ready.items = std::move(changes.items);
        } else {
            std::ranges::move(changes.items, std::back_inserter(m_ready.items));
        }
        std::ranges::move(changes.renames, std::back_inserter(m_ready.renames));
        m_ready.watched_file_changed |= changes.watched_file_changed;
        if (changes.folder != FolderChanges::Folder::Here) {
            m_ready.folder = changes.folder;
            m_ready.moved_to = std::move(changes.moved_to);
        }
        // What piles up before the window takes it (between two frames, or while a name being
        // edited holds the rows still) becomes one listing beyond what a frame should apply.
        relist = !m_target.only_name && m_ready.items.size() > item_limit(m_shown_count.load(std::memory_order_relaxed));
    }
    if (relist) {
        FolderChanges whole;
        list_now(whole);
        std::lock_guard lock(m_mutex);
        m_ready.listing = std::move(whole.listing);
        m_ready.listed_by = whole.listed_by;
        m_ready.listed_order = whole.listed_order;
        m_ready.listed_hidden = whole.listed_hidden;
        m_ready.items.clear();
    }
    if (m_notify)
        m_notify();
}

void FolderWatch::run(std::stop_token stop)
{
    // Renames are paired by the kernel's cookie; a move out whose other half never comes is a
    // deletion, and a move in without its first half a creation, as far as this folder goes.
    std::unordered_map<uint32_t, std::string> moved_from;
    std::unordered_map<std::string, Clock::time_point> last_shown;
    std::unordered_map<std::string, Clock::time_point> deferred;
    alignas(struct inotify_event) std::array<char, 64 * 1024> buffer;
    std::array<pollfd, 2> fds {{{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}}};

    while (!stop.stop_requested()) {
        int timeout = -1;
        if (!deferred.empty()) {
            auto due = std::ranges::min(deferred | std::views::values);
            timeout = int(std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count(), 0, 1000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            m_alive = false;
            return;
        }
        if (fds[1].revents || stop.stop_requested())
            return;

        FolderChanges out;
        std::vector<std::string> dirty;
        std::unordered_set<std::string> seen;
        auto mark = [&](std::string name) {
            deferred.erase(name);
            if (seen.insert(name).second)
                dirty.push_back(std::move(name));
        };
        bool overflow = false;
        bool watch_ended = false;
        auto now = Clock::now();
        for (;;) {
            ssize_t n = ::read(m_inotify, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            for (size_t at = 0; at + sizeof(inotify_event) <= size_t(n);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += sizeof(inotify_event) + event->len;
                uint32_t mask = event->mask;
                if (mask & IN_Q_OVERFLOW)
                    overflow = true;
                if (mask & IN_MOVE_SELF) {
                    auto moved_to = moved_folder(m_target.folder, m_device, m_inode);
                    out.folder = moved_to ? FolderChanges::Folder::Moved : FolderChanges::Folder::Deleted;
                    out.moved_to = moved_to.value_or(std::filesystem::path {});
                }
                if (mask & (IN_DELETE_SELF | IN_UNMOUNT))
                    out.folder = FolderChanges::Folder::Deleted;
                if (mask & IN_IGNORED) {
                    watch_ended = true;
                    if (out.folder == FolderChanges::Folder::Here)
                        out.folder = FolderChanges::Folder::Deleted;
                }
                if (event->len == 0)
                    continue;
                std::string name(event->name, ::strnlen(event->name, event->len));
                if (m_target.only_name && name != *m_target.only_name)
                    continue;
                if (mask & IN_MOVED_FROM)
                    moved_from[event->cookie] = name;
                if (mask & IN_MOVED_TO) {
                    if (auto from = moved_from.find(event->cookie); from != moved_from.end()) {
                        out.renames.emplace_back(std::move(from->second), name);
                        moved_from.erase(from);
                    }
                }
                if ((mask & ~IN_ISDIR) == IN_MODIFY) {
                    auto shown = last_shown.find(name);
                    if (shown != last_shown.end() && now - shown->second < k_growing_file_interval) {
                        deferred.try_emplace(name, shown->second + k_growing_file_interval);
                        continue;
                    }
                }
                mark(std::move(name));
            }
        }
        moved_from.clear();
        for (auto it = deferred.begin(); it != deferred.end();) {
            if (it->second <= now) {
                if (seen.insert(it->first).second)
                    dirty.push_back(it->first);
                it = deferred.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& name : dirty)
            last_shown[name] = now;
        std::erase_if(last_shown, [&](const auto& shown) { return now - shown.second > k_growing_file_interval; });

        if (m_target.only_name) {
            out.watched_file_changed = !dirty.empty();
        } else if (overflow || dirty.size() > item_limit(m_shown_count.load(std::memory_order_relaxed))) {
            if (out.folder == FolderChanges::Folder::Here)
                list_now(out);
        } else {
            // Opened for this batch only (see start); a folder that cannot be opened any more is
            // about to be reported gone.
            int folder = ::open(m_target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                out.items.reserve(dirty.size());
                for (auto& name : dirty) {
                    auto entry = read_entry(m_target.folder, folder, name, m_target.collaborative);
                    out.items.push_back({std::move(name), std::move(entry)});
                }
                ::close(folder);
            }
        }
        // A folder that went away is watched no more; the window starts a watch where it goes.
        bool gone = watch_ended || out.folder != FolderChanges::Folder::Here;
        if (m_target.only_name && gone) {
            // It is the watched file's holder that went: the file is to be looked at again, and
            // the shown folder (inside the file) is no folder of its own to follow.
            out.watched_file_changed = true;
            out.folder = FolderChanges::Folder::Here;
        }
        if (gone)
            m_alive = false;
        if (!out.empty() || !out.renames.empty())
            publish(std::move(out));
        if (gone)
            return;
    }
}

}
