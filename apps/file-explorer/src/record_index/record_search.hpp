#pragma once

#include "record_index/record_catalog.hpp"
#include "record_index/record_index.hpp"

#include "model/folder_watch.hpp"

#include "kavo_ui/widget.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace files::record_index {

// The collaborative search of one window: the walk over the roots' indexes, driven in bounded
// steps from the window's frames, and what it published. While pages remain, the next step is
// due at once; otherwise the roots are polled for changes once a second. Without any root, and
// told where roots may appear, it watches those places instead and does nothing until one does.
class RecordSearch {
public:
    static constexpr auto k_poll_interval = std::chrono::seconds(1);

    RecordSearch(std::unique_ptr<RootSource> source, RecordIndex::RootList roots, kavo_ui::SearchCatalog& catalog,
                 std::string app_id, RecordCatalog::Texts texts, StepBudget budget = {});

    // Polls when due and reads on within the budget. True when the step reports that a reset cut
    // a walk short, so that what the search finds has to be gathered again.
    bool step(kavo_ui::Clock::time_point now);
    std::optional<kavo_ui::Clock::time_point> next_deadline() const;
    // The paths where a root may appear; `notify` asks for the step that notices one.
    void watch_for_roots(const std::vector<std::filesystem::path>& candidates, const std::function<void()>& notify);

    const RecordCatalog& catalog() const { return m_catalog; }
    const RecordIndex& index() const { return m_index; }
    // Every root has been walked since the last reset.
    bool complete() const { return !m_index.has_work(); }

private:
    RecordIndex m_index;
    RecordCatalog m_catalog;
    StepBudget m_budget;
    std::optional<kavo_ui::Clock::time_point> m_next_poll;
    // One per place a root may appear; empty when some place cannot be watched.
    std::vector<std::unique_ptr<model::FolderWatch>> m_root_watches;
    kavo_ui::Clock::time_point m_last_step{};
};

}
