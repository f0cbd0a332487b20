#include "window/navigator.hpp"
#include "window/window_parts.hpp"

#include "controllers/remote/remote_controller.hpp"
#include "controllers/search/search_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "window/status_line.hpp"
#include "window/file_operations.hpp"
#include "window/input_router.hpp"
#include "window/menu_controller.hpp"
#include "window/overlays.hpp"
#include "window/view_choices.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "pane/pane.hpp"

#include <algorithm>

namespace files::app {

void Navigator::navigate(const std::filesystem::path& path)
{
    if (m_parts.remote.navigate(path))
        return;
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().navigate(path);
    loaded(before);
}

void Navigator::go_back()
{
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().go_back();
    loaded(before);
}

void Navigator::go_forward()
{
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().go_forward();
    loaded(before);
}

void Navigator::go_up()
{
    if (m_parts.remote.go_up())
        return;
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().go_up();
    loaded(before);
}

void Navigator::reload()
{
    uint64_t before = m_host.shown_folder().listing_generation();
    m_host.shown_folder().reload();
    loaded(before);
}

void Navigator::loaded(uint64_t generation_before)
{
    if (m_host.shown_folder().listing_generation() == generation_before)
        return;
    m_parts.status.loaded();
    m_parts.search.step(kavo_ui::Clock::now());
    m_parts.remote.refresh_accounts();
    m_parts.view.take_folder_choice();
    m_host.mark_dirty();
}

void Navigator::poll_folder()
{
    model::FolderModel& folder = m_host.shown_folder();
    auto leftovers_before = folder.leftover_names();
    m_parts.share.reload_identities();
    if (!folder.refresh_silently())
        return;
    if (folder.leftover_names() != leftovers_before)
        m_parts.status.find_leftovers();
    m_host.mark_dirty();
}

void Navigator::take_folder_changes()
{
    Pane& pane = m_host.active_pane();
    uint64_t before = pane.folder().listing_generation();
    auto followed = pane.follow_changes();
    if (followed.relocated)
        loaded(before);
    if (followed.deleted) {
        auto name_of = [](const std::filesystem::path& p) {
            return kavo_services::lossy_utf8(p.has_filename() ? p.filename() : p);
        };
        m_host.set_status(i18n::t_args("files-folder-deleted-outside",
                                       {i18n::arg("name", name_of(*followed.deleted)), i18n::arg("shown", name_of(pane.folder().current_dir()))}));
    }
    if (followed.relocated)
        return;
    if (followed.leftovers_changed)
        m_parts.status.find_leftovers();
    if (followed.changed || followed.leftovers_changed)
        m_host.mark_dirty();
}

void Navigator::reveal(const std::filesystem::path& path)
{
    navigate(path.parent_path());
    m_host.input().set_focus_area(FocusArea::View);
    if (auto index = m_host.active_pane().folder().index_of(path)) {
        m_host.active_pane().folder().selection().move_to(*index, false);
        // Where its row lies is known once the new listing is laid out.
        m_host.active_pane().reveal_pending() = path;
    }
    m_host.mark_dirty();
}

// A typed location that names a file opens its folder with the file selected, as the command
// line does; anything else is navigated to and reports its own error.
void Navigator::open_typed_path(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!m_host.shown_folder().presenting() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
        reveal(path);
        return;
    }
    m_host.execute(cmd::OpenPath{path});
}

void Navigator::scroll_to_revealed(float bubble_cover)
{
    auto path = std::exchange(m_host.active_pane().reveal_pending(), std::nullopt);
    auto index = path ? m_host.active_pane().folder().index_of(*path) : std::nullopt;
    if (!index)
        return;
    const auto& g = m_host.active_pane().file_view().geometry();
    kavo_ui::Rect item = g.item_rect(*index);
    float top = item.top - g.bounds().top, bottom = item.bottom - g.bounds().top;
    if (m_host.active_pane().folder().view_mode() == model::ViewMode::List)
        top -= g.header_height();
    m_host.active_pane().scroll().scroll_into_view(std::max(0.0f, top), bottom + bubble_cover);
}

std::expected<void, std::string> Navigator::show_paths(const std::vector<std::filesystem::path>& paths, kavo_ui::ShowKind kind)
{
    // A question the user has not answered yet is not swept away by another program's request;
    // a sheet that only shows something is, Properties among them although it offers a way on
    // to the permission choices.
    if (const auto& sheet = m_host.menus().overlays().sheet(); sheet && sheet->confirm && sheet->confirm->kind != ConfirmKind::ChangePermissions)
        return std::unexpected("the window is waiting for an answer in a dialog");
    // With no paths the request only brings the window forward.
    if (paths.empty())
        return {};
    // An open menu and the name field are about the items shown before: they go as Escape would
    // take them (a menu one level at a time), so that nothing of them lands on the new items.
    kavo_ui::KeyEvent escape;
    escape.key = kavo_ui::Key::Escape;
    for (int level = 0; level < 16 && m_host.menus().overlays().menu().is_open(); ++level)
        m_host.menus().overlays().handle_event(escape);
    if (m_host.files().rename_open())
        m_host.files().close_rename();
    if (kind == kavo_ui::ShowKind::Folders) {
        m_host.close_sheet();
        navigate(paths.front());
        m_host.input().set_focus_area(FocusArea::View);
        m_host.mark_dirty();
        return {};
    }
    // One window shows one folder: the first item's. The root has no folder above it.
    const auto& first = paths.front();
    std::filesystem::path folder = first.has_filename() ? first.parent_path() : first;
    m_host.close_sheet();
    // A hidden item the desktop asks to show is shown, with the other hidden ones.
    bool hidden = std::any_of(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
        return path.parent_path() == folder && path.filename().native().starts_with('.');
    });
    if (hidden && !m_host.shown_folder().show_hidden())
        m_parts.view.set_show_hidden(true);
    navigate(folder);
    m_host.input().set_focus_area(FocusArea::View);
    std::vector<size_t> indices;
    for (const auto& path : paths)
        if (path.parent_path() == folder)
            if (auto index = m_host.active_pane().folder().index_of(path))
                indices.push_back(*index);
    m_host.mark_dirty();
    if (indices.empty())
        return first.has_filename() ? std::unexpected("not listed in its folder: " + first.string())
                                    : std::expected<void, std::string>();
    m_host.active_pane().folder().selection().set_selected(indices);
    m_host.active_pane().folder().selection().set_focused(indices.front());
    // Where its row lies is known once the new listing is laid out.
    m_host.active_pane().reveal_pending() = m_host.active_pane().folder().entries()[indices.front()].path;
    if (kind == kavo_ui::ShowKind::ItemProperties)
        if (auto shown = m_host.files().properties().show({indices.front()}); !shown)
            return std::unexpected(shown.error());
    return {};
}


}
