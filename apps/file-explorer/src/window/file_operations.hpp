#pragma once

#include "controllers/transfer/transfer_controller.hpp"
#include "fileops/file_clipboard.hpp"
#include "fileops/templates.hpp"
#include "fileops/transfer_engine.hpp"
#include "window/item_properties.hpp"
#include "window/operation_history.hpp"
#include "window/rename_controller.hpp"
#include "window/trash_operations.hpp"
#include "jobs/undo_history.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_services/file_uris.hpp"
#include "kavo_ui/events.hpp"
#include "kavo_ui/text_input.hpp"
#include "kavo_ui/theme.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace files::app {

class ArchiveController;
class Overlays;
class RemoteController;
class WindowHost;
struct ExplorerViews;

// What the window does to files in the shown folder: the clipboard, the inline name field, new
// folders and files from templates, copies and moves by paste and by drop; beside them the
// Trash, the history of operations to undo, and the Properties sheet. Long work runs as the
// host's jobs; every step acts on the active pane's folder and ends in a status.
class FileOperations {
public:
    FileOperations(WindowHost& host, const ExplorerViews& views, Overlays& overlays, ArchiveController& archives,
                   RemoteController& remote);
    FileOperations(const FileOperations&) = delete;
    FileOperations& operator=(const FileOperations&) = delete;

    TrashOperations& trash() { return m_trash; }
    const TrashOperations& trash() const { return m_trash; }
    OperationHistory& history() { return m_history; }
    const OperationHistory& history() const { return m_history; }
    // The steps the history holds, for the other kinds of change that are recorded there.
    jobs::UndoHistory& undo_history() { return m_undo; }
    const jobs::UndoHistory& undo_history() const { return m_undo; }
    ItemProperties& properties() { return m_properties; }

    // The clipboard. Files another application copied count as well: Paste takes them at the
    // moment it runs.
    void copy_to_clipboard(const std::vector<size_t>& indices, bool cut);
    void paste();
    bool clipboard_has_entries() const;
    void take_foreign_clipboard();
    const fileops::FileClipboard& clipboard() const { return m_clipboard; }

    // The inline name field: open on an entry, its index, commit and close.
    void open_rename(size_t index);
    std::optional<size_t> renaming_index() const;
    bool rename_open() const { return m_rename.is_open(); }
    kavo_ui::TextInput& rename_input() { return m_rename.input(); }
    const kavo_ui::TextInput& rename_input() const { return m_rename.input(); }
    void commit_rename();
    void close_rename();
    kavo_ui::EventResult handle_rename_event(const kavo_ui::Event& e);
    // Puts the field over its entry's row; closes it when the entry went away.
    void layout_rename(const kavo_ui::Theme& theme);
    // Renames at once, or opens the field when no name is given.
    std::expected<kavo_actions::Json, std::string> rename_entry(size_t index, const std::optional<std::string>& name);

    // New items in the shown folder; their names open for editing.
    std::expected<kavo_actions::Json, std::string> new_folder(const std::string& name);
    std::expected<kavo_actions::Json, std::string> new_from_template(const std::filesystem::path& template_path);
    // The templates New File offers, and the folder they are kept in.
    std::vector<fileops::Template> templates() const;
    std::optional<std::filesystem::path> templates_folder() const;

    // A drop of the dragged entries onto a folder. Takes the target by value: the move reloads
    // the entry list the caller's path may live in.
    void drop_onto(std::filesystem::path target);
    // Files another application dropped at a point, and whether a drop there is taken.
    void drop_files(const kavo_services::HandedFiles& files, kavo_ui::Point at, bool move);
    bool takes_file_drop(kavo_ui::Point at) const;

    // Selects what an operation placed in the shown folder, so that the next step acts on it.
    void select_placed(const std::vector<std::filesystem::path>& placed);
    // Selects what a job made and opens its name for editing, unless the user went elsewhere or
    // is busy with something else meanwhile.
    void offer_name_of_created(const std::filesystem::path& folder, const std::filesystem::path& created);

private:
    void publish_clipboard();
    void start_rename_job(RenameController::Request request);
    void show_created(const std::filesystem::path& created, const char* status_key);
    void start_transfer(std::vector<std::filesystem::path> items, std::filesystem::path destination, fileops::TransferMode mode,
                        TransferController::Kind kind);
    void finish_transfer(TransferController::Finished done);
    // The folder that files dropped at a point go into: a folder row, a place, else this folder.
    std::optional<std::filesystem::path> drop_folder_at(kavo_ui::Point at) const;

    WindowHost& m_host;
    const ExplorerViews& m_views;
    const Overlays& m_overlays;
    ArchiveController& m_archives;
    RemoteController& m_remote;
    fileops::FileClipboard m_clipboard;
    RenameController m_rename;
    jobs::UndoHistory m_undo;
    TrashOperations m_trash{m_host, m_undo};
    OperationHistory m_history{m_host, m_undo, m_trash};
    ItemProperties m_properties;
};

}
