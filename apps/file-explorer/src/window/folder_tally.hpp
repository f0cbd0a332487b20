#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

// Counts the items below folders and the bytes of their files on a thread of its own, for the
// Properties sheet, which shows the figure as it grows. Links are counted, never followed;
// folders that cannot be read are skipped. Dropping the tally (or starting another) stops the
// count at its next item; the thread never touches the window.
class FolderTally {
public:
    struct Figure {
        uint64_t items = 0;
        uint64_t bytes = 0;
        bool done = false;
    };

    FolderTally() = default;
    FolderTally(const FolderTally&) = delete;
    FolderTally& operator=(const FolderTally&) = delete;
    ~FolderTally() { stop(); }

    // How a figure reads in the sheet.
    using Describe = std::function<std::string(const Figure&)>;

    // `progress` is called on the counting thread now and then, and once at the end.
    void start(std::filesystem::path folder, std::function<void()> progress);
    // Several folders one after another, the figure starting from `base` (the selected items
    // themselves and their files' bytes).
    void start(std::vector<std::filesystem::path> folders, Figure base, Describe describe, std::function<void()> progress);
    void stop();
    bool counting() const { return m_state && !m_state->done.load(std::memory_order_acquire); }
    const std::filesystem::path& folder() const { return m_folder; }
    // The figure so far; nothing before a count was started.
    std::optional<Figure> figure() const;
    // The figure as the sheet shows it; nothing where the caller describes it itself.
    std::optional<std::string> describe(const Figure& figure) const;

private:
    struct State {
        std::atomic<uint64_t> items{0};
        std::atomic<uint64_t> bytes{0};
        std::atomic<bool> done{false};
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<State> m_state;
    std::filesystem::path m_folder;
    Figure m_base;
    Describe m_describe;
};

}
