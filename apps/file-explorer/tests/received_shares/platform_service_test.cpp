// Admission against the platform simulator's received-file service: the client and a service
// written apart from it, talking over a real socket.
#include "received_shares/admission.hpp"

#include "kavo_services/unique_fd.hpp"
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

using namespace files::received_shares;
using files::service_channel::ServiceClient;
using nlohmann::json;

namespace {

constexpr const char* k_plan_id = "11111111-1111-4111-8111-111111111111";
constexpr const char* k_docs_id = "22222222-2222-4222-8222-222222222222";

// A fresh connection to the service, lent to the client the way the platform hands it over.
AdmissionOutcome admit(const kavo_testing::PlatformDaemon& daemon, const std::string& link)
{
    auto path = daemon.runtime() / "received.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    kavo_services::UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int fd = connection.get();
    return admit_received_link(link, ServiceClient::received_file([fd](std::string_view name) -> std::optional<int> {
        if (name == "kavo-fs")
            return fd;
        return std::nullopt;
    }));
}

}

TEST(ReceivedFromPlatform, AdmitsLinksToWorkspaceFilesAndFollowsTheScript)
{
    auto daemon = kavo_testing::PlatformDaemon::start(
        {{"records", {{{"path", "Docs"}, {"folder", true}, {"id", k_docs_id}},
                      {{"path", "Docs/plan.md"}, {"content", "# Plan\n"}, {"id", k_plan_id}}}}});
    ASSERT_TRUE(daemon) << daemon.error();
    const std::string plan_link = std::string("kavo://share/") + k_plan_id;
    const auto docs = (*daemon)->at("Docs");

    struct Case {
        const char* name;
        json script;
        std::string link;
        AdmissionOutcome outcome;
    } cases[] = {
        {"a file of the workspace", {{"answer", "normal"}}, plan_link, Admission{docs, true}},
        {"upper-case id", {{"answer", "normal"}}, "kavo://share/11111111-1111-4111-8111-111111111111", Admission{docs, true}},
        {"not a share link", {{"answer", "normal"}}, "https://example.org/x",
         std::unexpected("Received-file service refused the link (1)")},
        {"an unknown share", {{"answer", "normal"}}, "kavo://share/33333333-3333-4333-8333-333333333333",
         std::unexpected("Received-file service refused the link (2)")},
        {"a folder", {{"answer", "normal"}}, std::string("kavo://share/") + k_docs_id,
         std::unexpected("Received-file service refused the link (3)")},
        {"scripted refusal", {{"answer", "refuse"}, {"code", 7}}, plan_link,
         std::unexpected("Received-file service refused the link (7)")},
        {"mount not ready", {{"answer", "not_ready"}}, plan_link, Admission{docs, false}},
        {"no location", {{"answer", "no_location"}}, plan_link, Admission{std::nullopt, true}},
        {"wrong response", {{"answer", "wrong_response"}}, plan_link,
         std::unexpected("Received-file service returned the wrong response")},
        {"a trailing byte", {{"answer", "trailing_byte"}}, plan_link,
         std::unexpected("Received-file service returned an invalid response")},
        {"an oversized length", {{"answer", "oversized"}}, plan_link,
         std::unexpected("Received-file service returned an oversized response")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script["op"] = "script_received";
        (*daemon)->ctl_result(c.script);
        EXPECT_EQ(admit(**daemon, c.link), c.outcome);
    }
    EXPECT_FALSE((*daemon)->ctl({{"op", "script_received"}, {"answer", "refuse"}, {"code", 256}})->at("ok"));
}
