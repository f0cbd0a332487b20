#include "model/folder_model.hpp"

#include "fileops/archive_browse.hpp"
#include "fileops/archive_paths.hpp"
#include "fileops/leftovers.hpp"
#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"

#include <algorithm>

namespace files::model {

std::filesystem::path normalized_folder(const std::filesystem::path& p)
{
    auto n = p.lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path())
        n = n.parent_path();
    return n;
}

FolderModel::FolderModel(std::filesystem::path start) : m_current_dir(normalized_folder(start)) {}

void FolderModel::navigate(const std::filesystem::path& path)
{
    auto target = normalized_folder(path);
    m_presented.reset();
    if (target.compare(m_current_dir) != 0) {
        m_back.push_back(m_current_dir);
        m_forward.clear();
    }
    m_current_dir = std::move(target);
    reload();
}

void FolderModel::step_history(std::vector<std::filesystem::path>& from, std::vector<std::filesystem::path>& to)
{
    if (from.empty())
        return;
    // A presented location cannot be listed again from its name; the way forward to it is gone.
    if (m_presented)
        m_forward.clear();
    else
        to.push_back(m_current_dir);
    m_presented.reset();
    m_current_dir = std::move(from.back());
    from.pop_back();
    reload();
}

void FolderModel::go_back() { step_history(m_back, m_forward); }

void FolderModel::go_forward() { step_history(m_forward, m_back); }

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
        auto listing = fileops::list_archive_folder(m_archive->first, m_archive->second);
        if (listing)
            sort_entries(*listing, m_sort_by, m_sort_order, hidden);
        return listing;
    }
    bool collaborative = is_inside_roots(m_current_dir, m_workspace_roots);
    auto listing = list_directory_sorted(m_current_dir, collaborative, m_sort_by, m_sort_order, hidden);
    if (!listing)
        return std::unexpected(std::move(listing.error()));
    for (const auto& entry : listing->entries) {
        if (fileops::may_be_leftover(entry.name))
            leftover_names.push_back(entry.name);
    }
    for (auto& name : listing->dropped_names) {
        if (fileops::may_be_leftover(name))
            leftover_names.push_back(std::move(name));
    }
    // By name, so that a new sort order alone does not make them look changed.
    std::sort(leftover_names.begin(), leftover_names.end());
    return std::move(listing->entries);
}

void FolderModel::replace_entries(EntryList entries)
{
    m_entries = std::move(entries);
    m_selection.reset(m_entries.size());
    ++m_entries_version;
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
    if (!m_presented) {
        m_back.push_back(m_current_dir);
        m_forward.clear();
    }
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
    m_archive = m_presented ? std::nullopt : fileops::split_archive_path(m_current_dir);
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
    auto saved = remember_selection();
    m_entries = std::move(*listing);
    reselect_by_path(saved);
    ++m_entries_version;
    return true;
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

void FolderModel::resort()
{
    auto saved = remember_selection();
    sort_entries(m_entries, m_sort_by, m_sort_order);
    reselect_by_path(saved);
    ++m_entries_version;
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
