/*
 * Connects the explorer to sharing: it keeps the identity directory current, opens the sharing
 * sheet, starts share and revoke operations, publishes a file's offers as actions and collects
 * finished shares. A menu line, the sheet or an action invoke resolves an entry plus an offer or a
 * grant. start_share or start_revoke then looks up the entry's share service and starts the work
 * in m_sharing. take_finished_share later takes the result, copies any link to the clipboard,
 * rereads the entry's share state and answers an invoke parked while the share ran. m_identities
 * is shared by all of these, and m_menu_offers must hold the lines of the context menu that was
 * open.
 */
#include "files_app/file_explorer_widget.hpp"

#include "model/projection_readers.hpp"
#include "i18n/catalog.hpp"
#include "sharing/share_offers.hpp"
#include "files_app/sharing_sheet.hpp"

#include "kavo_collab/uuid.hpp"

#include "kavo_ui/desktop.hpp"

#include <charconv>
#include <spdlog/spdlog.h>

namespace files::app {

namespace {

using kavo_actions::Json;

// Ids for invokes that wait for a sharing change; far above any id the job manager hands out.

constexpr std::string_view k_share_offer_prefix = "share-offer:";

}

void FileExplorerWidget::reload_identities()
{
    // `reloaded` is empty when there is nothing to apply, and the current identities are then
    // kept.
    auto reloaded = m_identity_watch.reload(sharing::identity_directory_path(), sharing::now_ns());
    if (!reloaded)
        return;
    auto& loaded = *reloaded;
    if (!loaded) {
        // Only the person offers depend on the directory; links stay offered without it.
        spdlog::warn("{}", loaded.error());
        // A failed read leaves an empty directory in place, so identities from an earlier read are
        // not kept.
        loaded = sharing::IdentityDirectory{};
    }
    // m_identities is replaced only when the loaded directory differs from it.
    if (*loaded != m_identities)
        m_identities = std::move(*loaded);
}

std::optional<std::filesystem::path> FileExplorerWidget::share_service_of(const model::DirectoryEntry& entry) const
{
    // The share service is found by reading the share control for the entry's path against the
    // workspace roots. An empty result means the entry has no service to share through.
    return collab::read_share_control(entry.path, m_folder.workspace_roots());
}

std::expected<Json, std::string> FileExplorerWidget::show_sharing(const std::vector<size_t>& indices)
{
    // The sheet is shown for exactly one entry. An empty or multiple selection, or a stale index,
    // gets the generic error.
    if (indices.size() != 1 || indices.front() >= m_folder.entries().size())
        return std::unexpected("file operation could not be applied");
    const auto& entry = m_folder.entries()[indices.front()];
    if (!entry.record_id)
        return std::unexpected("sharing is unavailable for this file");
    // The sheet is told whether a share service exists for the entry.
    open_sheet(sharing::sharing_sheet(entry, m_identities, share_service_of(entry).has_value()));
    return Json(nullptr);
}

// Only a file with a record id can be shared. A missing service is both shown on the status line
// and returned as the error.
std::expected<Json, std::string> FileExplorerWidget::start_share(size_t index, const sharing::ShareOffer& offer, sharing::ShareChange kind)
{
    if (index >= m_folder.entries().size())
        return std::unexpected("file entry is no longer visible");
    const auto& entry = m_folder.entries()[index];
    if (entry.is_folder || !entry.record_id)
        return std::unexpected("sharing is unavailable for this file");
    auto socket = share_service_of(entry);
    if (!socket) {
        set_failure(i18n::t("files-sharing-unavailable"));
        return std::unexpected(i18n::t("files-sharing-unavailable"));
    }
    // m_operations is handed to the share so it can run as a tracked operation. `started.running`
    // is false if the share could not begin.
    auto started = m_sharing.create_share(entry.path, *entry.record_id, *socket, offer, m_identities, m_operations, kind);
    if (!started.running) {
        set_failure(started.status);
        return std::unexpected(started.status);
    }
    set_status(started.status);
    // Inside an action invoke, the invoke is parked instead of being answered now.
    // take_finished_share answers it later with the share's own result.
    if (m_invoke_jobs.invoking)
        m_share_invoke = park_invoke();
    return Json(nullptr);
}

// Unlike start_share, this checks neither for a folder nor for a record id. It needs only a share
// service and the grant id.
std::expected<Json, std::string> FileExplorerWidget::start_revoke(size_t index, const collab::Uuid& grant_id)
{
    if (index >= m_folder.entries().size())
        return std::unexpected("file entry is no longer visible");
    const auto& entry = m_folder.entries()[index];
    auto socket = share_service_of(entry);
    if (!socket) {
        set_failure(i18n::t("files-sharing-unavailable"));
        return std::unexpected(i18n::t("files-sharing-unavailable"));
    }
    auto started = m_sharing.revoke_grant(entry.path, grant_id, *socket, m_operations);
    if (!started.running) {
        set_failure(started.status);
        return std::unexpected(started.status);
    }
    set_status(started.status);
    return Json(nullptr);
}

// "share-offer:N" names the N-th sharing line of the context menu that was open.
void FileExplorerWidget::run_share_menu_command(std::string_view command)
{
    // After the prefix, the rest of the command must be a whole decimal number.
    std::string_view number = command.substr(k_share_offer_prefix.size());
    size_t line = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), line);
    auto selected = m_folder.selection().selected();
    // "share-offer:1x", a number at or past the count of menu lines, or a selection that is not
    // exactly one entry does nothing. "share-offer:1" with three lines picks the second line.
    if (ec != std::errc() || end != number.data() + number.size() || line >= m_menu_offers.size() || selected.size() != 1)
        return;
    sharing::OfferLine chosen = m_menu_offers[line];
    // An offer chosen from the menu always starts as a Link change. invoke_share instead picks
    // Person when the offer names a person.
    if (const auto* offer = std::get_if<sharing::OfferChoice>(&chosen))
        (void)start_share(selected.front(), offer->offer, sharing::ShareChange::Link);
    else if (const auto* revoke = std::get_if<sharing::RevokeChoice>(&chosen))
        (void)start_revoke(selected.front(), revoke->grant_id);
}

