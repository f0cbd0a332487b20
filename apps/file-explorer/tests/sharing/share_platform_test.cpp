// Sharing against the platform simulator's share service: the client and a service written apart
// from it, talking over a real socket, with the grants read back from the workspace.
#include "sharing/sharing_controller.hpp"

#include "model/projection_readers.hpp"
#include "received_shares/admission.hpp"
#include "sharing/identity_fixtures.hpp"

#include "kavo_services/unique_fd.hpp"
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

using namespace files::sharing;
using files::collab::GrantStatus;
using nlohmann::json;

namespace {

// The simulator assigns this id to plan.md, so the client reads it back as the record id.
constexpr const char* k_plan_id = "11111111-1111-4111-8111-111111111111";

// Redeems a link through the simulator's received-file socket, connected by hand and handed to the
// client under the name "kavo-fs".
files::received_shares::AdmissionOutcome admit(const kavo_testing::PlatformDaemon& daemon, const std::string& link)
{
    auto path = daemon.runtime() / "received.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so the copied path stays NUL-terminated as long as it is
    // shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    kavo_services::UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int fd = connection.get();
    return files::received_shares::admit_received_link(link, files::service_channel::ServiceClient::received_file(
                                                                 [fd](std::string_view name) -> std::optional<int> {
                                                                     if (name == "kavo-fs")
                                                                         return fd;
                                                                     return std::nullopt;
                                                                 }));
}

// Members are initialized in declaration order: file needs daemon, and record needs file, so
// reordering them would read uninitialized members.
struct Sharing {
    Sharing(const kavo_testing::PlatformDaemon& d, IdentityDirectory people = {}) : daemon(d), directory(std::move(people)) { }

    const kavo_testing::PlatformDaemon& daemon;
    IdentityDirectory directory;
    files::jobs::OperationGate gate;
    SharingController controller{[] {}};
    std::filesystem::path file = daemon.at("plan.md");
    // The record id is dereferenced without a check, so plan.md must carry one in the simulator's
    // workspace.
    files::collab::Uuid record = *files::collab::read_record_id(file.c_str());

    std::filesystem::path socket() const
    {
        // The share service's socket is found from the workspace control for the file.
        // "/nonexistent" makes a missing control fail the request instead of the test crashing.
        auto control = files::collab::read_share_control(file, {daemon.mount()});
        EXPECT_TRUE(control) << "the workspace root publishes the share service";
        return control.value_or("/nonexistent");
    }

    ShareOutcome finish(const SharingController::Started& started)
    {
        EXPECT_TRUE(started.running) << started.status;
        // Polls for up to 2000 × 5 ms, about ten seconds, before giving up.
        for (int i = 0; i < 2000 && started.running; ++i) {
            if (auto done = controller.take())
                return apply_share_outcome(*done, directory);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A timeout becomes a failed outcome carrying the progress status.
        ShareOutcome unfinished;
        unfinished.status = started.status;
        unfinished.failed = true;
        return unfinished;
    }
    ShareOutcome share(const ShareOffer& offer, ShareChange kind = ShareChange::Link)
    {
        return finish(controller.create_share(file, record, socket(), offer, directory, gate, kind));
    }
    ShareOutcome revoke(const files::collab::Uuid& grant) { return finish(controller.revoke_grant(file, grant, socket(), gate)); }
    std::vector<files::collab::ShareGrantProjection> grants() const
    {
        auto share = files::collab::read_share(file);
        return share ? share->grants : std::vector<files::collab::ShareGrantProjection>{};
    }
};

}

TEST(SharingWithPlatform, AOneTimeLinkIsAdmittedOnceThenExhausted)
{
    auto daemon = kavo_testing::PlatformDaemon::start({{"records", {{{"path", "plan.md"}, {"content", "# Plan\n"}, {"id", k_plan_id}}}}});
    ASSERT_TRUE(daemon) << daemon.error();
    Sharing s(**daemon);

    // A one-time link should come back as clipboard text and show up as one active grant for
    // nobody in particular, with one redemption allowed.
    auto made = s.share(k_one_time_link, ShareChange::OneTimeLink);
    ASSERT_FALSE(made.failed) << made.status;
    ASSERT_TRUE(made.clipboard);
    auto grants = s.grants();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].status, GrantStatus::Active);
    EXPECT_EQ(grants[0].max_redemptions, 1u);
    EXPECT_FALSE(grants[0].subject.person);

    // The first admission uses up the grant, which is read back as exhausted with one redemption,
    // so the second is refused with code 6.
    EXPECT_TRUE(admit(**daemon, *made.clipboard));
    EXPECT_EQ(s.grants()[0].status, GrantStatus::Exhausted);
    EXPECT_EQ(s.grants()[0].redemptions, 1u);
    EXPECT_EQ(admit(**daemon, *made.clipboard), std::unexpected("Received-file service refused the link (6)"));
}

TEST(SharingWithPlatform, PersonGrantsAreMadeAndRevokedAndTheScriptBendsTheAnswers)
{
    auto daemon = kavo_testing::PlatformDaemon::start({{"records", {{{"path", "plan.md"}, {"content", "# Plan\n"}, {"id", k_plan_id}}}}});
    ASSERT_TRUE(daemon) << daemon.error();
    auto folks = identity_fixtures::people({2});
    folks[0].name = "Ada";
    // Parsing at the current time keeps the fixture certificates, issued at a fixed past time and
    // without expiry, in force.
    Sharing s(**daemon, *parse_identity_directory(identity_fixtures::directory_text(folks), now_ns()));
    // Ada's offer carries both of her certified devices for a week, editable, with no use limit.
    ShareOffer to_ada{folks[0].root.public_key, s.directory.people[0].delivery_keys(now_ns()), SharePermission::Edit, ShareExpiry::Week, {}};

    EXPECT_EQ(s.share(to_ada).status, "Shared with Ada and delivered to their devices");
    auto grants = s.grants();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].subject.person, folks[0].root.public_key);
    EXPECT_EQ(grants[0].permission, files::collab::SharePermission::Edit);
    EXPECT_EQ(s.revoke(grants[0].grant_id).status, "Access revoked");
    EXPECT_EQ(s.grants()[0].status, GrantStatus::Revoked);
    // Revoking a grant that is already revoked reports it as no longer active, not as a failure.
    EXPECT_EQ(s.revoke(grants[0].grant_id).status, "That share was no longer active");

    struct Case {
        json script;
        std::string status;
    } cases[] = {
        {{{"answer", "pending"}}, "Shared with Ada; delivery to their devices is pending"},
        {{{"answer", "refuse"}, {"code", 9}}, "Share service refused the request (9)"},
        {{{"answer", "wrong_response"}}, "Share service returned the wrong response"},
        {{{"answer", "trailing_byte"}}, "Invalid share-service response: 1 trailing bytes after value"},
    };
    for (auto& c : cases) {
        // Each case scripts the simulator's answer to the next share request, so the same offer
        // maps to a different status.
        c.script["op"] = "script_share";
        (*daemon)->ctl_result(c.script);
        EXPECT_EQ(s.share(to_ada).status, c.status) << c.script.dump();
    }
}
