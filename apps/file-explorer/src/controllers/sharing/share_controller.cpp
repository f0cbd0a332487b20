/*
 * Turns the window's sharing requests into runs of the SharingController. Each request, from the
 * sheet, the context menu or a published action, resolves an entry of the shown folder and finds
 * the share service socket from the workspace roots, then starts a share or a revoke. A started
 * share parks the "share" invoke. take_finished later applies the outcome: it copies any link,
 * rereads the share of the changed path and answers that parked invoke. The trusted-people
 * directory feeds every offer list and is replaced only when its watch reports a change.
 */
#include "controllers/sharing/share_controller.hpp"

#include "command/command_table.hpp"
#include "command/resource_identity.hpp"
#include "controllers/sharing/sharing_sheet.hpp"
#include "i18n/catalog.hpp"
#include "model/projection_readers.hpp"

#include "kavo_collab/uuid.hpp"
#include "kavo_ui/desktop.hpp"

#include <charconv>
#include <spdlog/spdlog.h>

namespace files::app {

namespace {

using kavo_actions::Json;

constexpr std::string_view k_share_offer_prefix = "share-offer:";
// The key invokes wait under for the running sharing change.
constexpr std::string_view k_share_invoke = "share";
constexpr std::string_view k_not_visible = "file entry is no longer visible";
constexpr std::string_view k_unavailable = "sharing is unavailable for this file";

}

void ShareController::reload_identities()
{
    // An empty result means the watch saw no change; otherwise the inner value holds either the
    // directory or the error from reading it.
    auto reloaded = m_identity_watch.reload(sharing::identity_directory_path(), sharing::now_ns());
    if (!reloaded)
        return;
    auto& loaded = *reloaded;
    if (!loaded) {
        // Only the person offers depend on the directory; links stay offered without it.
        spdlog::warn("{}", loaded.error());
        loaded = sharing::IdentityDirectory{};
    }
    // Assigned only on a real difference, so an unchanged reread leaves m_identities as it was.
    if (*loaded != m_identities)
        m_identities = std::move(*loaded);
}

std::optional<std::filesystem::path> ShareController::service_of(const model::DirectoryEntry& entry) const
{
    // The control socket is looked up from the entry's path and the shown folder's workspace
    // roots. The callers here treat nullopt as sharing being unavailable.
    return collab::read_share_control(entry.path, m_host.shown_folder().workspace_roots());
}

ShareController::Invoked ShareController::show_sheet(const std::vector<size_t>& indices)
{
    const auto& entries = m_host.shown_folder().entries();
    // Only exactly one in-range index is accepted. A multi-selection or a stale index gets the
    // generic failure text. A folder that has a record id still gets a sheet.
    if (indices.size() != 1 || indices.front() >= entries.size())
        return std::unexpected("file operation could not be applied");
    const auto& entry = entries[indices.front()];
    if (!entry.record_id)
        return std::unexpected(std::string(k_unavailable));
    m_host.open_sheet(sharing::sharing_sheet(entry, m_identities, service_of(entry).has_value()));
    return Json(nullptr);
}

ShareController::Invoked ShareController::share(size_t index, const sharing::ShareOffer& offer, sharing::ShareChange kind)
{
    const auto& entries = m_host.shown_folder().entries();
    if (index >= entries.size())
        return std::unexpected(std::string(k_not_visible));
    const auto& entry = entries[index];
    // Folders and entries without a record id are refused before the service lookup, so they never
    // reach the socket.
    if (entry.is_folder || !entry.record_id)
        return std::unexpected(std::string(k_unavailable));
    auto socket = service_of(entry);
    // A missing service is shown as a failure on the host and also returned, with the same
    // translated text.
    if (!socket) {
        m_host.set_failure(i18n::t("files-sharing-unavailable"));
        return std::unexpected(i18n::t("files-sharing-unavailable"));
    }
    auto started = m_sharing.create_share(entry.path, *entry.record_id, *socket, offer, m_identities, m_host.operations(), kind);
    // If create_share does not start, its status is the failure text. Otherwise the status
    // describes the running change, and the invoke is parked under "share" for take_finished to
    // answer.
    if (!started.running) {
        m_host.set_failure(started.status);
        return std::unexpected(started.status);
    }
    m_host.set_status(started.status);
    m_host.invokes().park(std::string(k_share_invoke));
    return Json(nullptr);
}

ShareController::Invoked ShareController::revoke(size_t index, const collab::Uuid& grant_id)
{
    // Unlike share, there is no folder or record check here: the grant id alone picks what to
    // revoke, and no invoke is parked for it.
    const auto& entries = m_host.shown_folder().entries();
    if (index >= entries.size())
        return std::unexpected(std::string(k_not_visible));
    const auto& entry = entries[index];
    auto socket = service_of(entry);
    if (!socket) {
        m_host.set_failure(i18n::t("files-sharing-unavailable"));
        return std::unexpected(i18n::t("files-sharing-unavailable"));
    }
    auto started = m_sharing.revoke_grant(entry.path, grant_id, *socket, m_host.operations());
    if (!started.running) {
        m_host.set_failure(started.status);
        return std::unexpected(started.status);
    }
    m_host.set_status(started.status);
    return Json(nullptr);
}

const std::vector<sharing::OfferLine>& ShareController::menu_lines(const model::DirectoryEntry* entry)
{
    // Cleared first, so a menu for a folder or for no entry leaves an empty list, and a
    // "share-offer:N" from an earlier menu then finds nothing.
    m_menu_lines.clear();
    if (entry && !entry->is_folder && entry->record_id)
        m_menu_lines = sharing::share_offers(*entry, m_identities, service_of(*entry).has_value(), sharing::now_ns());
    return m_menu_lines;
}

// "share-offer:N" names the N-th sharing line of the context menu that was open.
bool ShareController::run_menu_command(std::string_view command)
{
    if (!command.starts_with(k_share_offer_prefix))
        return false;
    std::string_view number = command.substr(k_share_offer_prefix.size());
    size_t line = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), line);
    auto selected = m_host.shown_folder().selection().selected();
    if (ec != std::errc() || end != number.data() + number.size() || line >= m_menu_lines.size() || selected.size() != 1)
        return true;
    sharing::OfferLine chosen = m_menu_lines[line];
    // The results are discarded because share and revoke already put any failure into the host's
    // status.
    if (const auto* offer = std::get_if<sharing::OfferChoice>(&chosen))
        (void)share(selected.front(), offer->offer, sharing::ShareChange::Link);
    else if (const auto* revoked = std::get_if<sharing::RevokeChoice>(&chosen))
        (void)revoke(selected.front(), revoked->grant_id);
    return true;
}