void FileExplorerWidget::take_finished_share()
{
    // take yields nothing while no share has finished.
    auto done = m_sharing.take();
    if (!done)
        return;
    auto outcome = sharing::apply_share_outcome(*done, m_identities);
    if (outcome.clipboard)
        kavo_ui::clipboard_copy(*outcome.clipboard);
    // The reread path's share state is read again and stored in the folder. A redraw is asked for
    // only if update_share reports a change.
    if (outcome.reread && m_folder.update_share(*outcome.reread, collab::read_share(*outcome.reread)))
        mark_dirty();
    if (outcome.failed)
        set_failure(outcome.status);
    else
        set_status(outcome.status);
    // std::exchange clears the parked invoke, so it is answered at most once. A failure is
    // answered as an object with the `k_share_failed` id and the status message.
    if (auto invoke = std::exchange(m_share_invoke, std::nullopt))
        if (auto* answer = answer_parked_invoke(*invoke); answer && *answer)
            (*answer)->result = outcome.failed ? Json{{"id", sharing::k_share_failed}, {"message", outcome.status}} : outcome.result;
}

// The entry's sharing lines as published actions: each offer ("Share with Ana: can edit, never
// expires") and each revocation; a folder or a file without a record has
// none. `service` is the share service of the folder shown, read once for all its entries.
void FileExplorerWidget::add_sharing_actions(kavo_actions::Resource& resource, const model::DirectoryEntry& entry, const std::string& identity,
                                             bool service) const
{
    // A folder, a file without a record, or a folder with no share service publishes no sharing
    // actions.
    if (entry.is_folder || !entry.record_id || !service)
        return;
    for (const auto& line : sharing::share_offers(entry, m_identities, service, sharing::now_ns())) {
        if (const auto* offer = std::get_if<sharing::OfferChoice>(&line)) {
            // The operation name is both the action id and the payload's "offer" field.
            // invoke_share matches it back against the offers recomputed at invoke time.
            std::string operation = sharing::offer_operation(offer->offer);
            kavo_actions::ActionSpec spec(operation, offer->label, "files.share", Json{{"entry", identity}, {"offer", operation}}, k_entry_class);
            // Tracked and returning, so the caller waits for the result that take_finished_share
            // delivers.
            spec.execution(kavo_actions::Execution::Tracked).returns();
            resource.with_action(std::move(spec));
        } else if (const auto* revoke = std::get_if<sharing::RevokeChoice>(&line)) {
            // Each revocation is published as "revoke-" plus the grant's uuid text and is marked
            // destructive.
            std::string grant = kavo_collab::uuid_text(revoke->grant_id);
            resource.with_action(kavo_actions::ActionSpec("revoke-" + grant, revoke->label, "files.share-revoke", Json{{"entry", identity}, {"grant", grant}},
                                                          k_entry_class)
                                     .destructive());
        }
    }
}

