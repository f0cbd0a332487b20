/*
 * Tests SharingController against ScriptedService, which answers a request with one fixed framed
 * reply and keeps the request it got, reached through a Linux abstract socket name. create_share
 * and revoke_grant return a progress status and leave the OperationGate busy while a worker runs.
 * take() yields the finished exchange, and apply_share_outcome turns it into a status, a failure
 * flag, clipboard text and a file to reread. One change runs per controller, and a busy gate
 * refuses other controllers.
 */
#include "sharing/sharing_controller.hpp"

#include "service_channel/scripted_service.hpp"
#include "sharing/identity_fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using namespace files::sharing;
using files::service_channel::Refusal;
using files::service_channel::testing::ScriptedService;
using files::service_channel::testing::framed_value;

namespace {

const files::collab::Uuid k_record{0x62, 0x2a, 0x60, 0x97, 0x67, 0xae, 0x46, 0x50, 0x93, 0xec, 0xda, 0xf3, 0x08, 0xdd, 0x15, 0x4f};
const files::collab::Uuid k_grant{0x11, 0x22};
const std::filesystem::path k_file = "/w/plan.txt";

std::string abstract_name()
{
    // The process id and a counter give each service a name no other test or process is using.
    static int n = 0;
    return "kavo-sharing-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// A leading NUL byte puts the name in the Linux abstract socket namespace, with no file on disk.
std::filesystem::path socket_of(const std::string& name) { return std::string(1, '\0') + name; }

// Wraps the body in an envelope with the current schema version and frames it as the service
// would.
std::vector<uint8_t> answer(ShareResponse body) { return framed_value(ShareResponseEnvelope{k_share_schema_version, std::move(body)}); }

// The finished exchange, waiting for the worker as the window's sync would.
ShareExchange finished(SharingController& sharing)
{
    // Waits about ten seconds at most; on timeout it records a failure and returns an empty
    // exchange.
    for (int i = 0; i < 2000; ++i) {
        if (auto done = sharing.take())
            return std::move(*done);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the exchange did not finish";
    return {};
}

ShareRequestEnvelope sent(ScriptedService& service)
{
    // Assumes the service received a request; a decode failure is recorded and an empty envelope
    // returned.
    auto decoded = files::service_channel::decode<ShareRequestEnvelope>(*service.request());
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded.value_or(ShareRequestEnvelope{});
}

}

TEST(SharingController, OneTimeLinkSendsViewForADayWithOneUseAndCopiesTheLink)
{
    std::string name = abstract_name();
    ScriptedService service(name, answer(LinkCreated{"kavo-share:abc"}));
    files::jobs::OperationGate gate;
    SharingController sharing([] {});
    // before and after bracket the call, so the one-day expiry must fall between them.
    uint64_t before = now_ms();
    auto started = sharing.create_share(k_file, k_record, socket_of(name), k_one_time_link, {}, gate, ShareChange::OneTimeLink);
    uint64_t after = now_ms();
    EXPECT_TRUE(started.running);
    EXPECT_EQ(started.status, "Creating a one-time share link…");
    // The gate stays busy until the outcome is taken and applied.
    EXPECT_TRUE(gate.busy());

    auto outcome = apply_share_outcome(finished(sharing), {});
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(outcome.status, "Share link copied to the clipboard");
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.clipboard, "kavo-share:abc");
    EXPECT_EQ(outcome.reread, k_file);

    auto request = sent(service);
    EXPECT_EQ(request.schema_version, 2);
    auto link = std::get<CreateBearerLink>(request.body);
    EXPECT_EQ(link.record_id.bytes, k_record);
    EXPECT_EQ(link.permission, 0);
    EXPECT_EQ(link.max_redemptions, 1u);
    EXPECT_GE(link.expires_at_ms, before + 86'400'000);
    EXPECT_LE(link.expires_at_ms, after + 86'400'000);
}

TEST(SharingController, EachResponseBecomesItsStatus)
{
    auto folks = identity_fixtures::people({1});
    folks[0].name = "Ada";
    // One nanosecond after issue is enough for Ada's certificate to be in force.
    auto directory = *parse_identity_directory(identity_fixtures::directory_text(folks), identity_fixtures::k_issued_ns + 1);
    ShareOffer person{folks[0].root.public_key, std::vector<PublicKey>{folks[0].devices[0].public_key}, SharePermission::View, ShareExpiry::Day, {}};
    ShareOffer link{std::nullopt, std::nullopt, SharePermission::Edit, ShareExpiry::Week, {ShareUses::Kind::Bounded, 10}};

    struct Case {
        const char* name;
        std::optional<ShareOffer> offer;  // none: revoke
        std::vector<uint8_t> answer;
        std::string progress;
        std::string status;
        bool failed;
    };
    const Case cases[] = {
        {"delivered", person, answer(GrantCreated{{k_grant}, true}), "Sharing with Ada…", "Shared with Ada and delivered to their devices", false},
        {"pending", person, answer(GrantCreated{{k_grant}, false}), "Sharing with Ada…", "Shared with Ada; delivery to their devices is pending", false},
        {"a link for a person", person, answer(LinkCreated{"x"}), "Sharing with Ada…", "Share service returned the wrong response", true},
        {"a grant for a link", link, answer(GrantCreated{{k_grant}, true}), "Creating share link…", "Share service returned the wrong response", true},
        {"refused", link, answer(Refusal{7}), "Creating share link…", "Share service refused the request (7)", true},
        {"revoked", std::nullopt, answer(RevokeResult{true}), "Revoking access…", "Access revoked", false},
        {"no longer active", std::nullopt, answer(RevokeResult{false}), "Revoking access…", "That share was no longer active", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = abstract_name();
        ScriptedService service(name, c.answer);
        files::jobs::OperationGate gate;
        SharingController sharing([] {});
        auto started = c.offer ? sharing.create_share(k_file, k_record, socket_of(name), *c.offer, directory, gate)
                               : sharing.revoke_grant(k_file, k_grant, socket_of(name), gate);
        EXPECT_EQ(started.status, c.progress);
        auto outcome = apply_share_outcome(finished(sharing), directory);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.failed, c.failed);
        EXPECT_EQ(outcome.reread.has_value(), !c.failed) << "only a success reads the projection again";
        if (!c.offer) {
            EXPECT_EQ(std::get<RevokeGrant>(sent(service).body).grant_id.bytes, k_grant);
        }
    }
}

TEST(SharingController, OneChangeAtATime)
{
    std::string name = abstract_name();
    // Whatever the service does, the change stays outstanding until the window takes its outcome.
    ScriptedService silent(name, {});
    files::jobs::OperationGate gate;
    SharingController sharing([] {});
    ShareOffer link{std::nullopt, std::nullopt, SharePermission::View, ShareExpiry::Day, {ShareUses::Kind::OneUse, 0}};
    ASSERT_TRUE(sharing.create_share(k_file, k_record, socket_of(name), link, {}, gate).running);
    // While a change is running, both a second share and a revoke get the running change's
    // message.
    EXPECT_EQ(sharing.create_share(k_file, k_record, socket_of(name), link, {}, gate).status, "A share link is already being created");
    EXPECT_EQ(sharing.revoke_grant(k_file, k_grant, socket_of(name), gate).status, "A share link is already being created");

    SharingController other([] {});
    // A second controller sharing the busy gate is refused by the gate itself.
    EXPECT_EQ(other.revoke_grant(k_file, k_grant, socket_of(name), gate).status, "another file operation is still running");
    silent.close_client();
}
