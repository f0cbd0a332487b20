/*
 * Supplies the column data beyond the listing itself: item counts of shown folders through
 * FolderCounts, and, at the Trash's top, a table of each item's original folder and deletion time.
 * The table is read on a detached thread into a shared TrashRead record. The window's thread moves
 * the result into m_trashed in collect_trash, which is called from follow, take_changed and
 * wait_idle. The counting callback and the trash thread both set the one shared m_changed flag, so
 * either kind of arrival makes take_changed return true once.
 */
#include "pane/column_sources.hpp"

#include "kavo_services/utf8.hpp"
#include "kavo_trash/trash.hpp"
#include "kavo_ui/wake.hpp"

#include <atomic>
#include <charconv>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

namespace files::app {

namespace {

// Set by the worker threads, taken by the window.
using ChangedFlag = std::shared_ptr<std::atomic<bool>>;

// The release store pairs with the exchange in take_changed, so whatever the thread wrote before
// this is visible once the window sees the flag. kavo_ui::wake is called after the store.
void note_change(const ChangedFlag& flag)
{
    flag->store(true, std::memory_order_release);
    kavo_ui::wake();
}

// Parses exactly `length` characters and fails on leftover characters or a value outside min..max.
// For example, "0999" as a year gives 999, which is below 1970 and refused.
bool take_number(std::string_view text, size_t at, size_t length, int min, int max, int& out)
{
    auto part = text.substr(at, length);
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size() && out >= min && out <= max;
}

}

std::optional<model::LocalDateTime> parse_deletion_date(std::string_view text)
{
    // Exactly the fixed form; a fraction or a zone some writers add is not read.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // Every position other than the separators must be an ASCII digit, so from_chars never sees a
    // sign.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    int year, month, day, hour, minute, second;
    // A second of 60 is allowed for a leap second.
    if (!take_number(text, 0, 4, 1970, 9999, year) || !take_number(text, 5, 2, 1, 12, month) || !take_number(text, 8, 2, 1, 31, day)
        || !take_number(text, 11, 2, 0, 23, hour) || !take_number(text, 14, 2, 0, 59, minute)
        || !take_number(text, 17, 2, 0, 60, second))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide from its own zone data whether daylight saving applies at that local
    // time.
    tm.tm_isdst = -1;
    time_t at = ::mktime(&tm);
    // mktime moves a day past the month's end into the next month: such a date is no date.
    if (at == time_t(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
        return std::nullopt;
    // The record gets the epoch seconds, a zero, and the zone offset in seconds that mktime filled
    // into tm_gmtoff.
    return model::LocalDateTime{int64_t(at), 0, int32_t(tm.tm_gmtoff)};
}

// Shared by the reading thread and the window. result is written under the mutex before done is
// set, so a reader that sees done finds the result in place.
struct ColumnSources::TrashRead {
    std::mutex mutex;
    std::optional<std::unordered_map<std::string, model::TrashedFrom>> result;
    std::atomic<bool> done{false};
};

ColumnSources::ColumnSources()
    : m_changed(std::make_shared<std::atomic<bool>>(false)), m_counts([changed = m_changed] { note_change(changed); })
{
}

void ColumnSources::follow(const std::filesystem::path& folder, uint64_t generation, bool hidden, bool trash)
{
    // A change of folder or of hidden items starts the counts afresh and drops the old Trash
    // table. A new generation of the same folder only marks counts as outdated.
    bool other_folder = folder != m_folder || hidden != m_hidden;
    if (other_folder) {
        m_counts.reset(hidden);
        m_trashed.clear();
    } else if (generation != m_generation) {
        m_counts.outdate();
    }
    // Computed before the fields below are updated, because it compares with the previous values.
    // Switching `trash` on for the same listing also triggers a read.
    bool reread = trash && (other_folder || generation != m_generation || trash != m_trash);
    m_folder = folder;
    m_generation = generation;
    m_hidden = hidden;
    m_trash = trash;
    // A new read replaces m_trash_read, so the result of an older unfinished read is never
    // collected. Its thread keeps writing into its own record.
    if (reread)
        read_trash();
    collect_trash();
}

void ColumnSources::collect_trash()
{
    // Returns at once while there is no read or it is still running; the window never blocks here.
    if (!m_trash_read || !m_trash_read->done.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(m_trash_read->mutex);
    if (m_trash_read->result)
        m_trashed = std::move(*m_trash_read->result);
    // Dropping the record makes later calls return early until the next read_trash.
    m_trash_read.reset();
}

void ColumnSources::read_trash()
{
    auto read = std::make_shared<TrashRead>();
    m_trash_read = read;
    try {
        std::thread([read, changed = m_changed] {
            std::unordered_map<std::string, model::TrashedFrom> table;
            // When list_trashed gives nothing, an empty table is still stored, so the columns lose
            // their old records. Keys are names inside the Trash's files folder, and a date that
            // does not parse is kept as nothing.
            if (auto items = kavo_trash::list_trashed()) {
                for (const auto& item : *items)
                    table[item.files_path.filename().native()] = {kavo_services::lossy_utf8(item.original_path.parent_path()),
                                                                   parse_deletion_date(item.deletion_date)};
            }
            {
                std::lock_guard lock(read->mutex);
                read->result = std::move(table);
            }
            read->done.store(true, std::memory_order_release);
            note_change(changed);
        }).detach();
    } catch (const std::system_error&) {
        m_trash_read.reset();  // no thread: the columns say "—"
    }
}

const model::TrashedFrom* ColumnSources::trashed_from(const std::filesystem::path& item) const
{
    // Looks up by file name only. The pointer stays valid until collect_trash replaces the table
    // or follow clears it.
    auto it = m_trashed.find(item.filename().native());
    return it == m_trashed.end() ? nullptr : &it->second;
}

bool ColumnSources::take_changed()
{
    // The exchange clears the flag, so each batch of arrivals is reported once. The Trash table is
    // collected first, so the repaint sees it.
    if (!m_changed->exchange(false, std::memory_order_acq_rel))
        return false;
    collect_trash();
    return true;
}

void ColumnSources::wait_idle()
{
    m_counts.wait_idle();
    // The trash thread has no condition variable, so this polls every 2 ms.
    while (m_trash_read && !m_trash_read->done.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    collect_trash();
}

}