// "files.share" ({entry, offer}) and "files.share-revoke" ({entry, grant}): what the entry's
// lines offer now under that name, nothing else.
FileExplorerWidget::Invoked FileExplorerWidget::invoke_share(const std::string& action, const Json& payload)
{
    // A missing key, a non-string value or a payload that is not an object yields an empty string,
    // which then matches no entry or line.
    auto text = [&](const char* key) { return payload.is_object() && payload.contains(key) && payload[key].is_string() ? payload[key].get<std::string>() : std::string(); };
    auto index = entry_index_by_identity(text("entry"));
    if (!index)
        return std::unexpected("file entry is no longer visible");
    const auto& entry = m_folder.entries()[*index];
    if (entry.is_folder || !entry.record_id)
        return std::unexpected("sharing is unavailable for this file");
    bool service = share_service_of(entry).has_value();
    // "files.share" looks up the "offer" field. Any other action name looks up "grant".
    std::string wanted = text(action == "files.share" ? "offer" : "grant");
    // Offers are recomputed now instead of trusted from the payload, so an offer or grant that has
    // since gone cannot be started.
    for (const auto& line : sharing::share_offers(entry, m_identities, service, sharing::now_ns())) {
        if (const auto* offer = std::get_if<sharing::OfferChoice>(&line); offer && action == "files.share"
                                                                           && sharing::offer_operation(offer->offer) == wanted)
            return start_share(*index, offer->offer, offer->offer.person ? sharing::ShareChange::Person : sharing::ShareChange::Link);
        if (const auto* revoke = std::get_if<sharing::RevokeChoice>(&line); revoke && action == "files.share-revoke"
                                                                             && kavo_collab::uuid_text(revoke->grant_id) == wanted)
            return start_revoke(*index, revoke->grant_id);
    }
    // With no match, a missing service is reported first. Otherwise the message depends on the
    // action.
    if (!service)
        return std::unexpected(i18n::t("files-sharing-unavailable"));
    return std::unexpected(action == "files.share" ? "this sharing offer is not available for the file" : "this grant is no longer active");
}

FileExplorerWidget::Invoked FileExplorerWidget::invoke_share_link(const Json& payload)
{
    // The payload here is just the entry's identity string, not an object.
    if (!payload.is_string())
        return std::unexpected("file entry is no longer visible");
    auto index = entry_index_by_identity(payload.get<std::string>());
    if (!index)
        return std::unexpected("file entry is no longer visible");
    // Always the one-time link offer, with the OneTimeLink change kind.
    return start_share(*index, sharing::k_one_time_link, sharing::ShareChange::OneTimeLink);
}

}
