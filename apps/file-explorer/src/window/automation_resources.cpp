/*
 * Builds the resources the window publishes to scripts and the platform, each carrying the actions
 * that can be invoked on it. resource_list assembles them in a fixed order: the current folder,
 * the templates and sidebar places, the remote accounts, the collaborative records, the nearby
 * resources, one resource per listed entry, and last the window's controls. A ResourceWalk made
 * from the requested resources decides what is built. The short runs are built first and then
 * reported to it; records and entries are built only when the walk wants them, and building stops
 * once it is full. Folder and entry actions come from the command table, so their operation,
 * action name, effect class and destructiveness follow its rows.
 */
#include "window/automation.hpp"
#include "window/window_parts.hpp"

#include "window/file_operations.hpp"
#include "command/resource_identity.hpp"
#include "controllers/nearby/nearby_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "controllers/search/search_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "window/explorer_views.hpp"
#include "window/menus.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_collab/uuid.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/resource_window.hpp"
#include "pane/pane.hpp"

namespace files::app {

using kavo_actions::ActionSpec;
using kavo_actions::Contract;
using kavo_actions::Json;
using kavo_actions::Resource;

namespace {

// A collaborative record, `text` its id, to reveal in its folder.
Resource record_resource(const std::string& text, const std::filesystem::path& path)
{
    // The identity is the type name, a colon and the record id, the same string resource_list asks
    // the walk about, so the two must stay in step.
    return Resource("files.record", "files.record:" + text, kavo_services::lossy_utf8(path.filename()))
        .with_action(ActionSpec("reveal", i18n::t("files-action-reveal"), "files.reveal-record", Json(text), k_folder_class));
}

// The published action of an entry command; its payload names the entry by its identity.
ActionSpec entry_spec(const CommandRow& row, const std::string& identity, const model::DirectoryEntry& entry)
{
    // The payload's shape depends on the kind: Open and ShareLink carry only the identity, and
    // Rename carries the identity and the current name. Every other kind carries the row's word
    // and then the identity, so a row whose word is w gives [w, identity].
    std::string label = action_label(row.kind);
    std::string operation(row.operation), action(row.action);
    ActionSpec spec = row.kind == CommandKind::Open || row.kind == CommandKind::ShareLink
        ? ActionSpec(operation, label, action, Json(identity), row.effect_class)
        : row.kind == CommandKind::Rename
        ? ActionSpec(operation, label, action, Json::array({identity, entry.name}), row.effect_class)
              .with_param({"value", i18n::t("files-action-rename-prompt"), Json(entry.name)})
        : ActionSpec(operation, label, action, Json::array({std::string(row.word), identity}), row.effect_class);
    if (row.destructive)
        spec.destructive();
    // Only the share-link action is marked tracked and as returning a value.
    if (row.kind == CommandKind::ShareLink)
        spec.execution(kavo_actions::Execution::Tracked).returns();
    return spec;
}

}

nlohmann::ordered_json Automation::resources()
{
    // Pending input requests run first, so the list reflects what the views asked for before it is
    // built.
    m_host.input().run_pending_requests();
    return kavo_actions::to_json(resource_list());
}

// The current folder with its own commands, each listed with why it cannot run where that
// is worth saying.
Resource Automation::folder_resource(bool is_dir) const
{
    // A root folder has an empty filename, so its label falls back to the whole path, as for "/".
    const std::filesystem::path& current = m_host.shown_folder().current_dir();
    std::string folder_label = kavo_services::lossy_utf8(current.filename());
    if (folder_label.empty())
        folder_label = kavo_services::lossy_utf8(current);
    // The error_code overload keeps a failed check from throwing; an error counts as missing and
    // publishes refresh as unavailable.
    std::error_code ec;
    bool folder_exists = std::filesystem::exists(current, ec);

    Resource folder("files.folder", folder_identity(current), folder_label);
    folder.with_action(ActionSpec("refresh", i18n::t("files-action-refresh"), "files.refresh", Json(nullptr), k_refresh_class)
                           .with_contract(folder_exists ? Contract::ok()
                                                        : Contract::unavailable("location_missing", i18n::t("files-reason-folder-missing"))));
    // An empty selection, since only folder-scoped rows are published here.
    CommandContext context = m_commands.command_context({}, is_dir);
    std::string default_name = i18n::t("files-new-folder-default-name");
    for (const auto& row : command_table()) {
        if (row.scope != CommandScope::Folder || row.action.empty())
            continue;
        // An unavailable row is published only when it has a code to explain why; without one it
        // is left out.
        bool available = row.available(context);
        if (!available && !row.unavailable_code)
            continue;
        // New Folder takes the localized default name as its payload and as its prefilled value;
        // other rows take their word.
        Json payload = row.kind == CommandKind::NewFolder ? Json(default_name) : Json(std::string(row.word));
        ActionSpec spec(std::string(row.operation), action_label(row.kind), std::string(row.action), payload, row.effect_class);
        if (row.kind == CommandKind::NewFolder)
            spec.with_param({"value", i18n::t("files-remote-action-folder-name"), Json(default_name)});
        if (row.destructive)
            spec.destructive();
        if (!available)
            spec.with_contract(Contract::unavailable(row.unavailable_code, unavailable_text(row.kind)));
        folder.with_action(std::move(spec));
    }
    return folder;
}

// Resources are built in their published order. The records and the listed entries can run to
// 100,000 each: of those only what the requested page needs is built, so that the first page
// costs the same however many there are. The other runs are short and always built whole.
std::vector<Resource> Automation::resource_list() const
{
    std::vector<Resource> out;
    kavo_ui::automation::ResourceWalk walk(kavo_ui::automation::requested_resources());
    // noted marks how far the resources in out have been reported to the walk; note_short_runs
    // passes each newer one to walk.wants, so the walk counts it toward the requested page.
    size_t noted = 0;
    auto note_short_runs = [&] {
        for (; noted < out.size(); ++noted)
            walk.wants(out[noted].type(), out[noted].identity());
    };
    const model::FolderModel& shown = m_host.shown_folder();
    std::error_code ec;
    // False on any error, which makes the templates unavailable and is passed on to the folder's
    // command context.
    bool is_dir = std::filesystem::is_directory(shown.current_dir(), ec);
    out.push_back(folder_resource(is_dir));
    add_templates_and_places(out, is_dir);
    m_controllers.remote.accounts().add_resources(out);
    note_short_runs();
    if (!walk.skips_run("files.record")) {
        for (const auto& [id, record] : m_controllers.search.search().catalog().records()) {
            if (walk.full())
                break;
            std::string text = kavo_collab::uuid_text(id);
            if (walk.wants("files.record", "files.record:" + text))
                out.push_back(record_resource(text, record.path));
        }
    }
    // The records already went through walk.wants one by one, so they are skipped rather than
    // reported twice.
    noted = out.size();
    m_controllers.nearby.add_resources(out);
    note_short_runs();
    // One resource per listed entry, with the entry commands available for it; the rows of a
    // remote folder have the remote entries' actions instead.
    auto situation = m_commands.folder_situation();
    const model::EntryList no_entries;
    // The share service is the workspace's, the same for every entry of the folder shown.
    std::optional<bool> share_service;
    // A folder that presents remote items, or a request that skips entries, makes the loop walk
    // the empty list instead.
    for (const auto& entry : shown.presenting() || walk.skips_run("files.entry") ? no_entries : shown.entries()) {
        if (walk.full())
            break;
        std::string identity = entry_identity(entry);
        if (walk.wants("files.entry", identity))
            out.push_back(entry_resource(entry, identity, situation, share_service));
    }
    add_controls(out);
    return out;
}

// The templates New File offers in this folder, and the sidebar's places.
void Automation::add_templates_and_places(std::vector<Resource>& out, bool is_dir) const
{
    for (const auto& t : m_host.files().templates()) {
        // Each template is unavailable with location_unavailable while the shown folder is not a
        // directory.
        std::string identity = template_identity(t.path);
        out.push_back(Resource("files.template", identity, t.label)
                          .with_action(ActionSpec("create", t.label, "files.new-from-template", Json(identity), k_folder_class)
                                           .with_contract(is_dir ? Contract::ok()
                                                                 : Contract::unavailable("location_unavailable",
                                                                                         i18n::t("files-reason-no-new-file")))));
    }
    // Places follow the sidebar's row order.
    for (size_t row = 0; row < m_views.sidebar.row_count(); ++row) {
        const auto& place = m_views.sidebar.row_place(row);
        std::string identity = place_identity(place.path);
        out.push_back(Resource("files.place", identity, place.label)
                          .with_action(ActionSpec("open", i18n::t("files-menu-open"), "files.open", Json(identity), k_folder_class)));
    }
}

Resource Automation::entry_resource(const model::DirectoryEntry& entry, const std::string& identity, const FolderSituation& situation,
                                    std::optional<bool>& share_service) const
{
    Resource resource("files.entry", identity, entry.name);
    // A one-entry selection, so entry_commands picks the commands as if this entry alone were
    // selected.
    const model::DirectoryEntry* selection[] = {&entry};
    for (CommandKind kind : entry_commands(situation, selection)) {
        resource.with_action(entry_spec(command_row(kind), identity, entry));
        // Send Nearby is followed by the nearby controller's own send actions for the same entry.
        if (kind == CommandKind::SendNearby)
            m_controllers.nearby.add_send_actions(resource, identity);
    }
    // Sharing and version actions are added only for entries with a record id outside archives and
    // the trash.
    if (!situation.in_archive && !situation.in_trash && entry.record_id) {
        // The share service is looked up once, at the first non-folder entry that gets here;
        // folders reached before that lookup see false.
        if (!entry.is_folder && !share_service)
            share_service = m_controllers.share.service_of(entry).has_value();
        m_controllers.share.add_actions(resource, entry, identity, share_service.value_or(false));
        VersionsController::add_actions(resource, entry, identity);
    }
    return resource;
}

// The window's controls, as the toolkit publishes them.
void Automation::add_controls(std::vector<Resource>& out) const
{
    const Pane& pane = m_host.active_pane();
    // The retry button is published only while the active pane has a load error.
    if (pane.load_error())
        out.push_back(kavo_actions::control_resource(pane.retry_button().id(), pane.retry_button().label()));
    for (const auto& id : m_views.toolbar.control_ids()) {
        // The view mode is published as a segmented control with two segments.
        if (id == "files.view-mode")
            out.push_back(kavo_actions::segmented_resource(id, i18n::t("files-view-options"), 2));
        else if (auto* b = m_views.toolbar.button(id))
            out.push_back(kavo_actions::control_resource(id, b->label().empty() ? b->accessible_name() : b->label()));
    }
    // The path input is always published, last.
    out.push_back(kavo_actions::control_resource("files.path_input", i18n::t("files-path-placeholder")));
}

}