void ShareController::take_finished()
{
    // When nothing is taken there is nothing to apply, and the parked invoke keeps waiting.
    auto done = m_sharing.take();
    if (!done)
        return;
    auto outcome = sharing::apply_share_outcome(*done, m_identities);
    if (outcome.clipboard)
        kavo_ui::clipboard_copy(*outcome.clipboard);
    // The share is reread only for the path the outcome names. The view is marked dirty only when
    // the shown folder actually changed that entry.
    if (outcome.reread && m_host.shown_folder().update_share(*outcome.reread, collab::read_share(*outcome.reread)))
        m_host.mark_dirty();
    if (outcome.failed)
        m_host.set_failure(outcome.status);
    else
        m_host.set_status(outcome.status);
    // The parked "share" invoke gets the outcome's result, or on failure an object of the failure
    // id and the status message, which is the same text the status shows.
    m_host.invokes().answer(k_share_invoke, m_host.current_invoke_status(), [&](kavo_ui::InvokeStatus& answer) {
        answer.result = outcome.failed ? Json{{"id", sharing::k_share_failed}, {"message", outcome.status}} : outcome.result;
    });
}

// Each offer ("Share with Ana: can edit, never expires") and each revocation.
void ShareController::add_actions(kavo_actions::Resource& resource, const model::DirectoryEntry& entry, const std::string& identity,
                                  bool service) const
{
    // There are no lines for folders, for entries without a record, or when the folder has no
    // service.
    if (entry.is_folder || !entry.record_id || !service)
        return;
    for (const auto& line : sharing::share_offers(entry, m_identities, service, sharing::now_ns())) {
        if (const auto* offer = std::get_if<sharing::OfferChoice>(&line)) {
            std::string operation = sharing::offer_operation(offer->offer);
            // The offer's operation text is both the action name and the "offer" in the payload,
            // and invoke_offer matches it against the lines offered at that time. The action is
            // marked Tracked and declared as returning a result.
            kavo_actions::ActionSpec spec(operation, offer->label, "files.share", Json{{"entry", identity}, {"offer", operation}}, k_entry_class);
            spec.execution(kavo_actions::Execution::Tracked).returns();
            resource.with_action(std::move(spec));
        } else if (const auto* revoked = std::get_if<sharing::RevokeChoice>(&line)) {
            // Revocations are named by the grant's uuid text and marked destructive. The same text
            // comes back in the payload as "grant".
            std::string grant = kavo_collab::uuid_text(revoked->grant_id);
            resource.with_action(kavo_actions::ActionSpec("revoke-" + grant, revoked->label, "files.share-revoke",
                                                          Json{{"entry", identity}, {"grant", grant}}, k_entry_class)
                                     .destructive());
        }
    }
}

