#include "record_index/record_search.hpp"

namespace files::record_index {

RecordSearch::RecordSearch(std::unique_ptr<RootSource> source, RecordIndex::RootList roots, kavo_ui::SearchCatalog& catalog,
                           std::string app_id, RecordCatalog::Texts texts, StepBudget budget)
    : m_index(std::move(source), std::move(roots))
    , m_catalog(catalog, std::move(app_id), std::move(texts))
    , m_budget(budget)
{
}

bool RecordSearch::step(kavo_ui::Clock::time_point now)
{
    m_last_step = now;
    bool root_appeared = false;
    for (auto& watch : m_root_watches)
        root_appeared |= !watch->take().empty();
    if (root_appeared || (m_next_poll && now >= *m_next_poll)) {
        m_index.poll();
        m_next_poll.reset();
    }
    // Publishing costs more than reading, so the time budget covers both: one page at a time,
    // each published before the clock is looked at.
    auto started = kavo_ui::Clock::now();
    bool refresh_needed = false;
    for (size_t pages = 0; pages < m_budget.pages && m_index.has_work(); ++pages) {
        AdvanceResult result = m_index.advance({1, m_budget.time});
        m_catalog.publish(result);
        refresh_needed = refresh_needed || result.refresh_needed;
        if (kavo_ui::Clock::now() - started >= m_budget.time)
            break;
    }
    // Roots live on file systems whose changes the kernel does not report, so they are polled;
    // where there is none, the watches say when one appears.
    bool idle = !m_root_watches.empty() && m_index.polled() && !m_index.has_roots();
    if (idle)
        m_next_poll.reset();
    else if (!m_next_poll)
        m_next_poll = now + k_poll_interval;
    return refresh_needed;
}

void RecordSearch::watch_for_roots(const std::vector<std::filesystem::path>& candidates, const std::function<void()>& notify)
{
    m_root_watches.clear();
    for (const auto& candidate : candidates) {
        model::FolderWatch::Target target;
        target.folder = candidate.parent_path();
        target.only_name = candidate.filename().native();
        auto watch = model::FolderWatch::start(std::move(target), notify);
        if (!watch) {
            m_root_watches.clear();
            return;
        }
        m_root_watches.push_back(std::move(*watch));
    }
}

std::optional<kavo_ui::Clock::time_point> RecordSearch::next_deadline() const
{
    // Pages left to read: the next frame reads on at once.
    if (m_index.has_work())
        return m_last_step;
    return m_next_poll;
}

}
