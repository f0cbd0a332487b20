#include "model/folder_model.hpp"

#include "model/entry_fields.hpp"
#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"

#include "kavo_services/utf8.hpp"
#include "kavo_ui/wake.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

namespace files::model {

std::filesystem::path normalized_folder(const std::filesystem::path& p)
{
    auto n = p.lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path())
        n = n.parent_path();
    return n;
}

FolderModel::FolderModel(std::filesystem::path start, FolderSources sources)
    : m_sources(std::move(sources)), m_current_dir(normalized_folder(start)), m_notify([] { kavo_ui::wake(); })
{
}

namespace {

// The names among a listing's entries and dropped names that may be leftovers of interrupted
// operations, by name, so that a new sort order alone does not make them look changed.
std::vector<std::string> leftovers_of(const SortedListing& listing, const std::function<bool(std::string_view)>& may_be_leftover)
{
    std::vector<std::string> names;
    if (!may_be_leftover)
        return names;
    for (const auto& entry : listing.entries) {
        if (may_be_leftover(entry.name))
            names.push_back(entry.name);
    }
    for (const auto& name : listing.dropped_names) {
        if (may_be_leftover(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Where a listed item's path begins: the folder and a separator.
std::string item_path_prefix(const std::filesystem::path& folder)
{
    std::string prefix = folder.native();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return prefix;
}

}

void FolderModel::navigate(const std::filesystem::path& path)
{
    auto target = normalized_folder(path);
    m_presented.reset();
    if (target.compare(m_current_dir) != 0)
        m_navigation.left(m_current_dir);
    m_current_dir = std::move(target);
    reload();
}

void FolderModel::show_stepped(std::optional<std::filesystem::path> place)
{
    if (!place)
        return;
    m_presented.reset();
    m_current_dir = std::move(*place);
    reload();
}

// A presented location cannot be listed again from its name; the way forward to it is gone.
void FolderModel::go_back() { show_stepped(m_navigation.step_back(m_current_dir, !m_presented)); }

void FolderModel::go_forward() { show_stepped(m_navigation.step_forward(m_current_dir, !m_presented)); }

void FolderModel::go_up()
{
    auto parent = m_current_dir.parent_path();
    // Only the lister of a presented location knows what holds it.
    if (m_presented || parent.empty() || parent == m_current_dir)
        return;
    navigate(parent);
}

std::expected<EntryList, kavo_services::Error> FolderModel::list_current(std::vector<std::string>& leftover_names) const
{
    leftover_names.clear();
    HiddenNames hidden = m_show_hidden ? HiddenNames::Keep : HiddenNames::Drop;
    if (m_presented) {
        EntryList entries = *m_presented;
        sort_entries(entries, m_sort_by, m_sort_order, hidden);
        return entries;
    }
    if (m_archive) {
        auto listing = m_sources.list_archive_folder(m_archive->first, m_archive->second);
        if (listing)
            sort_entries(*listing, m_sort_by, m_sort_order, hidden);
        return listing;
    }
    bool collaborative = is_inside_roots(m_current_dir, m_workspace_roots);
    auto listing = list_directory_sorted(m_current_dir, collaborative, m_sort_by, m_sort_order, hidden);
    if (!listing)
        return std::unexpected(std::move(listing.error()));
    leftover_names = leftovers_of(*listing, m_sources.may_be_leftover);
    return std::move(listing->entries);
}

void FolderModel::replace_entries(EntryList entries)
{
    m_entries = std::move(entries);
    m_selection.reset(m_entries.size());
    ++m_entries_version;
    tell_watch_order();
}

bool FolderModel::update_share(const std::filesystem::path& path, std::optional<collab::ShareProjection> share)
{
    auto index = index_of(path);
    if (!index)
        return false;
    m_entries[*index].share = std::move(share);
    ++m_entries_version;
    return true;
}

void FolderModel::present(std::filesystem::path location, EntryList entries)
{
    if (!m_presented)
        m_navigation.left(m_current_dir);
    m_current_dir = std::move(location);
    m_presented = std::move(entries);
    reload();
}

void FolderModel::reload()
{
    // The roots are looked up afresh on every load (they are a handful of status reads) and
    // reused by the silent refreshes and the path bar in between.
    // Qualified: inside the class the bare name is the accessor of the member itself.
    m_workspace_roots = model::workspace_roots();
    // A folder inside an archive file is listed from the archive, read-only.
    bool archives = !m_presented && m_sources.split_archive_path && m_sources.list_archive_folder;
    m_archive = archives ? m_sources.split_archive_path(m_current_dir) : std::nullopt;
    // Watching begins before the listing, so that nothing changes unseen in between.
    start_watch();
    auto listing = list_current(m_leftover_names);
    m_load_error = listing ? std::nullopt : std::optional(listing.error().text);
    replace_entries(listing ? std::move(*listing) : EntryList{});
    ++m_listing_generation;
}

bool FolderModel::refresh_silently()
{
    // A failed refresh (the folder vanished or became unreadable) changes nothing, not even the
    // error of the last load.
    std::vector<std::string> leftover_names;
    auto listing = list_current(leftover_names);
    if (!listing)
        return false;
    bool leftovers_changed = leftover_names != m_leftover_names;
    if (leftovers_changed)
        m_leftover_names = std::move(leftover_names);
    if (*listing == m_entries)
        return leftovers_changed;
    replace_keeping_selection(std::move(*listing), {});
    return true;
}

void FolderModel::replace_keeping_selection(EntryList entries, const std::vector<std::pair<std::string, std::string>>& renames)
{
    auto saved = remember_selection();
    std::string prefix = item_path_prefix(m_current_dir);
    for (const auto& [from, to] : renames) {
        if (saved.selected.erase(prefix + from))
            saved.selected.insert(prefix + to);
        if (saved.focused && saved.focused->native() == prefix + from)
            saved.focused = prefix + to;
    }
    m_entries = std::move(entries);
    reselect_by_path(saved);
    ++m_entries_version;
}

FolderModel::SelectionByPath FolderModel::remember_selection() const
{
    SelectionByPath saved;
    for (size_t i : m_selection.selected())
        saved.selected.emplace(m_entries[i].path.native());
    saved.focused_index = m_selection.focused();
    if (saved.focused_index)
        saved.focused = m_entries[*saved.focused_index].path;
    return saved;
}

void FolderModel::reselect_by_path(const SelectionByPath& saved)
{
    std::vector<size_t> reselect;
    std::optional<size_t> focus;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (saved.selected.contains(m_entries[i].path.native()))
            reselect.push_back(i);
        if (saved.focused && m_entries[i].path == *saved.focused)
            focus = i;
    }
    m_selection.reset(m_entries.size());
    m_selection.set_selected(reselect);
    // When the focused entry went away the focus stays at its old position, the nearest
    // neighbour in the new list.
    if (!focus && saved.focused_index && !m_entries.empty())
        focus = std::min(*saved.focused_index, m_entries.size() - 1);
    m_selection.set_focused(focus);
}

void FolderModel::start_watch()
{
    if (m_presented) {
        m_watch.reset();
        return;
    }
    FolderWatch::Target target;
    if (m_archive) {
        // The archive file is watched in the folder that holds it, since a program that saves
        // it anew replaces it there.
        target.folder = m_archive->first.parent_path();
        target.only_name = m_archive->first.filename().native();
    } else {
        target.folder = m_current_dir;
        target.collaborative = is_inside_roots(m_current_dir, m_workspace_roots);
    }
    if (!m_watch || !m_watch->serves(target)) {
        m_watch.reset();
        auto watch = FolderWatch::start(std::move(target), m_notify);
        if (watch) {
            m_watch = std::move(*watch);
        } else {
            // The folder is then polled; the limit of watches is said once, not for every folder.
            static std::atomic<bool> said;
            if (!said.exchange(true))
                spdlog::warn("cannot watch {} for changes ({}); it is listed again on a timer", m_current_dir.string(),
                             watch.error().text);
        }
    }
    tell_watch_order();
}

void FolderModel::tell_watch_order()
{
    if (!m_watch)
        return;
    m_watch->set_order(m_sort_by, m_sort_order, m_show_hidden ? HiddenNames::Keep : HiddenNames::Drop);
    m_watch->set_shown_count(m_entries.size());
}

FolderModel::Applied FolderModel::apply_watched()
{
    Applied applied;
    if (!m_watch)
        return applied;
    FolderChanges changes = m_watch->take();
    applied.folder = changes.folder;
    applied.moved_to = std::move(changes.moved_to);
    if (changes.watched_file_changed)
        applied.changed |= refresh_silently();
    if (changes.listing) {
        HiddenNames hidden = m_show_hidden ? HiddenNames::Keep : HiddenNames::Drop;
        if (changes.listed_hidden != hidden) {
            // Made before the filter changed; listing again here is rare.
            applied.changed |= refresh_silently();
        } else {
            if (changes.listed_by != m_sort_by || changes.listed_order != m_sort_order)
                sort_entries(changes.listing->entries, m_sort_by, m_sort_order);
            auto leftovers = leftovers_of(*changes.listing, m_sources.may_be_leftover);
            if (leftovers != m_leftover_names) {
                m_leftover_names = std::move(leftovers);
                applied.leftovers_changed = true;
            }
            if (changes.listing->entries != m_entries) {
                replace_keeping_selection(std::move(changes.listing->entries), changes.renames);
                applied.changed = true;
            }
        }
    }
    for (const auto& item : changes.items)
        applied.leftovers_changed |= note_leftover(kavo_services::lossy_utf8(std::string_view(item.raw_name)), item.entry.has_value());
    applied.changed |= apply_items(changes.items, changes.renames);
    if (applied.changed)
        tell_watch_order();
    return applied;
}

bool FolderModel::note_leftover(const std::string& name, bool present)
{
    if (!m_sources.may_be_leftover || !m_sources.may_be_leftover(name))
        return false;
    auto at = std::lower_bound(m_leftover_names.begin(), m_leftover_names.end(), name);
    bool listed = at != m_leftover_names.end() && *at == name;
    if (listed == present)
        return false;
    if (present)
        m_leftover_names.insert(at, name);
    else
        m_leftover_names.erase(at);
    return true;
}

bool FolderModel::apply_items(std::vector<FolderChanges::Item>& items, const std::vector<std::pair<std::string, std::string>>& renames)
{
    std::string prefix = item_path_prefix(m_current_dir);
    bool drop_hidden = !m_show_hidden;
    auto shown = [&](const FolderChanges::Item& item) { return item.entry && !(drop_hidden && is_hidden_name(item.entry->name)); };
    // A rename moves the old name's entry to the new name's place, so it keeps its selection
    // and focus, and only the entries between the two places move.
    std::unordered_map<std::string, std::string> renamed_from, renamed_to;
    std::unordered_set<std::string> arriving;
    for (const auto& item : items)
        if (shown(item))
            arriving.insert(item.raw_name);
    for (const auto& [from, to] : renames) {
        if (arriving.contains(to)) {
            renamed_from[to] = from;
            renamed_to[from] = to;
        }
    }
    std::unordered_set<std::string> held_for_rename;
    bool changed = false;
    for (auto& item : items) {
        std::optional<size_t> index = locate(item.raw_name, prefix + item.raw_name);
        if (!shown(item)) {
            if (!index)
                continue;
            if (renamed_to.contains(item.raw_name)) {
                held_for_rename.insert(item.raw_name);
                continue;
            }
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(*index));
            m_selection.erase_at(*index);
            changed = true;
            continue;
        }
        if (index) {
            if (*item.entry == m_entries[*index])
                continue;
            // An item whose order did not change (most changes: a size, a time) keeps its row.
            size_t i = *index;
            bool after_previous = i == 0 || !sorts_before(*item.entry, m_entries[i - 1], m_sort_by, m_sort_order);
            bool before_next = i + 1 == m_entries.size() || !sorts_before(m_entries[i + 1], *item.entry, m_sort_by, m_sort_order);
            if (after_previous && before_next)
                m_entries[i] = std::move(*item.entry);
            else
                move_entry(i, std::move(*item.entry));
            changed = true;
            continue;
        }
        if (auto from = renamed_from.find(item.raw_name); from != renamed_from.end() && held_for_rename.erase(from->second)) {
            if (auto old = locate(from->second, prefix + from->second)) {
                move_entry(*old, std::move(*item.entry));
                changed = true;
                continue;
            }
        }
        size_t at = sorted_place(m_entries, *item.entry, m_sort_by, m_sort_order);
        m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(*item.entry));
        m_selection.insert_at(at);
        changed = true;
    }
    // Old names whose new names did not arrive after all.
    for (const auto& name : held_for_rename) {
        if (auto index = locate(name, prefix + name)) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(*index));
            m_selection.erase_at(*index);
            changed = true;
        }
    }
    if (changed)
        ++m_entries_version;
    return changed;
}