std::optional<ShareController::Invoked> ShareController::invoke(const std::string& action, const Json& payload)
{
    if (action == "files.share-link")
        return invoke_link(payload);
    if (action == "files.share" || action == "files.share-revoke")
        return invoke_offer(action, payload);
    // nullopt means the action is not one of the sharing actions.
    return std::nullopt;
}

// "files.share" ({entry, offer}) and "files.share-revoke" ({entry, grant}): what the entry's
// lines offer now under that name, nothing else.
ShareController::Invoked ShareController::invoke_offer(const std::string& action, const Json& payload)
{
    // A non-object payload, a missing key or a non-string value all read as an empty string.
    auto text = [&](const char* key) {
        return payload.is_object() && payload.contains(key) && payload[key].is_string() ? payload[key].get<std::string>() : std::string();
    };
    const auto& entries = m_host.shown_folder().entries();
    auto index = index_by_identity(entries, text("entry"));
    if (!index)
        return std::unexpected(std::string(k_not_visible));
    const auto& entry = entries[*index];
    if (entry.is_folder || !entry.record_id)
        return std::unexpected(std::string(k_unavailable));
    bool service = service_of(entry).has_value();
    std::string wanted = text(action == "files.share" ? "offer" : "grant");
    // The lines are rebuilt with the current directory, service and clock, so only what is offered
    // at this moment can run, not what was offered when the action was published.
    for (const auto& line : sharing::share_offers(entry, m_identities, service, sharing::now_ns())) {
        if (const auto* offer = std::get_if<sharing::OfferChoice>(&line);
            offer && action == "files.share" && sharing::offer_operation(offer->offer) == wanted)
            return share(*index, offer->offer, offer->offer.person ? sharing::ShareChange::Person : sharing::ShareChange::Link);
        if (const auto* revoked = std::get_if<sharing::RevokeChoice>(&line);
            revoked && action == "files.share-revoke" && kavo_collab::uuid_text(revoked->grant_id) == wanted)
            return revoke(*index, revoked->grant_id);
    }
    // When nothing matched, a missing service is given as the reason first; otherwise the message
    // depends on which action was asked for.
    if (!service)
        return std::unexpected(i18n::t("files-sharing-unavailable"));
    return std::unexpected(action == "files.share" ? "this sharing offer is not available for the file" : "this grant is no longer active");
}

ShareController::Invoked ShareController::invoke_link(const Json& payload)
{
    // The payload is the entry identity string itself, not an object. Anything else reads as an
    // entry that is no longer visible.
    if (!payload.is_string())
        return std::unexpected(std::string(k_not_visible));
    auto index = index_by_identity(m_host.shown_folder().entries(), payload.get<std::string>());
    if (!index)
        return std::unexpected(std::string(k_not_visible));
    // The fixed one-time link offer starts as its own change kind.
    return share(*index, sharing::k_one_time_link, sharing::ShareChange::OneTimeLink);
}

}
