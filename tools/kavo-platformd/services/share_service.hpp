#pragma once

#include "store/record_store.hpp"

#include "kavo_services/unique_fd.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kavo_platformd {

// The share service on a Unix stream socket (0600, peers of our own uid only), published on the
// workspace root as user.kavo.share-control: one framed request and one framed response per
// connection. It grants a person access, makes bearer links of the form
// "kavo://share/RECORD-ID/GRANT-ID" that the received-file service admits (each admission uses
// the link once), and revokes grants, all in the record store, so that user.kavo.share shows
// them at once. Connections are served one after the other.
class ShareService {
public:
    static std::expected<std::unique_ptr<ShareService>, std::string> start(RecordStore& store, std::filesystem::path socket_path);
    // Stops serving, closes held connections and removes the socket file.
    ~ShareService();

private:
    ShareService(RecordStore& store, std::filesystem::path socket_path, kavo_services::UniqueFd listener);
    void run(std::stop_token stop);
    void serve(kavo_services::UniqueFd connection, std::stop_token stop);

    RecordStore& m_store;
    std::filesystem::path m_socket_path;
    kavo_services::UniqueFd m_listener;
    // Connections the script told us to leave unanswered; they stay open until we stop.
    std::vector<kavo_services::UniqueFd> m_silent;
    std::jthread m_thread;
};

// The control request "script_share": how the service answers from now on (README.md).
std::expected<nlohmann::ordered_json, std::string> script_share_service(const nlohmann::json& request);

}
