/*
 * Keeps a window's tabs in order with the index of the active one; each tab holds one or two panes
 * made through the MakePane callback. Inserting, removing or moving a tab adjusts m_active so it
 * still names the same tab, or a neighbour when that tab goes. A closed tab is kept only as each
 * pane's folder, history and view mode, in a deque of at most k_remembered_closed; reopening makes
 * fresh panes from them. saved and restore turn the tabs into settings and back.
 */
#include "pane/tab_set.hpp"

#include <algorithm>

namespace files::app {

TabSet::TabSet(MakePane make, std::filesystem::path first_folder) : m_make(std::move(make))
{
    Tab first;
    first.panes.push_back(m_make(std::move(first_folder)));
    m_tabs.push_back(std::move(first));
}

std::unique_ptr<Pane> TabSet::make(std::filesystem::path folder) { return m_make(std::move(folder)); }

size_t TabSet::open(std::filesystem::path folder, bool activate)
{
    Tab tab;
    tab.panes.push_back(make(std::move(folder)));
    // With three tabs and tab 1 active, the new tab goes in at 2.
    size_t index = std::min(m_active + 1, m_tabs.size());
    m_tabs.insert(m_tabs.begin() + std::ptrdiff_t(index), std::move(tab));
    if (activate)
        m_active = index;
    else if (index <= m_active)
        ++m_active;
    return index;
}

bool TabSet::close(size_t index)
{
    // The last tab is never closed, and an out-of-range index changes nothing.
    if (m_tabs.size() < 2 || index >= m_tabs.size())
        return false;
    Closed closed{{}, m_tabs[index].active, index};
    for (const auto& pane : m_tabs[index].panes)
        closed.panes.push_back({pane->folder().current_dir(), pane->folder().navigation(), pane->folder().view_mode()});
    m_closed.push_back(std::move(closed));
    // The oldest remembered tab is forgotten first: the 26th close drops the earliest one.
    if (m_closed.size() > k_remembered_closed)
        m_closed.pop_front();
    // The tab's panes (and the entries they hold) go now, not with the remembered tab.
    m_tabs.erase(m_tabs.begin() + std::ptrdiff_t(index));
    // With tabs 0 to 3 and tab 3 active, closing tab 1 moves the active index to 2, the same tab.
    // Closing the active last tab leaves m_active equal to the new count of 3, so it falls to 2.
    // Closing an active tab in the middle keeps the index, which now names the tab that followed
    // it.
    if (index < m_active || m_active == m_tabs.size())
        --m_active;
    return true;
}

bool TabSet::reopen_closed()
{
    if (m_closed.empty())
        return false;
    Closed closed = std::move(m_closed.back());
    m_closed.pop_back();
    Tab tab;
    for (auto& shown : closed.panes) {
        auto pane = make(shown.folder);
        pane->folder().set_navigation(std::move(shown.history));
        pane->folder().set_view_mode(shown.view_mode);
        tab.panes.push_back(std::move(pane));
    }
    // The remembered active pane is clamped to the panes made again.
    tab.active = std::min(closed.active, tab.panes.size() - 1);
    // Back where it was when that place still exists, else after the active tab.
    size_t index = std::min(closed.index, m_tabs.size());
    m_tabs.insert(m_tabs.begin() + std::ptrdiff_t(index), std::move(tab));
    m_active = index;
    return true;
}

void TabSet::activate(size_t index)
{
    if (index < m_tabs.size())
        m_active = index;
}

void TabSet::move(size_t from, size_t to)
{
    if (from >= m_tabs.size() || to >= m_tabs.size() || from == to)
        return;
    Tab moving = std::move(m_tabs[from]);
    m_tabs.erase(m_tabs.begin() + std::ptrdiff_t(from));
    m_tabs.insert(m_tabs.begin() + std::ptrdiff_t(to), std::move(moving));
    // With tabs A B C D and C active (2), moving A from 0 to 3 gives B C D A and active 1; moving
    // D from 3 to 0 gives D A B C and active 3.
    if (m_active == from)
        m_active = to;
    else if (from < m_active && to >= m_active)
        --m_active;
    else if (from > m_active && to <= m_active)
        ++m_active;
}

bool TabSet::split(std::filesystem::path folder)
{
    Tab& tab = active();
    // A tab holds at most k_max_panes panes, so a second split is refused.
    if (tab.panes.size() >= k_max_panes)
        return false;
    auto pane = make(std::move(folder));
    // The new pane takes the view mode of the pane it splits from and goes right after it.
    pane->folder().set_view_mode(tab.pane().folder().view_mode());
    tab.panes.insert(tab.panes.begin() + std::ptrdiff_t(tab.active + 1), std::move(pane));
    tab.active += 1;
    return true;
}

bool TabSet::unsplit()
{
    Tab& tab = active();
    if (tab.panes.size() < 2)
        return false;
    // With two panes, erasing the one not active leaves the active one at index 0.
    tab.panes.erase(tab.panes.begin() + std::ptrdiff_t(tab.active == 0 ? 1 : 0));
    tab.active = 0;
    return true;
}

void TabSet::activate_pane(size_t index)
{
    if (index < active().panes.size())
        active().active = index;
}

Pane* TabSet::other_pane()
{
    Tab& tab = active();
    if (tab.panes.size() < 2)
        return nullptr;
    return tab.panes[tab.active == 0 ? 1 : 0].get();
}


settings::SavedTabs TabSet::saved() const
{
    settings::SavedTabs saved;
    saved.active_tab = m_active;
    for (const Tab& tab : m_tabs) {
        settings::SavedTab kept;
        kept.active_pane = tab.active;
        for (const auto& pane : tab.panes)
            kept.panes.push_back({pane->folder().current_dir().string(), pane->folder().view_mode() == model::ViewMode::Grid ? "grid" : "list"});
        saved.tabs.push_back(std::move(kept));
    }
    return saved;
}

std::vector<std::filesystem::path> TabSet::restore(const settings::SavedTabs& saved)
{
    std::vector<std::filesystem::path> missing;
    if (saved.tabs.empty())
        return missing;
    std::vector<Tab> tabs;
    for (const settings::SavedTab& kept : saved.tabs) {
        Tab tab;
        for (const settings::SavedPane& shown : kept.panes) {
            std::filesystem::path folder(shown.folder);
            // A folder whose nearest existing folder differs from it is reported in the answer and
            // opened at that parent.
            std::filesystem::path existing = nearest_folder(folder);
            if (existing != folder)
                missing.push_back(folder);
            auto pane = make(std::move(existing));
            // Any text other than "grid" reads as List.
            pane->folder().set_view_mode(shown.view_mode == "grid" ? model::ViewMode::Grid : model::ViewMode::List);
            tab.panes.push_back(std::move(pane));
        }
        // A kept tab with no panes is dropped, so the saved indices may shift.
        if (tab.panes.empty())
            continue;
        tab.active = std::min(kept.active_pane, tab.panes.size() - 1);
        tabs.push_back(std::move(tab));
    }
    // When no kept tab has a pane, the current tabs and m_active stay as they are.
    if (tabs.empty())
        return missing;
    // The saved active index is clamped to the tabs that were kept, counted after any were
    // dropped.
    m_active = std::min(saved.active_tab, tabs.size() - 1);
    m_tabs = std::move(tabs);
    return missing;
}
}
