#pragma once

#include "kavo_testing/child_process.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavo_testing {

// One request as the server logged it.
struct LoggedRequest {
    std::string method;
    std::string path;
    int status = 0;
    // Whether the request carried an Authorization header.
    bool had_credentials = false;
};

// Apache httpd with mod_dav over HTTPS on 127.0.0.1, for one test. Everything lives in a
// private folder under $TMPDIR: a test CA and the server's certificate (made with openssl), the
// configuration, the logs and the served folder; stopping, which the destructor does, ends the
// server and removes the folder, and so does a janitor when the test process dies without
// stopping. Under root the server drops to uid 65534 and owns what it serves.
//
// The main origin, https://127.0.0.1:port(), answers:
//   /dav/…               the DAV folder (dav_root()), Basic auth with user() and password()
//   /remote.php/dav/files/USER/…  the same folder where a Nextcloud server has it (USER = user())
//   /dav/forbidden/…     403 for everyone
//   /dav/stream/zeros/N  N zero bytes, sent in chunks without a length
//   /same/P              302 to /dav/P on the same origin
//   /see-other/P         303 to /dav/P on the same origin
//   /chain/N/P           N redirects in a row (N from 1 to 9) before it reaches /dav/P
//   /loop                302 to itself
//   /other-port/P        302 to https://127.0.0.1:other_port()/P, another origin
//   /other-host/P        302 to https://localhost:port()/dav/P: the same server under another name
//   /plain-http/P        302 to http://127.0.0.1:port()/dav/P
// The second origin, https://127.0.0.1:other_port(), serves nothing; it only logs.
class DavServer {
public:
    static std::expected<std::unique_ptr<DavServer>, std::string> start();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;
    ~DavServer();

    int port() const { return m_port; }
    int other_port() const { return m_other_port; }
    // "https://127.0.0.1:PORT" + path.
    std::string url(std::string_view path) const;
    std::string other_url(std::string_view path) const;
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    // The test CA in PEM; no system store trusts it.
    std::filesystem::path ca_file() const { return m_root / "ca.pem"; }
    std::filesystem::path dav_root() const { return m_root / "dav"; }

    // Creates a file (and its folders) in the served folder, owned by the server's user.
    std::filesystem::path put_file(const std::filesystem::path& relative, std::string_view content);
    std::filesystem::path put_folder(const std::filesystem::path& relative);

    // The requests each origin logged so far, in order. The server answers one request after
    // the other and logs each just after its answer, so the last answer a client got may not
    // be in the log yet.
    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> other_requests() const;

    // Ends the server and removes its folder. Safe to call twice.
    void stop();

private:
    explicit DavServer(std::filesystem::path root) : m_root(std::move(root)) { }
    std::expected<void, std::string> make_certificates();
    std::expected<void, std::string> make_password_file();
    std::expected<void, std::string> prepare_folders();
    std::expected<void, std::string> write_config();
    std::expected<void, std::string> launch();
    std::string startup_messages() const;
    void hand_to_server(const std::filesystem::path& path) const;

    std::filesystem::path m_root;
    int m_port = 0;
    int m_other_port = 0;
    std::string m_user = "ann";
    std::string m_password = "correct horse";
    ChildProcess m_server;
    CrashJanitor m_janitor;
};

}
