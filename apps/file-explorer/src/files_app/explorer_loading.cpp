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

std::optional<std::string> FileExplorerWidget::load_error() const { return pane().load_error(); }

void FileExplorerWidget::reload()
{
    uint64_t before = pane().folder().listing_generation();
    pane().folder().reload();
    loaded(before);
}

void FileExplorerWidget::loaded(uint64_t generation_before)
{
    if (pane().folder().listing_generation() == generation_before)
        return;
    m_status.loaded();
    m_search.step(kavo_ui::Clock::now());
    m_remote.refresh_accounts();
    take_folder_choice();
    mark_dirty();
}

void FileExplorerWidget::poll_folder()
{
    auto leftovers_before = pane().folder().leftover_names();
    m_share.reload_identities();
    if (!pane().folder().refresh_silently())
        return;
    if (pane().folder().leftover_names() != leftovers_before)
        m_status.find_leftovers();
    mark_dirty();
}

void FileExplorerWidget::take_folder_changes()
{
    uint64_t before = pane().folder().listing_generation();
    auto followed = pane().follow_changes();
    if (followed.relocated)
        loaded(before);
    if (followed.deleted) {
        auto name_of = [](const std::filesystem::path& p) {
            return kavo_services::lossy_utf8(p.has_filename() ? p.filename() : p);
        };
        set_status(i18n::t_args("files-folder-deleted-outside",
                                {i18n::arg("name", name_of(*followed.deleted)), i18n::arg("shown", name_of(pane().folder().current_dir()))}));
    }
    if (followed.relocated)
        return;
    if (followed.leftovers_changed)
        m_status.find_leftovers();
    if (followed.changed || followed.leftovers_changed)
        mark_dirty();
}

namespace {

constexpr std::array<std::pair<model::SortBy, std::string_view>, 4> k_sort_words{
    {{model::SortBy::Name, "name"}, {model::SortBy::Size, "size"}, {model::SortBy::Modified, "modified"}, {model::SortBy::Type, "type"}}};

}

void FileExplorerWidget::remember_view_choice()
{
    m_view_choice = settings::read_view_choice(m_config_dir);
    pane().folder().set_show_hidden(m_view_choice.show_hidden);
    model::set_number_order(m_view_choice.numbers == "value" ? model::NumberOrder::ByValue : model::NumberOrder::AsText);
    m_remember_view = true;
    if (m_view_choice.sidebar_width)
        m_views.shell.set_sidebar_width(float(*m_view_choice.sidebar_width));
    auto listed_by = pane().folder().sort_by();
    take_folder_choice();
    // The folder was listed before the number order was known.
    if (pane().folder().sort_by() == listed_by && model::number_order() == model::NumberOrder::ByValue)
        pane().folder().set_sort(listed_by);
    mark_dirty();
}

void FileExplorerWidget::take_folder_choice()
{
    if (!m_remember_view)
        return;
    auto choice = m_view_choice.for_folder(pane().folder().current_dir().native());
    pane().folder().set_view_mode(choice.view_mode == "grid" ? model::ViewMode::Grid : model::ViewMode::List);
    auto order = choice.sort_order == "descending" ? model::SortOrder::Descending : model::SortOrder::Ascending;
    // Each change sorts the folder again: only what differs is changed.
    for (auto [key, word] : k_sort_words)
        if (choice.sort_by == word && key != pane().folder().sort_by())
            pane().folder().set_sort(key);
    pane().folder().set_sort_order(order);
}

void FileExplorerWidget::save_view_choice()
{
    if (!m_remember_view)
        return;
    settings::FolderChoice shown;
    shown.view_mode = pane().folder().view_mode() == model::ViewMode::Grid ? "grid" : "list";
    for (auto [key, word] : k_sort_words)
        if (pane().folder().sort_by() == key)
            shown.sort_by = word;
    shown.sort_order = pane().folder().sort_order() == model::SortOrder::Descending ? "descending" : "ascending";
    // A change of the view or order is this folder's own from now on, and the one for every folder
    // without its own; hidden files and the number order are one choice for all.
    const std::string& folder = pane().folder().current_dir().native();
    if (shown != m_view_choice.for_folder(folder))
        m_view_choice.choose_in(folder, shown);
    m_view_choice.show_hidden = pane().folder().show_hidden();
    m_view_choice.numbers = model::number_order() == model::NumberOrder::ByValue ? "value" : "text";
    settings::write_view_choice(m_config_dir, m_view_choice);
}

void FileExplorerWidget::set_number_order(model::NumberOrder order)
{
    if (order == model::number_order())
        return;
    model::set_number_order(order);
    // The same key again sorts anew, now by the other order.
    pane().folder().set_sort(pane().folder().sort_by());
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
    pane().folder().set_sort(key);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::sort_by_column(model::SortBy key)
{
    pane().folder().sort_by_column(key);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::set_sort_order(model::SortOrder order)
{
    pane().folder().set_sort_order(order);
    save_view_choice();
    mark_dirty();
}

void FileExplorerWidget::set_show_hidden(bool show)
{
    pane().folder().set_show_hidden(show);
    save_view_choice();
    mark_dirty();
}

}
