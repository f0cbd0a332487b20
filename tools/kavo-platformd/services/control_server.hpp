#pragma once

#include "store/record_store.hpp"

#include "kavo_services/unique_fd.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kavo_platformd {

// The control socket: a Unix stream socket (0600) that answers one JSON request line with one
// reply line, for tests and scripts that seed, drive and inspect the platform. Connections are
// served one after the other; only peers with our own uid are served.
class ControlServer {
public:
    static std::expected<std::unique_ptr<ControlServer>, std::string> start(RecordStore& store,
                                                                            std::filesystem::path socket_path,
                                                                            std::string mount);
    // Stops serving and removes the socket file.
    ~ControlServer();

private:
    ControlServer(RecordStore& store, std::filesystem::path socket_path, std::string mount, kavo_services::UniqueFd listener);
    void run(std::stop_token stop);
    void serve(int connection, std::stop_token stop);

    RecordStore& m_store;
    std::filesystem::path m_socket_path;
    std::string m_mount;
    kavo_services::UniqueFd m_listener;
    std::jthread m_thread;
};

}
