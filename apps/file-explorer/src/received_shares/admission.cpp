#include "received_shares/admission.hpp"

#include "i18n/catalog.hpp"
#include "received_shares/received_protocol.hpp"

namespace files::received_shares {

namespace {

using service_channel::ExchangeFailure;

// A location the window can open: an absolute path. Anything else would be resolved against
// whatever folder the process runs in, or cut short at a NUL, and open the wrong place.
bool usable_location(const std::string& location)
{
    return location.starts_with('/') && location.find('\0') == std::string::npos;
}

}

AdmissionOutcome admit_received_link(std::string_view link)
{
    return admit_received_link(link, service_channel::ServiceClient::received_file());
}

AdmissionOutcome admit_received_link(std::string_view link, const service_channel::ServiceClient& client)
{
    ReceivedRequestEnvelope request{k_received_schema_version, AdmitLink{std::string(link)}};
    auto response = client.exchange<ReceivedResponseEnvelope>(request);
    if (!response)
        return std::unexpected(response.error());
    auto* admitted = std::get_if<Admitted>(&response->body);
    if (!admitted)
        return std::unexpected(i18n::t("files-received-wrong-response"));
    Admission admission{std::nullopt, admitted->mount_ready};
    if (admitted->mount_location) {
        if (!usable_location(*admitted->mount_location))
            return std::unexpected(
                service_channel::exchange_message(client.kind(), ExchangeFailure::ResponseInvalid, {}));
        admission.mount_location = std::filesystem::path(*admitted->mount_location);
    }
    return admission;
}

}
