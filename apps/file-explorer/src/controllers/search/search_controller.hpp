#pragma once

#include "controllers/controller_host.hpp"
#include "record_index/record_search.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_ui/search_catalog.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace files::app {

// The collaborative records the desktop search finds, as the window offers them: the index kept
// up to date in the window's frames, and the actions on a record found (reveal it, open it). A
// record is looked up again before any action: the item it named may be gone meanwhile.
class SearchController {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    explicit SearchController(ControllerHost& host);

    // Starts to watch the places workspace roots appear, so that a root mounted later is indexed.
    void watch_for_roots();
    // Indexes what changed; says so when the index fell too far behind to go on by itself.
    void step(kavo_ui::Clock::time_point now);
    std::optional<kavo_ui::Clock::time_point> next_deadline() const { return m_records->next_deadline(); }
    const record_index::RecordSearch& search() const { return *m_records; }

    // "files.reveal-record": the record's item selected in its folder in the active pane.
    Invoked reveal(const kavo_actions::Json& payload);
    // A search result opened by its identity ("files.record:<id>"): a folder or a browsable
    // archive in the active pane, any other file with the desktop's opener.
    Invoked open_result(std::string_view identity);

private:
    using Lookup = std::expected<const record_index::RecordCatalog::Published*, std::string>;
    Lookup look_up(const kavo_actions::Json& payload) const;

    ControllerHost& m_host;
    std::unique_ptr<record_index::RecordSearch> m_records;
};

}
