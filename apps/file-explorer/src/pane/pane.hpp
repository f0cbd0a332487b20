#pragma once

#include "command/request_queue.hpp"
#include "model/folder_model.hpp"
#include "pane/column_sources.hpp"
#include "pane/pane_body.hpp"
#include "pane/placeholder.hpp"
#include "views/file_view/file_view.hpp"
#include "views/file_view/type_ahead.hpp"
#include "views/path_bar/path_bar.hpp"

#include "kavo_ui/widgets.hpp"

#include <filesystem>
#include <optional>

namespace files::app {

// One shown folder and what belongs to it alone: the folder model (folder, back and forward,
// entries, selection, sort, view mode), its path bar and file view, the placeholder standing in
// for an empty or unreadable folder, what is typed to find an entry, and the columns read for
// its list. A window holds one or more; commands act on the active one.
class Pane {
public:
    // `sources` reach folders inside archives and the work areas of interrupted operations.
    Pane(std::filesystem::path start_folder, command::RequestQueueHandle requests, model::FolderSources sources);
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    model::FolderModel& folder() { return m_folder; }
    const model::FolderModel& folder() const { return m_folder; }
    views::PathBar& path_bar() { return m_path_bar; }
    const views::PathBar& path_bar() const { return m_path_bar; }
    views::FileView& file_view() { return m_file_view; }
    const views::FileView& file_view() const { return m_file_view; }
    kavo_ui::Scrollable& scroll() { return m_scroll; }
    const kavo_ui::Scrollable& scroll() const { return m_scroll; }
    PaneBody& body() { return m_body; }
    const PaneBody& body() const { return m_body; }
    kavo_ui::Button& retry_button() { return m_retry_button; }
    const kavo_ui::Button& retry_button() const { return m_retry_button; }
    kavo_ui::Spinner& spinner() { return m_spinner; }
    const kavo_ui::Spinner& spinner() const { return m_spinner; }
    views::TypeAhead& type_ahead() { return m_type_ahead; }
    ColumnSources& columns() { return m_columns; }
    const ColumnSources& columns() const { return m_columns; }

    // The placeholder's text for a folder that could not be listed.
    std::optional<std::string> load_error() const;
    // Shows the placeholder in place of (or over) the file view, or the file view alone.
    void show_placeholder(const std::optional<Placeholder>& placeholder);

    // Applies what the folder's watch heard. A folder moved elsewhere is followed; one deleted
    // gives way to its nearest remaining parent (the root always remains).
    struct Followed {
        bool changed = false;
        bool leftovers_changed = false;
        // The folder shown is another one now (listed anew).
        bool relocated = false;
        // The folder that was deleted, when that was why.
        std::optional<std::filesystem::path> deleted;
    };
    Followed follow_changes();
    // Lists the folder again without a visible load when the kernel cannot watch it and its time
    // has come; true when the entries changed.
    bool poll_if_due(kavo_ui::Clock::time_point now);

    // A listing is on its way (screenshots of the state a load passes through).
    bool loading() const { return m_loading; }
    void set_loading(bool loading) { m_loading = loading; }
    // A folder the kernel cannot watch is listed again on a timer: whether that time has come,
    // the next time set when it has.
    bool take_poll_due(kavo_ui::Clock::time_point now);
    void set_next_poll(kavo_ui::Clock::time_point at) { m_next_poll_at = at; }
    kavo_ui::Clock::time_point next_poll_at() const { return m_next_poll_at; }
    // An item revealed before its new folder was laid out, to be scrolled into view.
    std::optional<std::filesystem::path>& reveal_pending() { return m_reveal_pending; }
    // The entries' version the view was laid out with: a press on a row laid out for an older
    // listing waits for a layout.
    uint64_t laid_out_version() const { return m_laid_out_version; }
    void set_laid_out_version(uint64_t version) { m_laid_out_version = version; }

private:
    model::FolderModel m_folder;
    views::PathBar m_path_bar;
    views::FileView m_file_view;
    kavo_ui::Scrollable m_scroll;
    kavo_ui::EmptyState m_placeholder;
    kavo_ui::Spinner m_spinner;
    kavo_ui::Button m_retry_button;
    PaneBody m_body;
    views::TypeAhead m_type_ahead;
    ColumnSources m_columns;
    bool m_loading = false;
    kavo_ui::Clock::time_point m_next_poll_at;
    std::optional<std::filesystem::path> m_reveal_pending;
    uint64_t m_laid_out_version = 0;
};

// The folder itself when it is one, else its nearest parent that is (the root always is).
std::filesystem::path nearest_folder(std::filesystem::path path);

// The silent refresh interval for a folder of n entries.
kavo_ui::Clock::duration poll_interval(size_t n);

}
