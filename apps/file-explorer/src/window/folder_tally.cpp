/*
 * Runs the item and byte count behind the tally on a detached thread, sharing only an atomic state
 * block with its owner. Start stops any earlier count, the thread walks each folder in turn and
 * sets done at the end, and figure adds the counts so far to the base. Stop only raises a flag;
 * the old thread keeps its own share of the state and quits at its next entry.
 */
#include "window/folder_tally.hpp"

#include <chrono>
#include <system_error>
#include <thread>

namespace files::app {

namespace {

void count(const std::filesystem::path& folder, const std::function<void()>& progress, auto& state)
{
    namespace fs = std::filesystem;
    using clock = std::chrono::steady_clock;
    std::error_code ec;
    // Folders that deny access are skipped instead of ending the walk; any other error opening the
    // folder or advancing sets ec and ends the loop, keeping what was counted.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    auto told = clock::now();
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The stop flag is checked before each entry, so a dropped tally counts at most the entry
        // it is on.
        if (state.stop.load(std::memory_order_relaxed))
            return;
        // Every entry counts as an item, whether file, folder or link.
        state.items.fetch_add(1, std::memory_order_relaxed);
        std::error_code status_error;
        // symlink_status describes a link itself, so a link never adds its target's size; only
        // regular files add bytes.
        auto status = it->symlink_status(status_error);
        if (!status_error && fs::is_regular_file(status))
            state.bytes.fetch_add(it->file_size(status_error), std::memory_order_relaxed);
        // A few figures a second are enough to watch it grow.
        if (clock::now() - told > std::chrono::milliseconds(150)) {
            told = clock::now();
            progress();
        }
    }
}

}

void FolderTally::start(std::filesystem::path folder, std::function<void()> progress)
{
    std::vector<std::filesystem::path> one{folder};
    start(std::move(one), {}, nullptr, std::move(progress));
}

void FolderTally::start(std::vector<std::filesystem::path> folders, Figure base, Describe describe, std::function<void()> progress)
{
    stop();
    // The folder is kept only for a single-folder count; several folders leave it empty.
    m_folder = folders.size() == 1 ? folders.front() : std::filesystem::path();
    m_base = base;
    m_describe = std::move(describe);
    m_state = std::make_shared<State>();
    // Detached: a count of a huge tree must not hold up closing the window; it owns its state.
    try {
        // The thread holds its own reference to the state, so it may outlive this tally.
        std::thread([state = m_state, folders = std::move(folders), progress = std::move(progress)] {
            for (const auto& folder : folders)
                if (!state->stop.load(std::memory_order_relaxed))
                    count(folder, progress, *state);
            // done is stored with release, so a reader that loads it with acquire also sees the
            // final counts.
            state->done.store(true, std::memory_order_release);
            progress();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: no figure, and the sheet keeps saying the size is unknown.
        m_state.reset();
    }
}

void FolderTally::stop()
{
    if (m_state)
        m_state->stop.store(true, std::memory_order_relaxed);
    m_state.reset();
    m_folder.clear();
    m_describe = nullptr;
}

std::optional<std::string> FolderTally::describe(const Figure& figure) const
{
    if (!m_describe)
        return std::nullopt;
    return m_describe(figure);
}

std::optional<FolderTally::Figure> FolderTally::figure() const
{
    if (!m_state)
        return std::nullopt;
    bool done = m_state->done.load(std::memory_order_acquire);
    // The base is added to the counts: a base of 2 items and 500 bytes, with 10 items and 4000
    // bytes counted, gives 12 items and 4500 bytes.
    return Figure{m_base.items + m_state->items.load(std::memory_order_relaxed), m_base.bytes + m_state->bytes.load(std::memory_order_relaxed),
                  done};
}

}
