#pragma once

#include "store/record_store.hpp"

#include "kavo_services/unique_fd.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace kavo_platformd {

// The received-file service on a Unix stream socket (0600, peers of our own uid only): one
// framed request and one framed response per connection. It admits links of the form
// "kavo://share/RECORD-ID" that name a file of the workspace and answers with the folder of
// the mount that holds it. Connections are served one after the other.
class ReceivedService {
public:
    static std::expected<std::unique_ptr<ReceivedService>, std::string> start(RecordStore& store,
                                                                              std::filesystem::path socket_path,
                                                                              std::filesystem::path mount);
    // Stops serving, closes held connections and removes the socket file.
    ~ReceivedService();

private:
    ReceivedService(RecordStore& store, std::filesystem::path socket_path, std::filesystem::path mount,
                    kavo_services::UniqueFd listener);
    void run(std::stop_token stop);
    void serve(kavo_services::UniqueFd connection, std::stop_token stop);

    RecordStore& m_store;
    std::filesystem::path m_socket_path;
    std::filesystem::path m_mount;
    kavo_services::UniqueFd m_listener;
    // Connections the script told us to leave unanswered; they stay open until we stop.
    std::vector<kavo_services::UniqueFd> m_silent;
    std::array<uint8_t, 16> m_workspace_id{};
    std::jthread m_thread;
};

// The control request "script_received": how the service answers from now on (README.md).
std::expected<nlohmann::ordered_json, std::string> script_received_service(const nlohmann::json& request);

}
