#pragma once

#include "model/directory_entry.hpp"
#include "model/folder_sources.hpp"
#include "model/folder_watch.hpp"
#include "model/listing.hpp"
#include "model/navigation_history.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/text.hpp"
#include "kavo_ui/selection_model.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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
    // `sources` answer for folders inside archives and for leftovers; without them (tests of
    // plain folders) every path is a folder of the file system and no name is a leftover.
    explicit FolderModel(std::filesystem::path start, FolderSources sources = {});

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

    // What the folder's watch heard since the last call, applied to the shown list: each
    // changed item at its sorted place, the selection, focus and anchor kept on their items (a
    // renamed item stays selected under its new name). A folder inside an archive is listed
    // again when the archive changes.
    struct Applied {
        bool changed = false;            // the list changed
        bool leftovers_changed = false;  // leftover_names() changed
        // The shown folder itself went away: moved (to `moved_to`) or deleted.
        FolderChanges::Folder folder = FolderChanges::Folder::Here;
        std::filesystem::path moved_to;
    };
    Applied apply_watched();
    // Whether the folder needs listing on a timer: the kernel cannot watch it, or not all of
    // its changes (network and FUSE file systems, a presented location).
    bool polled() const { return m_presented || !m_watch || !m_watch->complete(); }
    // Called (from the watch's thread) when changes wait for apply_watched; by default it asks
    // the running window for a frame.
    void set_change_notify(std::function<void()> notify) { m_notify = std::move(notify); }
    // Shows the folder at a new path without a step in the history (the shown folder was moved
    // or deleted from outside); history entries below the old path follow it.
    void relocate(const std::filesystem::path& path, bool history_follows);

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
    const std::vector<std::filesystem::path>& back_history() const { return m_navigation.back(); }
    const std::vector<std::filesystem::path>& forward_history() const { return m_navigation.forward(); }
    // The whole Back and Forward history, to hand on with the folder (a tab reopened).
    const NavigationHistory& navigation() const { return m_navigation; }
    void set_navigation(NavigationHistory navigation) { m_navigation = std::move(navigation); }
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
    // Takes a new list in place of the shown one, keeping the selection by path (following
    // renames).
    void replace_keeping_selection(EntryList entries, const std::vector<std::pair<std::string, std::string>>& renames);
    bool apply_items(std::vector<FolderChanges::Item>& items, const std::vector<std::pair<std::string, std::string>>& renames);
    bool note_leftover(const std::string& name, bool present);
    // Puts the entry at `from`, changed into `entry`, at its sorted place.
    void move_entry(size_t from, DirectoryEntry entry);
    // The index of the entry of the listed item `raw_name` (whose path is `path`), if listed.
    std::optional<size_t> locate(std::string_view raw_name, std::string_view path) const;
    void start_watch();
    void tell_watch_order();
    void resort();
    void show_stepped(std::optional<std::filesystem::path> place);

    FolderSources m_sources;
    std::filesystem::path m_current_dir;
    NavigationHistory m_navigation;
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
    std::function<void()> m_notify;
    // Declared last: its thread reads nothing of the model, but stops before the rest goes.
    std::unique_ptr<FolderWatch> m_watch;
};

}
