#include "files_app/file_explorer_widget.hpp"

#include <algorithm>

namespace files::app {

std::expected<void, std::string> FileExplorerWidget::show_paths(const std::vector<std::filesystem::path>& paths,
                                                                kavo_ui::ShowKind kind)
{
    // A question the user has not answered yet is not swept away by another program's request;
    // a sheet that only shows something is, Properties among them although it offers a way on
    // to the permission choices.
    if (const auto& sheet = m_overlays.sheet(); sheet && sheet->confirm && sheet->confirm->kind != ConfirmKind::ChangePermissions)
        return std::unexpected("the window is waiting for an answer in a dialog");
    // With no paths the request only brings the window forward.
    if (paths.empty())
        return {};
    // An open menu and the name field are about the items shown before: they go as Escape would
    // take them (a menu one level at a time), so that nothing of them lands on the new items.
    kavo_ui::KeyEvent escape;
    escape.key = kavo_ui::Key::Escape;
    for (int level = 0; level < 16 && m_overlays.menu().is_open(); ++level)
        m_overlays.handle_event(escape);
    if (m_files.rename_open())
        m_files.close_rename();
    if (kind == kavo_ui::ShowKind::Folders) {
        close_sheet();
        navigate(paths.front());
        m_input.set_focus_area(FocusArea::View);
        mark_dirty();
        return {};
    }
    // One window shows one folder: the first item's. The root has no folder above it.
    const auto& first = paths.front();
    std::filesystem::path folder = first.has_filename() ? first.parent_path() : first;
    close_sheet();
    // A hidden item the desktop asks to show is shown, with the other hidden ones.
    bool hidden = std::any_of(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
        return path.parent_path() == folder && path.filename().native().starts_with('.');
    });
    if (hidden && !show_hidden())
        set_show_hidden(true);
    navigate(folder);
    m_input.set_focus_area(FocusArea::View);
    std::vector<size_t> indices;
    for (const auto& path : paths)
        if (path.parent_path() == folder)
            if (auto index = pane().folder().index_of(path))
                indices.push_back(*index);
    mark_dirty();
    if (indices.empty())
        return first.has_filename() ? std::unexpected("not listed in its folder: " + first.string())
                                    : std::expected<void, std::string>();
    pane().folder().selection().set_selected(indices);
    pane().folder().selection().set_focused(indices.front());
    // Where its row lies is known once the new listing is laid out.
    pane().reveal_pending() = pane().folder().entries()[indices.front()].path;
    if (kind == kavo_ui::ShowKind::ItemProperties)
        if (auto shown = m_files.properties().show({indices.front()}); !shown)
            return std::unexpected(shown.error());
    return {};
}

}
