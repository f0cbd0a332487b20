#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace files::jobs {

// The text an operation fails with when the user cancelled it; the job that ran it knows from
// its own progress record that this was no fault.
inline constexpr std::string_view k_cancelled = "cancelled";

// What one running job has done so far, written by its worker and read by the window (the
// progress panel, the automation `jobs` op). Counters are atomics; the current item's name is
// behind a small lock. A cancel request is a flag the file operations look at between items and
// between chunks of a big file.
class JobProgress {
public:
    void set_items_total(uint64_t total) { m_items_total.store(total, std::memory_order_relaxed); }
    void item_done() { m_items_done.fetch_add(1, std::memory_order_relaxed); }
    void add_bytes_total(uint64_t bytes) { m_bytes_total.fetch_add(bytes, std::memory_order_relaxed); }
    void add_bytes(uint64_t bytes) { m_bytes_done.fetch_add(bytes, std::memory_order_relaxed); }
    void set_current(const std::filesystem::path& item);

    uint64_t items_done() const { return m_items_done.load(std::memory_order_relaxed); }
    uint64_t items_total() const { return m_items_total.load(std::memory_order_relaxed); }
    uint64_t bytes_done() const { return m_bytes_done.load(std::memory_order_relaxed); }
    uint64_t bytes_total() const { return m_bytes_total.load(std::memory_order_relaxed); }
    std::string current() const;

    void request_cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancel_requested() const { return m_cancel.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_items_done{0};
    std::atomic<uint64_t> m_items_total{0};
    std::atomic<uint64_t> m_bytes_done{0};
    std::atomic<uint64_t> m_bytes_total{0};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_current_mutex;
    std::string m_current;
};

// "1,234 of 5,000" ("1.234 von 5.000" in German): a job's item counts as numbers of the locale.
std::string count_text(uint64_t done, uint64_t total);

// The progress record of the job this thread runs, for the file operations deep below it that
// count bytes and look for a cancel request; none outside a job (the operations then run to the
// end as they always did).
JobProgress* current_progress();

// Makes `progress` the current record of this thread for the scope's lifetime.
class ProgressScope {
public:
    explicit ProgressScope(JobProgress* progress);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    JobProgress* m_previous;
};

// Shorthands for the file operations.
inline bool cancel_requested()
{
    JobProgress* progress = current_progress();
    return progress && progress->cancel_requested();
}
inline void count_bytes(uint64_t bytes)
{
    if (JobProgress* progress = current_progress())
        progress->add_bytes(bytes);
}

}
