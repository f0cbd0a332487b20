#pragma once

#include "jobs/job_runner.hpp"
#include "jobs/operation_gate.hpp"
#include "sharing/identity_directory.hpp"
#include "sharing/share_offers.hpp"
#include "sharing/share_protocol.hpp"

#include <expected>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace files::sharing {

// Which change a request makes; it decides the texts while it runs and the response it accepts.
enum class ShareChange : uint8_t { Person, Link, OneTimeLink, Revoke };

// A finished exchange: the service's response, or the message of why there is none.
struct ShareExchange {
    ShareChange change = ShareChange::Link;
    std::filesystem::path path;  // the shared file
    std::optional<PublicKey> person;  // whom a person grant is for
    std::expected<ShareResponseEnvelope, std::string> response;
};

// What the window does with a finished exchange.
struct ShareOutcome {
    std::string status;
    bool failed = false;
    // The link to put on the clipboard.
    std::optional<std::string> clipboard;
    // The file whose sharing projection is to be read again.
    std::optional<std::filesystem::path> reread;
    // For an invoker: the link text, the grant, or the revoke flag.
    nlohmann::ordered_json result;
};

// The result id an invoker sees for a failed sharing change.
inline constexpr std::string_view k_share_failed = "files.share_failed";

// The outcome of a finished exchange; people are named from `directory`.
ShareOutcome apply_share_outcome(const ShareExchange& exchange, const IdentityDirectory& directory);

// Creates and revokes grants through the share service: one exchange at a time on a detached
// worker (a service that never answers keeps only that worker waiting), under the window's
// operation gate; the outcome is taken on the UI thread during sync.
class SharingController {
public:
    explicit SharingController(std::function<void()> wake = kavo_ui::wake) : m_jobs(std::move(wake)) { }

    // What starting a change gives now: the progress text while it runs, or the reason it was
    // not sent.
    struct Started {
        std::string status;
        bool running = false;
    };

    // Validates the offer for the file with that record and, when it is sound, sends it to the
    // service listening at `socket`. A one-time link is the fixed offer k_one_time_link.
    Started create_share(const std::filesystem::path& path, const collab::Uuid& record_id, const std::filesystem::path& socket,
                         const ShareOffer& offer, const IdentityDirectory& directory, jobs::OperationGate& gate,
                         ShareChange change_kind = ShareChange::Link);
    Started revoke_grant(const std::filesystem::path& path, const collab::Uuid& grant_id, const std::filesystem::path& socket,
                         jobs::OperationGate& gate);

    std::optional<ShareExchange> take() { return m_jobs.take(); }
    bool running() const { return m_jobs.running(); }

private:
    Started launch(ShareChange change, std::filesystem::path path, std::optional<PublicKey> person, const std::filesystem::path& socket,
                   ShareRequest request, std::string progress, jobs::OperationGate& gate);

    jobs::JobRunner<ShareExchange> m_jobs;
    // The kind of the change that runs, which the refusal of a second one names.
    ShareChange m_change = ShareChange::Link;
};

}