void FolderModel::move_entry(size_t from, DirectoryEntry entry)
{
    // The list still holds the old entry at its old place, and is in order with it; the new
    // place is worked out in that list and then counted without it.
    size_t to = sorted_place(m_entries, entry, m_sort_by, m_sort_order);
    bool selected = m_selection.is_selected(from);
    bool focused = m_selection.focused() == from;
    auto first = m_entries.begin();
    if (to > from) {
        std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to));
        --to;
    } else {
        std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    }
    m_entries[to] = std::move(entry);
    m_selection.erase_at(from);
    m_selection.insert_at(to, selected);
    if (focused)
        m_selection.set_focused(to);
}

std::optional<size_t> FolderModel::locate(std::string_view raw_name, std::string_view path) const
{
    std::string name = kavo_services::lossy_utf8(raw_name);
    if (!m_show_hidden && is_hidden_name(name))
        return std::nullopt;
    auto is_it = [&](size_t i) { return m_entries[i].path.native() == path; };
    if (m_sort_by == SortBy::Name || m_sort_by == SortBy::Type) {
        // These orders go by the name alone (and whether the item is a folder): an entry of
        // this name can only be among the equals of a folder or a file of this name, found by
        // a binary search instead of a pass over a list that may hold 100,000 entries.
        DirectoryEntry probe;
        probe.name = std::move(name);
        probe.mime_type = mime_type_for_name(raw_name);
        for (bool folder : {false, true}) {
            probe.is_folder = folder;
            for (size_t i = sorted_place(m_entries, probe, m_sort_by, m_sort_order); i > 0; --i) {
                if (sorts_before(m_entries[i - 1], probe, m_sort_by, m_sort_order))
                    break;
                if (is_it(i - 1))
                    return i - 1;
            }
        }
        return std::nullopt;
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (is_it(i))
            return i;
    return std::nullopt;
}

void FolderModel::relocate(const std::filesystem::path& path, bool history_follows)
{
    auto old = m_current_dir;
    auto target = normalized_folder(path);
    if (history_follows)
        m_navigation.relocate(old, target);
    m_presented.reset();
    m_current_dir = std::move(target);
    reload();
}

void FolderModel::resort()
{
    auto saved = remember_selection();
    sort_entries(m_entries, m_sort_by, m_sort_order);
    reselect_by_path(saved);
    ++m_entries_version;
    tell_watch_order();
}

void FolderModel::set_sort(SortBy key)
{
    m_sort_by = key;
    resort();
}

void FolderModel::sort_by_column(SortBy key)
{
    if (key == m_sort_by)
        m_sort_order = m_sort_order == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
    else
        m_sort_by = key;
    resort();
}

void FolderModel::set_sort_order(SortOrder order)
{
    if (order == m_sort_order)
        return;
    m_sort_order = order;
    resort();
}

void FolderModel::set_show_hidden(bool show)
{
    m_show_hidden = show;
    reload();
}

std::optional<size_t> FolderModel::index_of(const std::filesystem::path& path) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path == path)
            return i;
    return std::nullopt;
}

std::vector<std::filesystem::path> FolderModel::paths_of(const std::vector<size_t>& indices) const
{
    std::vector<std::filesystem::path> out;
    for (size_t i : indices)
        if (i < m_entries.size())
            out.push_back(m_entries[i].path);
    return out;
}

void FolderModel::show_load_error(std::string error)
{
    replace_entries({});
    m_load_error = std::move(error);
}

}
