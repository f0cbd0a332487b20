#pragma once

#include "model/directory_entry.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/text.hpp"
#include "kavo_ui/selection_model.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace files::model {

// One spelling per folder, so "/a/b/" and "/a/b" are the same place in the history.
std::filesystem::path normalized_folder(const std::filesystem::path& p);

// The folder the window shows: where it is and how it got there (back and forward), what it
// lists, in which order and with which filter, and the selection over that list. Every change
// of the list goes through here; entries_version() counts them, so a position handed out
// before a change can be told stale.
class FolderModel {
public:
    explicit FolderModel(std::filesystem::path start);

    // Navigation. The history changes only when the folder does.
    void navigate(const std::filesystem::path& path);
    void go_back();
    void go_forward();
    void go_up();

    // Lists the current folder anew (clearing the selection); a failure leaves an empty list
    // and the error text.
    void reload();
    // Lists it again and keeps the selection by path; true when the list changed. A failed or
    // unchanged listing touches nothing.
    bool refresh_silently();

    // Shows entries listed elsewhere (a folder of a remote account) at a location that is no
    // local folder. They are filtered and sorted like a local listing and kept by reloads and
    // refreshes; the folder shown before goes on the back history once, and any navigation
    // (back included) returns to local folders.
    void present(std::filesystem::path location, EntryList entries);
    bool presenting() const { return m_presented.has_value(); }

    void set_view_mode(ViewMode mode) { m_view_mode = mode; }
    void set_sort(SortBy key);
    // A click on a column: the same key flips the order, another key sorts by it.
    void sort_by_column(SortBy key);
    void set_sort_order(SortOrder order);
    void set_show_hidden(bool show);

    const std::filesystem::path& current_dir() const { return m_current_dir; }
    const std::vector<std::filesystem::path>& back_history() const { return m_back; }
    const std::vector<std::filesystem::path>& forward_history() const { return m_forward; }
    const EntryList& entries() const { return m_entries; }
    const kavo_ui::SelectionModel& selection() const { return m_selection; }
    kavo_ui::SelectionModel& selection() { return m_selection; }
    bool show_hidden() const { return m_show_hidden; }
    SortBy sort_by() const { return m_sort_by; }
    SortOrder sort_order() const { return m_sort_order; }
    ViewMode view_mode() const { return m_view_mode; }
    // The system's text of the last failed listing.
    const std::optional<std::string>& load_error() const { return m_load_error; }
    // Names in the folder that have the form of an interrupted operation's work area.
    const std::vector<std::string>& leftover_names() const { return m_leftover_names; }
    uint64_t listing_generation() const { return m_listing_generation; }
    uint64_t entries_version() const { return m_entries_version; }
    const std::vector<std::filesystem::path>& workspace_roots() const { return m_workspace_roots; }
    // The archive the current folder runs through, and the folder inside it.
    const std::optional<std::pair<std::filesystem::path, std::filesystem::path>>& archive() const { return m_archive; }
    std::optional<size_t> index_of(const std::filesystem::path& path) const;
    std::vector<std::filesystem::path> paths_of(const std::vector<size_t>& indices) const;

    // Stores a sharing projection read anew into the entry with that path; whether there is one.
    bool update_share(const std::filesystem::path& path, std::optional<collab::ShareProjection> share);

    // Screenshots show states the window only passes through.
    void show_load_error(std::string error);

private:
    // The selection and focus remembered by path, so they survive a new order or a refresh.
    struct SelectionByPath {
        std::unordered_set<std::string, kavo_services::StringHash, std::equal_to<>> selected;
        std::optional<std::filesystem::path> focused;
        std::optional<size_t> focused_index;
    };
    SelectionByPath remember_selection() const;
    void reselect_by_path(const SelectionByPath& saved);
    // Also collects the names of possible leftovers of interrupted operations, hidden or not.
    std::expected<EntryList, kavo_services::Error> list_current(std::vector<std::string>& leftover_names) const;
    void replace_entries(EntryList entries);
    void resort();
    void step_history(std::vector<std::filesystem::path>& from, std::vector<std::filesystem::path>& to);

    std::filesystem::path m_current_dir;
    std::vector<std::filesystem::path> m_back;
    std::vector<std::filesystem::path> m_forward;
    EntryList m_entries;
    kavo_ui::SelectionModel m_selection;
    bool m_show_hidden = false;
    SortBy m_sort_by = SortBy::Name;
    SortOrder m_sort_order = SortOrder::Ascending;
    ViewMode m_view_mode = ViewMode::List;
    std::optional<std::string> m_load_error;
    std::vector<std::string> m_leftover_names;
    uint64_t m_listing_generation = 0;
    uint64_t m_entries_version = 0;
    std::vector<std::filesystem::path> m_workspace_roots;
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> m_archive;
    std::optional<EntryList> m_presented;
};

}
