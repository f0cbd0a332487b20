#include "received_shares/admission.hpp"
#include "received_shares/received_protocol.hpp"
#include "service_channel/scripted_service.hpp"

#include <gtest/gtest.h>

using namespace files::received_shares;
using files::service_channel::Refusal;
using files::service_channel::ServiceClient;
using files::service_channel::testing::framed_value;
using files::service_channel::testing::ScriptedService;

namespace {

ServiceClient lent(int fd)
{
    return ServiceClient::received_file([fd](std::string_view name) -> std::optional<int> {
        if (name == "kavo-fs")
            return fd;
        return std::nullopt;
    });
}

ReceivedResponseEnvelope answer(ReceivedResponse body) { return {1, std::move(body)}; }

}

TEST(ReceivedAdmission, SendsTheLinkAndMapsEveryAnswer)
{
    struct Case {
        const char* name;
        ReceivedResponseEnvelope response;
        AdmissionOutcome outcome;
    } cases[] = {
        {"admitted with a ready mount", answer(Admitted{"/run/shares/a", true, {}, {}}), Admission{"/run/shares/a", true}},
        {"admitted while the mount starts", answer(Admitted{"/run/shares/a", false, {}, {}}), Admission{"/run/shares/a", false}},
        {"admitted without a location", answer(Admitted{std::nullopt, true, {}, {}}), Admission{std::nullopt, true}},
        {"refused with code 7", answer(Refusal{7}), std::unexpected("Received-file service refused the link (7)")},
        {"another kind of response", answer(Alive{}), std::unexpected("Received-file service returned the wrong response")},
        {"a relative location", answer(Admitted{"shares/a", true, {}, {}}),
         std::unexpected("Received-file service returned an invalid response")},
        {"an empty location", answer(Admitted{"", true, {}, {}}),
         std::unexpected("Received-file service returned an invalid response")},
        {"a location with a NUL", answer(Admitted{std::string("/run/a\0/b", 9), true, {}, {}}),
         std::unexpected("Received-file service returned an invalid response")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedService service(framed_value(c.response));
        EXPECT_EQ(admit_received_link("kavo://share/x y", lent(service.client_fd())), c.outcome);
        ASSERT_TRUE(service.request());
        auto sent = files::service_channel::decode<ReceivedRequestEnvelope>(*service.request());
        EXPECT_EQ(sent, (ReceivedRequestEnvelope{1, AdmitLink{"kavo://share/x y"}}));
    }
}
