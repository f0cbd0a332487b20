/*
 * Connects the window to a RecordSearch index and acts on the records it finds. The constructor
 * builds the index over the file system, with a lambda that returns model::workspace_roots() each
 * time the index calls it. step() advances the index and reports a fixed status when asked to.
 * look_up is the gate both actions pass through: it parses the id, finds the published record,
 * then checks that the item on disk still exists and still carries that id. Only then do reveal
 * and open_result hand the path to the host.
 */
#include "controllers/search/search_controller.hpp"

#include "archives/archive_kind.hpp"
#include "command/app_id.hpp"
#include "i18n/catalog.hpp"
#include "model/projection_readers.hpp"
#include "model/workspace_roots.hpp"

#include "kavo_ui/host.hpp"
#include "kavo_ui/wake.hpp"

namespace files::app {

using kavo_actions::Json;

namespace {

// A fixed text, as other parts of the desktop match it.
constexpr const char* k_search_stale = "Collaborative search needs a refresh to continue.";

}

// The roots are passed as a callable that the index can call again, not as a list fixed at
// construction.
SearchController::SearchController(ControllerHost& host)
    : m_host(host)
    , m_records(std::make_unique<record_index::RecordSearch>(
          record_index::file_system_source(), [] { return model::workspace_roots(); }, kavo_ui::search_catalog(), std::string(k_app_id),
          record_index::RecordCatalog::Texts{i18n::t("files-search-collaborative-records"), i18n::t("files-search-record-provenance")}))
{
}

void SearchController::watch_for_roots() { m_records->watch_for_roots(model::workspace_root_candidates(), kavo_ui::wake); }

void SearchController::step(kavo_ui::Clock::time_point now)
{
    // A true from step sets the fixed stale text as status. A false step leaves the status as it
    // was, and nothing here clears it.
    if (m_records->step(now))
        m_host.set_status(k_search_stale);
}

// The record as the index last published it, looked up again: an item that is gone, or that
// now carries another record, is no longer the record that was found.
SearchController::Lookup SearchController::look_up(const Json& payload) const
{
    auto id = payload.is_string() ? kavo_collab::parse_uuid(payload.get<std::string>()) : std::nullopt;
    if (!id)
        return std::unexpected("invalid collaborative record id");
    const auto* record = m_records->catalog().find(*id);
    if (!record)
        return std::unexpected("collaborative record is not indexed yet");
    std::error_code ec;
    // symlink_status makes a dangling link at the path count as present. A read error yields an
    // unknown status, which exists also reports as false, so the record reads as gone.
    bool present = std::filesystem::exists(std::filesystem::symlink_status(record->path, ec));
    auto carried = present ? collab::read_record_id(record->path) : std::nullopt;
    // A file with no readable id still passes; only a different id rejects it. For example, record
    // A indexed at a path that now holds record B fails.
    if (!present || (carried && *carried != *id))
        return std::unexpected("collaborative record is no longer available");
    return record;
}

SearchController::Invoked SearchController::reveal(const Json& payload)
{
    auto record = look_up(payload);
    if (!record)
        return std::unexpected(record.error());
    m_host.reveal((*record)->path);
    return Json(nullptr);
}

SearchController::Invoked SearchController::open_result(std::string_view identity)
{
    // A wrong prefix and a failed lookup give the same message, so the caller sees one failure
    // text for any result that cannot be resolved.
    constexpr std::string_view k_prefix = "files.record:";
    if (!identity.starts_with(k_prefix))
        return std::unexpected("file location is no longer available");
    auto record = look_up(Json(std::string(identity.substr(k_prefix.size()))));
    if (!record)
        return std::unexpected("file location is no longer available");
    const auto& path = (*record)->path;
    // Folders and paths that archive_kind recognises open inside the window. Every other file goes
    // to the desktop opener, whose error text is passed through unchanged.
    if ((*record)->is_dir || fileops::archive_kind(path))
        return m_host.open_location(path);
    if (auto opened = kavo_ui::host::current().open_path(path.native()); !opened)
        return std::unexpected(opened.error());
    return Json(nullptr);
}

}
