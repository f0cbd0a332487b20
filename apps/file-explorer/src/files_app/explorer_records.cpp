#include "files_app/file_explorer_widget.hpp"

#include "model/projection_readers.hpp"
#include "archives/archive_kind.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/host.hpp"
#include "model/workspace_roots.hpp"

namespace files::app {

using kavo_actions::Json;

namespace {

// A fixed text, as other parts of the desktop match it.
constexpr const char* k_search_stale = "Collaborative search needs a refresh to continue.";

}

std::unique_ptr<record_index::RecordSearch> FileExplorerWidget::make_record_search()
{
    return std::make_unique<record_index::RecordSearch>(
        record_index::file_system_source(), [] { return model::workspace_roots(); }, kavo_ui::search_catalog(), std::string(k_app_id),
        record_index::RecordCatalog::Texts{i18n::t("files-search-collaborative-records"), i18n::t("files-search-record-provenance")});
}

void FileExplorerWidget::drive_record_search(kavo_ui::Clock::time_point now)
{
    if (m_records->step(now))
        set_status(k_search_stale);
}

// The record as the index last published it, looked up again: an item that is gone, or that
// now carries another record, is no longer the record that was found.
FileExplorerWidget::RecordLookup FileExplorerWidget::look_up_record(const Json& payload) const
{
    auto id = payload.is_string() ? kavo_collab::parse_uuid(payload.get<std::string>()) : std::nullopt;
    if (!id)
        return std::unexpected("invalid collaborative record id");
    const auto* record = m_records->catalog().find(*id);
    if (!record)
        return std::unexpected("collaborative record is not indexed yet");
    std::error_code ec;
    bool present = std::filesystem::exists(std::filesystem::symlink_status(record->path, ec));
    auto carried = present ? collab::read_record_id(record->path) : std::nullopt;
    if (!present || (carried && *carried != *id))
        return std::unexpected("collaborative record is no longer available");
    return record;
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_reveal_record(const Json& payload)
{
    auto record = look_up_record(payload);
    if (!record)
        return std::unexpected(record.error());
    reveal((*record)->path);
    return Json(nullptr);
}

void FileExplorerWidget::reveal(const std::filesystem::path& path)
{
    navigate(path.parent_path());
    set_focus_area(FocusArea::View);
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
    pane().scroll().scroll_into_view(std::max(0.0f, top), bottom + bubble_cover());
}

// A search result opens what it found: a folder or a browsable archive in this window, any
// other file with the desktop's opener.
FileExplorerWidget::Invoked FileExplorerWidget::open_search_result(std::string_view identity)
{
    constexpr std::string_view k_prefix = "files.record:";
    if (!identity.starts_with(k_prefix))
        return std::unexpected("file location is no longer available");
    auto record = look_up_record(Json(std::string(identity.substr(k_prefix.size()))));
    if (!record)
        return std::unexpected("file location is no longer available");
    const auto& path = (*record)->path;
    if ((*record)->is_dir || fileops::archive_kind(path))
        return execute(cmd::OpenPath{path});
    if (auto opened = kavo_ui::host::current().open_path(path.native()); !opened)
        return std::unexpected(opened.error());
    return Json(nullptr);
}

}
