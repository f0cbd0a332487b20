#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "model/natural_order.hpp"
#include "settings/view_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace files::app {

using namespace std::chrono_literals;

kavo_ui::Clock::duration poll_interval(size_t n)
{
    if (n < 512)
        return 750ms;
    if (n < 4096)
        return 3s;
    if (n < 20000)
        return 12s;
    return 30s;
}

std::optional<std::string> FileExplorerWidget::load_error() const
{
    if (!m_folder.load_error())
        return std::nullopt;
    return i18n::t_args("files-directory-read-failed", {i18n::arg("error", *m_folder.load_error())});
}

void FileExplorerWidget::reload()
{
    uint64_t before = m_folder.listing_generation();
    m_folder.reload();
    loaded(before);
}

void FileExplorerWidget::loaded(uint64_t generation_before)
{
    if (m_folder.listing_generation() == generation_before)
        return;
    // Every load clears the status; a folder inside an archive says that it is read-only, one
    // that holds leftovers of interrupted operations says so.
    m_status_message.reset();
    m_offers.failures.clear();
    m_offers.leftovers_announced = false;
    find_leftovers();
    if (!m_folder.load_error() && m_folder.archive()) {
        m_status_message = i18n::t("files-archive-read-only");
    } else if (!m_offers.leftovers.empty()) {
        m_status_message = i18n::t_args("files-leftovers-found", {i18n::count_arg("count", m_offers.leftovers.size())});
        m_offers.leftovers_announced = true;
    }
    drive_record_search(kavo_ui::Clock::now());
    m_remote.refresh_accounts();
    take_folder_choice();
    mark_dirty();
}

void FileExplorerWidget::poll_folder()
{
    auto leftovers_before = m_folder.leftover_names();
    reload_identities();
    if (!m_folder.refresh_silently())
        return;
    if (m_folder.leftover_names() != leftovers_before)
        find_leftovers();
    mark_dirty();
}

void FileExplorerWidget::take_folder_changes()
{
    auto applied = m_folder.apply_watched();
    using Folder = model::FolderChanges::Folder;
    if (applied.folder == Folder::Moved) {
        uint64_t before = m_folder.listing_generation();
        m_folder.relocate(applied.moved_to, true);
        loaded(before);
        return;
    }
    if (applied.folder == Folder::Deleted) {
        // The nearest folder above it that still exists; the root always does.
        auto gone = m_folder.current_dir();
        auto shown = gone.parent_path();
        std::error_code error;
        while (shown.has_relative_path() && !std::filesystem::is_directory(shown, error))
            shown = shown.parent_path();
        uint64_t before = m_folder.listing_generation();
        m_folder.relocate(shown, false);
        loaded(before);
        auto name_of = [](const std::filesystem::path& p) {
            return kavo_services::lossy_utf8(p.has_filename() ? p.filename() : p);
        };
        set_status(i18n::t_args("files-folder-deleted-outside", {i18n::arg("name", name_of(gone)), i18n::arg("shown", name_of(shown))}));
        return;
    }
    if (applied.leftovers_changed)
        find_leftovers();
    if (applied.changed || applied.leftovers_changed)
        mark_dirty();
}

namespace {

constexpr std::array<std::pair<model::SortBy, std::string_view>, 4> k_sort_words{
    {{model::SortBy::Name, "name"}, {model::SortBy::Size, "size"}, {model::SortBy::Modified, "modified"}, {model::SortBy::Type, "type"}}};

}

void FileExplorerWidget::remember_view_choice()
{
    m_view_choice = settings::read_view_choice(m_config_dir);
    m_folder.set_show_hidden(m_view_choice.show_hidden);
    model::set_number_order(m_view_choice.numbers == "value" ? model::NumberOrder::ByValue : model::NumberOrder::AsText);
    m_remember_view = true;
    if (m_view_choice.sidebar_width)
        m_views.shell.set_sidebar_width(float(*m_view_choice.sidebar_width));
    auto listed_by = m_folder.sort_by();
    take_folder_choice();
    // The folder was listed before the number order was known.
    if (m_folder.sort_by() == listed_by && model::number_order() == model::NumberOrder::ByValue)
        m_folder.set_sort(listed_by);
    mark_dirty();
}

void FileExplorerWidget::take_folder_choice()
{
    if (!m_remember_view)
        return;
    auto choice = m_view_choice.for_folder(m_folder.current_dir().native());
    m_folder.set_view_mode(choice.view_mode == "grid" ? model::ViewMode::Grid : model::ViewMode::List);
    auto order = choice.sort_order == "descending" ? model::SortOrder::Descending : model::SortOrder::Ascending;
    // Each change sorts the folder again: only what differs is changed.
    for (auto [key, word] : k_sort_words)
        if (choice.sort_by == word && key != m_folder.sort_by())
            m_folder.set_sort(key);
    m_folder.set_sort_order(order);
}

void FileExplorerWidget::save_view_choice()
{
    if (!m_remember_view)
        return;
    settings::FolderChoice shown;
    shown.view_mode = m_folder.view_mode() == model::ViewMode::Grid ? "grid" : "list";
    for (auto [key, word] : k_sort_words)
        if (m_folder.sort_by() == key)
            shown.sort_by = word;
    shown.sort_order = m_folder.sort_order() == model::SortOrder::Descending ? "descending" : "ascending";
    // A change of the view or order is this folder's own from now on, and the one for every folder
    // without its own; hidden files and the number order are one choice for all.
    const std::string& folder = m_folder.current_dir().native();
    if (shown != m_view_choice.for_folder(folder))
        m_view_choice.choose_in(folder, shown);
    m_view_choice.show_hidden = m_folder.show_hidden();
    m_view_choice.numbers = model::number_order() == model::NumberOrder::ByValue ? "value" : "text";
    settings::write_view_choice(m_config_dir, m_view_choice);
}

void FileExplorerWidget::set_number_order(model::NumberOrder order)
{
    if (order == model::number_order())
        return;
    model::set_number_order(order);
    // The same key again sorts anew, now by the other order.
    m_folder.set_sort(m_folder.sort_by());
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::remember_window_size()
{
    if (!m_remember_view || m_bounds.is_empty())
        return;
    float scale = m_theme.ui_scale > 0 ? m_theme.ui_scale : 1.0f;
    auto [min_side, max_side] = settings::k_window_sides;
    std::pair size{std::clamp(int(std::lround(m_bounds.width() / scale)), min_side, max_side),
                   std::clamp(int(std::lround(m_bounds.height() / scale)), min_side, max_side)};
    // The sidebar's width counts once the user changed it from its own.
    std::optional<int> sidebar = m_view_choice.sidebar_width;
    if (int width = int(std::lround(m_views.shell.sidebar_width())); width != int(kavo_ui::NavShell::k_default_sidebar_width) || sidebar)
        sidebar = std::clamp(width, settings::k_sidebar_widths.first, settings::k_sidebar_widths.second);
    if (m_view_choice.window == size && m_view_choice.sidebar_width == sidebar)
        return;
    m_view_choice.window = size;
    m_view_choice.sidebar_width = sidebar;
    settings::write_view_choice(m_config_dir, m_view_choice);
}

void FileExplorerWidget::set_sort(model::SortBy key)
{
    m_folder.set_sort(key);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::sort_by_column(model::SortBy key)
{
    m_folder.sort_by_column(key);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::set_sort_order(model::SortOrder order)
{
    m_folder.set_sort_order(order);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::set_show_hidden(bool show)
{
    m_folder.set_show_hidden(show);
    save_view_choice();
    mark_dirty();
}

}
