#include "model/folder_items.hpp"

#include "kavo_services/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace files::model {

namespace {

constexpr size_t k_first_buffer_bytes = size_t(128) << 10;

// Items handed out at once: few enough hand-outs that the lock does not matter, small enough that
// the threads finish at about the same time.
constexpr size_t k_run_items = 512;

// Threads that read statuses besides the enumerating one. With warm caches a status costs
// processor time only, and two threads would do; with cold ones each status read waits for the
// disk to return a block of the inode table, and every thread keeps one such read in flight, so
// that a few more than the processors make a folder of uncached items load in a fraction of
// the time, while costing next to nothing when the caches are warm.
constexpr int k_status_helpers = 3;

// How much the helpers step back for the enumerating thread. With warm caches the helpers would
// otherwise take three of every four time slices while the enumerating thread, which also orders
// the items and makes their names while they work, is the one the listing waits for; and once
// they have caught up with the enumeration a processor stands idle. At this distance the
// enumerating thread keeps nine tenths of a processor it shares with them. With cold caches they
// mostly wait for the disk, and it makes no difference. A thread may always lower its own
// priority, and these threads end with the listing.
constexpr int k_helper_nice = 10;

// Layout of struct linux_dirent64, which glibc does not declare.
constexpr size_t k_dirent_reclen_offset = 16;
constexpr size_t k_dirent_type_offset = 18;
constexpr size_t k_dirent_name_offset = 19;
// A record of a one-byte name, rounded up to the 8-byte alignment of records.
constexpr size_t k_smallest_dirent = 24;

// AT_NO_AUTOMOUNT: listing a folder of mount points (or of links to them) must not mount them all.
constexpr int k_status_flags = AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;

// What following the link `name` finds. It ends nowhere for a missing target, a path through
// something that is no folder, or a loop; a target that exists but may not be looked at (EACCES)
// is no broken link, and neither is a failure that says nothing about the target.
void read_link_target(int dir_fd, const char* name, ItemStatus& status)
{
    struct statx st;
    if (::statx(dir_fd, name, k_status_flags, STATX_TYPE, &st) == 0) {
        status.link_to_folder = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
        return;
    }
    status.link_target_missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
}

}

ItemStatus read_status(int dir_fd, const char* name)
{
    struct statx st;
    constexpr int flags = AT_SYMLINK_NOFOLLOW | k_status_flags;
    if (::statx(dir_fd, name, flags, STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) != 0)
        return {};
    ItemStatus status;
    status.readable = true;
    status.is_folder = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
    // Only links pay for a second status read.
    status.is_link = (st.stx_mask & STATX_TYPE) && S_ISLNK(st.stx_mode);
    if (status.is_link)
        read_link_target(dir_fd, name, status);
    status.size = (st.stx_mask & STATX_SIZE) ? st.stx_size : 0;
    status.has_time = (st.stx_mask & STATX_MTIME) && st.stx_mtime.tv_nsec < 1'000'000'000;
    status.seconds = st.stx_mtime.tv_sec;
    status.nanoseconds = st.stx_mtime.tv_nsec;
    return status;
}

// Hands out runs of items whose status is still to be read, to the enumerating thread and to the
// helpers, while further batches arrive. A batch is complete before it is added and never moves
// afterwards (a deque keeps its elements in place), so a run is read without the lock.
class StatusReaders {
public:
    explicit StatusReaders(FolderItems& items) : m_items(items) {}

    void add(FolderItems::Batch batch)
    {
        std::lock_guard lock(m_mutex);
        m_items.m_firsts.push_back(m_items.m_size);
        m_items.m_size += batch.names.size();
        m_items.m_batches.push_back(std::move(batch));
        // A batch holds runs for every waiting helper.
        m_ready.notify_all();
    }

    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_all();
    }

    // Reads statuses relative to `dir_fd`, the folder or a descriptor of its own for it. Returns
    // when every item has been handed out and the enumeration has finished.
    void read_statuses(int dir_fd)
    {
        while (auto run = next_run()) {
            for (size_t k = run->begin; k < run->end; ++k) {
                std::string_view name = run->batch->names[k];
                if (m_items.wants_status(name))
                    run->batch->statuses[k] = read_status(dir_fd, name.data());
            }
        }
    }

