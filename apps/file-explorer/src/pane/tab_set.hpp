#pragma once

#include "model/navigation_history.hpp"
#include "pane/pane.hpp"
#include "settings/tabs_file.hpp"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace files::app {

// One tab of the window: one pane, or two side by side (a split), and the one commands act on.
struct Tab {
    std::vector<std::unique_ptr<Pane>> panes;
    size_t active = 0;

    Pane& pane() { return *panes[active]; }
    const Pane& pane() const { return *panes[active]; }
};

// The tabs of a window and the one shown, and the tabs closed last, to open again with their
// folders, views and Back and Forward histories. There is always at least one tab; closing the
// last is the window's to decide.
class TabSet {
public:
    // Makes a pane showing a folder (listed by the caller).
    using MakePane = std::function<std::unique_ptr<Pane>(std::filesystem::path)>;
    static constexpr size_t k_remembered_closed = 25;
    static constexpr size_t k_max_panes = 2;

    TabSet(MakePane make, std::filesystem::path first_folder);

    size_t count() const { return m_tabs.size(); }
    size_t active_index() const { return m_active; }
    Tab& active() { return m_tabs[m_active]; }
    const Tab& active() const { return m_tabs[m_active]; }
    Tab& at(size_t index) { return m_tabs.at(index); }
    const Tab& at(size_t index) const { return m_tabs.at(index); }
    // The pane commands act on: the active pane of the active tab.
    Pane& pane() { return active().pane(); }
    const Pane& pane() const { return active().pane(); }

    // A new tab on a folder, right after the active one (or at the end); it becomes active when
    // asked. Gives its index.
    size_t open(std::filesystem::path folder, bool activate);
    // Closes a tab and remembers it; false for the last tab, which stays.
    bool close(size_t index);
    // Opens the tab closed last again, after the active one, and activates it; false when none is
    // remembered.
    bool reopen_closed();
    size_t closed_count() const { return m_closed.size(); }
    void activate(size_t index);
    // Moves a tab to another place in the row; the active tab stays the active one.
    void move(size_t from, size_t to);

    // A second pane beside the active one in the active tab, on a folder; it becomes the active
    // pane. False when the tab is split already.
    bool split(std::filesystem::path folder);
    // Closes the pane of the active tab that is not active; false when there is only one.
    bool unsplit();
    void activate_pane(size_t index);
    // The other pane of the active tab, when it is split.
    Pane* other_pane();

    // The tabs as the next start opens them again.
    settings::SavedTabs saved() const;
    // Shows the tabs kept from the last run in place of the ones shown. A folder that no longer
    // exists opens its nearest existing parent; the answer lists those folders. With nothing
    // kept, nothing changes.
    std::vector<std::filesystem::path> restore(const settings::SavedTabs& saved);

private:
    // What a closed tab leaves to open it again.
    struct Closed {
        struct Shown {
            std::filesystem::path folder;
            model::NavigationHistory history;
            model::ViewMode view_mode;
        };
        std::vector<Shown> panes;
        size_t active;
        size_t index;
    };
    std::unique_ptr<Pane> make(std::filesystem::path folder);

    MakePane m_make;
    std::vector<Tab> m_tabs;
    size_t m_active = 0;
    std::deque<Closed> m_closed;
};

}
