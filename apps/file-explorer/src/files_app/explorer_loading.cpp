#include "files_app/file_explorer_widget.hpp"

#include "i18n/catalog.hpp"
#include "settings/view_file.hpp"

#include <array>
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

namespace {

constexpr std::array<std::pair<model::SortBy, std::string_view>, 4> k_sort_words{
    {{model::SortBy::Name, "name"}, {model::SortBy::Size, "size"}, {model::SortBy::Modified, "modified"}, {model::SortBy::Type, "type"}}};

}

void FileExplorerWidget::remember_view_choice()
{
    auto choice = settings::read_view_choice(m_config_dir);
    m_folder.set_view_mode(choice.view_mode == "grid" ? model::ViewMode::Grid : model::ViewMode::List);
    m_folder.set_show_hidden(choice.show_hidden);
    for (auto [key, word] : k_sort_words)
        if (choice.sort_by == word)
            m_folder.set_sort(key);
    m_folder.set_sort_order(choice.sort_order == "descending" ? model::SortOrder::Descending : model::SortOrder::Ascending);
    m_remember_view = true;
    mark_dirty();
}

void FileExplorerWidget::save_view_choice() const
{
    if (!m_remember_view)
        return;
    settings::ViewChoice choice;
    choice.view_mode = m_folder.view_mode() == model::ViewMode::Grid ? "grid" : "list";
    choice.show_hidden = m_folder.show_hidden();
    for (auto [key, word] : k_sort_words)
        if (m_folder.sort_by() == key)
            choice.sort_by = word;
    choice.sort_order = m_folder.sort_order() == model::SortOrder::Descending ? "descending" : "ascending";
    settings::write_view_choice(m_config_dir, choice);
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
