#pragma once

#include "command/command.hpp"
#include "command/command_table.hpp"
#include "model/directory_entry.hpp"
#include "model/folder_model.hpp"

#include "kavo_actions/actions.hpp"

#include <expected>
#include <span>
#include <string>

namespace files::app {

class ArchiveController;
class AvailabilityController;
class NearbyController;
class OpenWithController;
class RemoteController;
class SearchController;
class ShareController;
class VersionsController;
class WindowHost;

// The feature controllers that commands and published actions hand their work to. They live as
// long as the window; what holds these references never outlives it.
struct FeatureControllers {
    ArchiveController& archives;
    AvailabilityController& availability;
    VersionsController& versions;
    RemoteController& remote;
    SearchController& search;
    ShareController& share;
    NearbyController& nearby;
    OpenWithController& open_with;
};

// Whether a folder is browsed inside an archive or in the Trash: the situations that take
// commands away.
FolderSituation situation_of(const model::FolderModel& folder);

// The one command execution behind every button, menu item, key, request and invocation: it
// refuses what the shown folder does not allow (an archive and the Trash are read-only, a remote
// account's items take its own actions only), then runs the command's single handler. A
// successful command marks the window for a new layout.
class CommandRunner {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    CommandRunner(WindowHost& host, FeatureControllers controllers) : m_host(host), m_controllers(controllers) {}

    Invoked execute(const Command& command);
    Invoked run_entry_action(const cmd::EntryAction& action);
    // Opens an entry of the shown folder: a folder or a browsable archive in the pane, a file
    // with its default application.
    std::expected<void, std::string> open_entry(size_t index);

    FolderSituation folder_situation() const;
    // What decides whether a command can run now, for this selection of the shown folder.
    CommandContext command_context(std::span<const model::DirectoryEntry* const> selection, bool folder_is_directory) const;

private:
    // The catalog key of the failure a command meets in the shown folder, when it is refused there.
    const char* refusal(const Command& command) const;
    Invoked run(const Command& command);
    Invoked share_link(const std::vector<size_t>& indices);
    Invoked send_nearby(const std::vector<size_t>& indices);
    std::expected<void, std::string> open_remote_entry(const model::DirectoryEntry& entry);
    std::expected<void, std::string> open_file(const model::DirectoryEntry& entry);

    WindowHost& m_host;
    FeatureControllers m_controllers;
};

}