private:
    struct Run {
        FolderItems::Batch* batch;
        size_t begin;
        size_t end;
    };

    std::optional<Run> next_run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_batch < m_items.m_batches.size()) {
                FolderItems::Batch& batch = m_items.m_batches[m_batch];
                size_t begin = m_next;
                size_t end = std::min(begin + k_run_items, batch.names.size());
                if (end == batch.names.size()) {
                    ++m_batch;
                    m_next = 0;
                } else {
                    m_next = end;
                }
                if (begin < end)
                    return Run {&batch, begin, end};
                continue;
            }
            if (m_finished)
                return std::nullopt;
            m_ready.wait(lock);
        }
    }

    FolderItems& m_items;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    size_t m_batch = 0;  // the batch and item where the next run starts
    size_t m_next = 0;
    bool m_finished = false;
};

FolderItems FolderItems::read(int dir_fd, size_t buffer_bytes, const std::function<void(const FolderItems&)>& named,
                              HiddenNames hidden)
{
    FolderItems items;
    items.m_skip_hidden = hidden == HiddenNames::Drop;
    StatusReaders readers(items);
    std::vector<std::jthread> helpers;
    bool helper_failed = false;
    // Declared after the helpers so that it is destroyed first: a helper waiting for batches is
    // released before it is joined, also when this function leaves by an exception.
    struct FinishOnExit {
        StatusReaders& readers;
        ~FinishOnExit() { readers.finish(); }
    } finish_on_exit {readers};

    // The first call asks for a few thousand names only, so that the helpers of a big folder
    // start reading statuses early.
    size_t asked = std::min(buffer_bytes, k_first_buffer_bytes);
    for (;;) {
        auto buffer = std::make_unique_for_overwrite<char[]>(asked);
        long filled = ::syscall(SYS_getdents64, dir_fd, buffer.get(), asked);
        // Growing step by step: a full-size second call would leave the helpers, done with the
        // first few thousand items, waiting for it.
        asked = std::min(buffer_bytes, asked * 2);
        if (filled < 0 && errno == EINTR)
            continue;
        if (filled <= 0)
            break;
        Batch batch;
        batch.names.reserve(static_cast<size_t>(filled) / k_smallest_dirent + 1);
        batch.folders.reserve(batch.names.capacity());
        for (long at = 0; at < filled;) {
            const char* record = buffer.get() + at;
            unsigned short length;
            std::memcpy(&length, record + k_dirent_reclen_offset, sizeof length);
            if (length == 0)
                break;  // never sent by a sane kernel; without it the loop would not end
            at += length;
            std::string_view name(record + k_dirent_name_offset);
            if (name == "." || name == "..")
                continue;
            auto kind = static_cast<unsigned char>(record[k_dirent_type_offset]);
            if (kind == DT_UNKNOWN)
                items.m_kinds_known = false;
            batch.names.push_back(name);
            batch.folders.push_back(kind == DT_DIR ? 1 : 0);
        }
        batch.statuses.resize(batch.names.size());
        batch.buffer = std::move(buffer);
        readers.add(std::move(batch));

        if (helpers.empty() && !helper_failed && items.m_size >= k_parallel_items) {
            helpers.reserve(k_status_helpers);
            try {
                for (int h = 0; h < k_status_helpers; ++h)
                    helpers.emplace_back([&readers, dir_fd] {
                        // Only this thread: on Linux a thread id names one thread here.
                        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), k_helper_nice);
                        // Each status read holds a reference to the open folder while it runs;
                        // threads that share one descriptor keep pulling its count out of each
                        // other's caches. Without a descriptor of its own the shared one serves.
                        kavo_services::UniqueFd own(::openat(dir_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
                        readers.read_statuses(own ? own.get() : dir_fd);
                    });
            } catch (const std::system_error&) {
                helper_failed = true;  // then the threads that did start read them all
            }
        }
    }
    readers.finish();
    if (named)
        named(items);
    readers.read_statuses(dir_fd);
    for (auto& helper : helpers)
        helper.join();
    return items;
}

}
