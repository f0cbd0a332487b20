#pragma once

#include "controllers/controller_host.hpp"
#include "model/directory_entry.hpp"
#include "sharing/identity_directory.hpp"
#include "sharing/share_offers.hpp"
#include "sharing/sharing_controller.hpp"

#include "kavo_actions/actions.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::app {

// Sharing as the window offers it: the people the user trusts, the Sharing sheet, the sharing
// lines of an entry's context menu and published actions, and the grants made and revoked
// through the share service of the entry's workspace, one change at a time.
class ShareController {
public:
    using Invoked = std::expected<kavo_actions::Json, std::string>;

    explicit ShareController(ControllerHost& host) : m_host(host) {}

    // Reads the directory of trusted people again when it changed on disk.
    void reload_identities();
    const sharing::IdentityDirectory& identities() const { return m_identities; }

    // The Sharing sheet of the one entry at `indices` of the shown folder.
    Invoked show_sheet(const std::vector<size_t>& indices);
    // Sends an offer for the entry at `index`, or revokes one of its grants; the status says
    // what runs, and an invoke that started it is answered when the service has answered.
    Invoked share(size_t index, const sharing::ShareOffer& offer, sharing::ShareChange kind);
    Invoked revoke(size_t index, const collab::Uuid& grant_id);
    // Applies the service's answer once it is in.
    void take_finished();

    // The sharing lines the context menu of this entry offers (none for a folder, a file without
    // a record, or no entry); kept until the next menu, whose commands name them by position.
    const std::vector<sharing::OfferLine>& menu_lines(const model::DirectoryEntry* entry);
    // Runs "share-offer:N" on the one selected entry; false for any other command.
    bool run_menu_command(std::string_view command);

    // The entry's sharing lines as published actions. `service` tells whether the folder shown
    // has a share service, read once for all its entries.
    void add_actions(kavo_actions::Resource& resource, const model::DirectoryEntry& entry, const std::string& identity, bool service) const;
    // "files.share", "files.share-revoke" and "files.share-link"; nothing for another action.
    std::optional<Invoked> invoke(const std::string& action, const kavo_actions::Json& payload);
    // The share service of the entry's workspace, when it has one.
    std::optional<std::filesystem::path> service_of(const model::DirectoryEntry& entry) const;

private:
    Invoked invoke_offer(const std::string& action, const kavo_actions::Json& payload);
    Invoked invoke_link(const kavo_actions::Json& payload);

    ControllerHost& m_host;
    // The people the user trusts, as last loaded; empty when the directory cannot be read.
    sharing::IdentityDirectory m_identities;
    sharing::IdentityDirectoryWatch m_identity_watch;
    sharing::SharingController m_sharing;
    std::vector<sharing::OfferLine> m_menu_lines;
};

}
