/*
 * Executes the window's commands, whatever asked for them. execute first refuses file-changing
 * commands inside an archive, then lets the remote controller take commands in a folder presenting
 * remote items, then applies the remote and trash refusals. A refusal is shown as a failure and
 * returns a null result, not an error. run hands each alternative of the Command variant to its
 * handler, and entry actions are passed on again by their kind to file operations and the feature
 * controllers. Only a successful result marks the window dirty. Opening an entry tells apart
 * remote rows, folders, broken links, archive contents, archive files and ordinary files.
 */
#include "window/command_runner.hpp"
#include "window/window_parts.hpp"

#include "window/file_operations.hpp"
#include "archives/archive_kind.hpp"
#include "controllers/archive/archive_controller.hpp"
#include "controllers/availability/availability_controller.hpp"
#include "controllers/nearby/nearby_controller.hpp"
#include "controllers/remote/remote_controller.hpp"
#include "controllers/sharing/share_controller.hpp"
#include "controllers/versions/versions_controller.hpp"
#include "window/open_with.hpp"
#include "window/places_controller.hpp"
#include "window/status_line.hpp"
#include "window/terminal.hpp"
#include "window/trash_controller.hpp"
#include "window/view_choices.hpp"
#include "window/window_host.hpp"
#include "i18n/catalog.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/host.hpp"
#include "model/natural_order.hpp"

