#include "files_app/file_explorer_widget.hpp"

namespace files::app {

void FileExplorerWidget::reveal(const std::filesystem::path& path)
{
    navigate(path.parent_path());
    m_input.set_focus_area(FocusArea::View);
    if (auto index = pane().folder().index_of(path)) {
        pane().folder().selection().move_to(*index, false);
        // Where its row lies is known once the new listing is laid out.
        pane().reveal_pending() = path;
    }
    mark_dirty();
}

// A typed location that names a file opens its folder with the file selected, as the command
// line does; anything else is navigated to and reports its own error.
void FileExplorerWidget::open_typed_path(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!browsing_remote() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
        reveal(path);
        return;
    }
    execute(cmd::OpenPath{path});
}

void FileExplorerWidget::scroll_to_revealed()
{
    auto path = std::exchange(pane().reveal_pending(), std::nullopt);
    auto index = path ? pane().folder().index_of(*path) : std::nullopt;
    if (!index)
        return;
    const auto& g = pane().file_view().geometry();
    kavo_ui::Rect item = g.item_rect(*index);
    float top = item.top - g.bounds().top, bottom = item.bottom - g.bounds().top;
    if (pane().folder().view_mode() == model::ViewMode::List)
        top -= g.header_height();
    pane().scroll().scroll_into_view(std::max(0.0f, top), bottom + m_input.bubble_cover());
}

std::expected<kavo_actions::Json, std::string> FileExplorerWidget::open_location(const std::filesystem::path& location)
{
    return execute(cmd::OpenPath{location});
}

}
