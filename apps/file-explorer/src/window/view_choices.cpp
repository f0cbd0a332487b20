/*
 * Keeps the shown folder's view in step with a choice file in the configuration folder. remember()
 * reads that file, applies hidden files, the number order, the sidebar width and the shown
 * folder's own view, and turns saving on; before it, only the zoom is written. Each setter changes
 * the shown folder first, and save() then writes the whole choice back, with view mode and order
 * kept for each folder. take_folder_choice() applies a folder's stored view, and
 * remember_window_size() writes the window's size and sidebar width only when they differ from
 * what is stored.
 */
#include "window/view_choices.hpp"
#include "window/window_parts.hpp"

#include "window/window_host.hpp"
#include "settings/zoom_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace files::app {

namespace {

// One table for reading and writing, so the word saved for each key is the word read back.
constexpr std::array<std::pair<model::SortBy, std::string_view>, 4> k_sort_words{
    {{model::SortBy::Name, "name"}, {model::SortBy::Size, "size"}, {model::SortBy::Modified, "modified"}, {model::SortBy::Type, "type"}}};

}

ViewChoices::ViewChoices(WindowHost& host, std::optional<std::filesystem::path> config_dir, kavo_ui::NavShell& shell)
    : m_host(host)
    , m_config_dir(std::move(config_dir))
    , m_shell(shell)
    , m_zoom(settings::read_zoom(m_config_dir))
{
}

void ViewChoices::set_zoom(int step)
{
    int clamped = settings::clamp_zoom(step);
    // A step already at the clamped value writes nothing and asks for no redraw.
    if (clamped == m_zoom)
        return;
    m_zoom = clamped;
    // Written whether or not the view choice is remembered.
    settings::write_zoom(m_config_dir, m_zoom);
    m_host.mark_dirty();
}

void ViewChoices::remember()
{
    model::FolderModel& folder = m_host.shown_folder();
    m_choice = settings::read_view_choice(m_config_dir);
    folder.set_show_hidden(m_choice.show_hidden);
    // Any word but "value", an empty one included, gives the order as text.
    model::set_number_order(m_choice.numbers == "value" ? model::NumberOrder::ByValue : model::NumberOrder::AsText);
    m_remember = true;
    if (m_choice.sidebar_width)
        m_shell.set_sidebar_width(float(*m_choice.sidebar_width));
    auto listed_by = folder.sort_by();
    take_folder_choice();
    // The folder was listed before the number order was known.
    if (folder.sort_by() == listed_by && model::number_order() == model::NumberOrder::ByValue)
        folder.set_sort(listed_by);
    m_host.mark_dirty();
}

void ViewChoices::take_folder_choice()
{
    // Before remember(), m_choice holds no stored view, so the folder keeps the view it has.
    if (!m_remember)
        return;
    model::FolderModel& folder = m_host.shown_folder();
    auto choice = m_choice.for_folder(folder.current_dir().native());
    // Any word but "grid" shows a list.
    folder.set_view_mode(choice.view_mode == "grid" ? model::ViewMode::Grid : model::ViewMode::List);
    auto order = choice.sort_order == "descending" ? model::SortOrder::Descending : model::SortOrder::Ascending;
    // Each change sorts the folder again: only what differs is changed.
    for (auto [key, word] : k_sort_words)
        if (choice.sort_by == word && key != folder.sort_by())
            folder.set_sort(key);
    folder.set_sort_order(order);
}

void ViewChoices::save()
{
    // The redraw is asked for even when nothing is saved.
    m_host.mark_dirty();
    if (!m_remember)
        return;
    const model::FolderModel& folder = m_host.shown_folder();
    settings::FolderChoice shown;
    shown.view_mode = folder.view_mode() == model::ViewMode::Grid ? "grid" : "list";
    for (auto [key, word] : k_sort_words)
        if (folder.sort_by() == key)
            shown.sort_by = word;
    shown.sort_order = folder.sort_order() == model::SortOrder::Descending ? "descending" : "ascending";
    // A change of the view or order is this folder's own from now on, and the one for every folder
    // without its own; hidden files and the number order are one choice for all.
    const std::string& path = folder.current_dir().native();
    // A view equal to what the folder already gets writes no entry of its own for it.
    if (shown != m_choice.for_folder(path))
        m_choice.choose_in(path, shown);
    m_choice.show_hidden = folder.show_hidden();
    m_choice.numbers = model::number_order() == model::NumberOrder::ByValue ? "value" : "text";
    settings::write_view_choice(m_config_dir, m_choice);
}

void ViewChoices::set_view_mode(model::ViewMode mode)
{
    m_host.shown_folder().set_view_mode(mode);
    save();
}

void ViewChoices::set_sort(model::SortBy key)
{
    m_host.shown_folder().set_sort(key);
    save();
}

void ViewChoices::sort_by_column(model::SortBy key)
{
    m_host.shown_folder().sort_by_column(key);
    save();
}

void ViewChoices::set_sort_order(model::SortOrder order)
{
    m_host.shown_folder().set_sort_order(order);
    save();
}

void ViewChoices::set_show_hidden(bool show)
{
    m_host.shown_folder().set_show_hidden(show);
    save();
}

void ViewChoices::set_number_order(model::NumberOrder order)
{
    // The same order again neither sorts nor saves.
    if (order == model::number_order())
        return;
    model::set_number_order(order);
    // The same key again sorts anew, now by the other order.
    model::FolderModel& folder = m_host.shown_folder();
    folder.set_sort(folder.sort_by());
    save();
}

void ViewChoices::remember_window_size(const kavo_ui::Rect& bounds, float ui_scale)
{
    if (!m_remember || bounds.is_empty())
        return;
    // A scale of zero or less counts as 1. Example: a width of 2400 at scale 2 is stored as 1200,
    // then clamped to k_window_sides.
    float scale = ui_scale > 0 ? ui_scale : 1.0f;
    auto [min_side, max_side] = settings::k_window_sides;
    std::pair size{std::clamp(int(std::lround(bounds.width() / scale)), min_side, max_side),
                   std::clamp(int(std::lround(bounds.height() / scale)), min_side, max_side)};
    // The sidebar's width counts once the user changed it from its own.
    std::optional<int> sidebar = m_choice.sidebar_width;
    if (int width = int(std::lround(m_shell.sidebar_width())); width != int(kavo_ui::NavShell::k_default_sidebar_width) || sidebar)
        sidebar = std::clamp(width, settings::k_sidebar_widths.first, settings::k_sidebar_widths.second);
    // Nothing changed: the file is not written again.
    if (m_choice.window == size && m_choice.sidebar_width == sidebar)
        return;
    m_choice.window = size;
    m_choice.sidebar_width = sidebar;
    settings::write_view_choice(m_config_dir, m_choice);
}

}