namespace files::app {

using kavo_actions::Json;

namespace {

// The error for an entry action that does not apply: a kind that is not an entry action, or a
// share link on other than exactly one entry.
constexpr const char* k_not_applied = "file operation could not be applied";

// Merges the lambdas in run into one visitor for std::visit.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}

FolderSituation situation_of(const model::FolderModel& folder)
{
    // The folder counts as in an archive when its model has an archive, and as in the trash when
    // its directory lies there.
    return {folder.archive().has_value(), TrashController::contains(folder.current_dir())};
}

FolderSituation CommandRunner::folder_situation() const { return situation_of(m_host.shown_folder()); }

CommandContext CommandRunner::command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const
{
    const FileOperations& operations = m_host.files();
    CommandContext context{folder_situation(), selection, operations.clipboard_has_entries(), operations.trash().undo_available(), folder_is_directory};
    // The status line's state goes in as well, so rows can depend on whether failures are listed
    // and leftovers were found.
    context.failures_listed = m_host.status_line().lists_failures();
    context.leftovers_found = m_host.status_line().found_leftovers();
    return context;
}

CommandRunner::Invoked CommandRunner::execute(const Command& command)
{
    const model::FolderModel& folder = m_host.shown_folder();
    // The archive refusal is checked before the remote controller, so a refused command never
    // reaches it. In a remote folder, a local command the controller does not take comes back from
    // refusal as files-remote-local-commands.
    const char* refused = folder.archive() && changes_files(command) ? "files-archive-read-only" : nullptr;
    if (!refused && folder.presenting())
        if (auto handled = m_controllers.remote.execute(command))
            return *handled;
    if (!refused)
        refused = refusal(command);
    // A refusal is told as a failed status, which is what an invoking script sees of it too.
    if (refused) {
        m_host.set_failure(i18n::t(refused));
        return Json(nullptr);
    }
    Invoked result = run(command);
    // A refused command returned earlier, so only a successful run marks the window dirty.
    if (result)
        m_host.mark_dirty();
    return result;
}

const char* CommandRunner::refusal(const Command& command) const
{
    const model::FolderModel& folder = m_host.shown_folder();
    // The commands of local files do not reach a remote account's items; its own actions do.
    const auto* favorite = std::get_if<cmd::AddFavorite>(&command);
    // Adding a remote location as a favourite is refused even outside a remote folder.
    if ((folder.presenting() && (changes_files(command) || acts_on_local_items(command)))
        || (favorite && RemoteAccounts::is_remote_location(favorite->folder)))
        return "files-remote-local-commands";
    if (TrashController::contains(folder.current_dir()) && refused_in_trash(command))
        return "files-trash-read-only";
    return nullptr;
}

CommandRunner::Invoked CommandRunner::run(const Command& command)
{
    WindowHost& host = m_host;
    ViewChoices& view = host.view_choices();
    // done ignores its arguments and returns a null success; handlers whose call already returns
    // an Invoked return it as it is.
    auto done = [](auto&&...) -> Invoked { return Json(nullptr); };
    // One handler per command: a command without one does not compile.
    return std::visit(
        Overloaded{
            [&](const cmd::Refresh&) { return host.navigator().reload(), done(); },
            [&](const cmd::GoUp&) { return host.navigator().go_up(), done(); },
            [&](const cmd::GoBack&) { return host.go_back(), done(); },
            [&](const cmd::GoForward&) { return host.navigator().go_forward(), done(); },
            [&](const cmd::OpenTerminal&) -> Invoked {
                if (auto started = open_terminal(host.shown_folder().current_dir()); !started)
                    return std::unexpected(started.error());
                return Json(nullptr);
            },
            [&](const cmd::ToggleHidden&) { return view.set_show_hidden(!host.shown_folder().show_hidden()), done(); },
            [&](const cmd::SetViewMode& c) { return view.set_view_mode(c.mode), done(); },
            [&](const cmd::SetSort& c) { return view.set_sort(c.key), done(); },
            [&](const cmd::SetSortOrder& c) { return view.set_sort_order(c.order), done(); },
            [&](const cmd::ToggleNumberOrder&) {
                // Flips the global number order: by value becomes as text, and anything else
                // becomes by value.
                bool by_value = model::number_order() == model::NumberOrder::ByValue;
                return view.set_number_order(by_value ? model::NumberOrder::AsText : model::NumberOrder::ByValue), done();
            },
            [&](const cmd::Zoom& c) { return view.set_zoom(c.step_change == 0 ? 0 : view.zoom() + c.step_change), done(); },
            [&](const cmd::ShowShortcuts&) { return host.open_sheet(shortcuts_sheet()), done(); },
            [&](const cmd::AddFavorite& c) { return host.places().add_favourite(c.folder); },
            [&](const cmd::RemoveFavorite& c) { return host.places().remove_favourite(c.folder); },
            [&](const cmd::NewFolder& c) { return host.files().new_folder(c.name); },
            [&](const cmd::Paste&) { return host.files().paste(), done(); },
            [&](const cmd::UndoTrash&) { return host.files().history().undo_trash(), done(); },
            [&](const cmd::EmptyTrash&) { return host.apply(host.files().trash().empty_trash_confirmation()), done(); },
            [&](const cmd::ShowFailures&) { return host.status_line().show_failures(), done(); },
            [&](const cmd::RecoverLeftovers&) { return host.status_line().recover_leftovers(), done(); },
            [&](const cmd::OpenEntry& c) -> Invoked {
                if (auto opened = open_entry(c.index); !opened)
                    return std::unexpected(opened.error());
                return Json(nullptr);
            },
            [&](const cmd::OpenPath& c) { return host.navigator().navigate(c.path), done(); },
            [&](const cmd::RenameEntry& c) { return host.files().rename_entry(c.index, c.new_name); },
            [&](const cmd::NewFromTemplate& c) { return host.files().new_from_template(c.template_path); },
            [&](const cmd::EntryAction& c) { return run_entry_action(c); },
        },
        command);
}

CommandRunner::Invoked CommandRunner::run_entry_action(const cmd::EntryAction& action)
{
    using K = CommandKind;
    const model::FolderModel& folder = m_host.shown_folder();
    switch (action.op) {
    case K::Copy:
    // The same call copies or cuts, the flag set only for Cut.
    case K::Cut: m_host.files().copy_to_clipboard(action.indices, action.op == K::Cut); return Json(nullptr);
    case K::Trash:
    case K::Purge: m_host.files().trash().delete_entries(folder.paths_of(action.indices)); return Json(nullptr);
    case K::Restore: m_host.files().trash().restore_entries(folder.paths_of(action.indices)); return Json(nullptr);
    case K::Compress: m_controllers.archives.compress(action.indices); return Json(nullptr);
    case K::Extract: m_controllers.archives.extract(action.indices); return Json(nullptr);
    case K::Properties: return m_host.files().properties().show(action.indices);
    case K::Availability: return m_controllers.availability.show(action.indices);
    case K::History: return m_controllers.versions.show(action.indices);
    case K::KeepOffline:
    case K::AutomaticStorage:
    case K::FreeLocalSpace:
    // The four availability kinds share one call that takes the kind itself.
    case K::RetryTransfer: m_controllers.availability.start(action.op, action.indices); return Json(nullptr);
    case K::Sharing: return m_controllers.share.show_sheet(action.indices);
    case K::ShareLink: return share_link(action.indices);
    case K::SendNearby: return send_nearby(action.indices);
    case K::Open:
    case K::Rename:
    case K::Up:
    case K::Back:
    case K::Forward:
    case K::OpenTerminal:
    case K::ToggleHidden:
    case K::ViewList:
    case K::ViewGrid:
    case K::SortName:
    case K::SortSize:
    case K::SortType:
    case K::SortModified:
    case K::SortAscending:
    case K::SortDescending:
    case K::SortNumbers:
    case K::ZoomIn:
    case K::ZoomOut:
    case K::Shortcuts:
    case K::AddFavorite:
    case K::RemoveFavorite:
    case K::NewFolder:
    case K::Paste:
    case K::UndoTrash:
    case K::EmptyTrash:
    case K::ShowFailures:
    case K::RecoverLeftovers:
    case K::ExtractArchive:
    case K::OpenPlace: break;  // commands of their own, never an entry action
    }
    // Kinds that are commands of their own reach here and end as not applied.
    return std::unexpected(k_not_applied);
}

CommandRunner::Invoked CommandRunner::share_link(const std::vector<size_t>& indices)
{
    // A share link needs exactly one entry.
    if (indices.size() != 1)
        return std::unexpected(k_not_applied);
    return m_controllers.share.share(indices.front(), sharing::k_one_time_link, sharing::ShareChange::OneTimeLink);
}

CommandRunner::Invoked CommandRunner::send_nearby(const std::vector<size_t>& indices)
{
    // The device picker: the devices are chosen from a menu of their own.
    if (indices.size() != 1) {
        m_host.set_failure(i18n::t("files-nearby-select-one"));
        return Json(nullptr);
    }
    // The menu of device items opens at the focus; choosing a device happens there.
    m_host.menus().open_menu_at_focus(m_controllers.nearby.device_items());
    return Json(nullptr);
}

std::expected<void, std::string> CommandRunner::open_entry(size_t index)
{
    const model::FolderModel& folder = m_host.shown_folder();
    // The index is checked against the current entries, which may have changed since the command
    // was made.
    if (index >= folder.entries().size())
        return std::unexpected("file entry is no longer visible");
    const auto& entry = folder.entries()[index];
    // Rows of a remote folder are opened through the remote account.
    if (folder.presenting())
        return open_remote_entry(entry);
    if (entry.is_folder) {
        m_host.navigator().navigate(entry.path);
        return {};
    }
    // A link that leads nowhere would hand the desktop a name it cannot open either.
    if (entry.is_broken_link) {
        std::error_code ec;
        // On an error the target is empty and the message still names the entry; either way the
        // call succeeds and the status carries the failure.
        auto target = std::filesystem::read_symlink(entry.path.fs(), ec);
        m_host.set_failure(i18n::t_args("files-link-target-missing",
                                        {i18n::arg("name", entry.name), i18n::arg("target", kavo_services::lossy_utf8(target))}));
        return {};
    }
    if (folder.archive()) {
        // Files inside an archive are not opened; the status tells the user to extract first.
        m_host.set_status(i18n::t("files-archive-open-after-extract"));
        return {};
    }
    return open_file(entry);
}

std::expected<void, std::string> CommandRunner::open_remote_entry(const model::DirectoryEntry& entry)
{
    auto url = m_controllers.remote.accounts().url_of_row(entry.path);
    // A row without a URL is treated as gone.
    if (!url)
        return std::unexpected("file entry is no longer visible");
    if (entry.is_folder)
        m_controllers.remote.browse(*url);
    else
        m_host.set_status(i18n::t("files-remote-open-after-download"));
    return {};
}

std::expected<void, std::string> CommandRunner::open_file(const model::DirectoryEntry& entry)
{
    // A ZIP or TAR opens like a folder, read-only.
    if (fileops::archive_kind(entry.path)) {
        m_host.navigator().navigate(entry.path);
        return {};
    }
    // The default Open With marks opens it; the desktop's opener only where none is known.
    if (auto opened = m_controllers.open_with.open_with_default(entry.mime_type.str(), entry.path.fs()))
        return *opened;
    return kavo_ui::host::current().open_path(entry.path.native());
}

}
