#include "kavo_testing/dav_server.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavo_testing {

namespace {

using namespace std::chrono_literals;

constexpr const char* k_apache = "/usr/sbin/apache2";
constexpr const char* k_modules = "/usr/lib/apache2/modules";
// The user a server started by root serves as.
constexpr uid_t k_server_id = 65534;
// Sanitizer builds on a loaded machine start slowly.
constexpr auto k_start_timeout = 30s;
constexpr int k_start_attempts = 3;

std::string errno_text(std::string_view step) { return fmt::format("{}: {}", step, std::strerror(errno)); }

// A port on 127.0.0.1 that nothing listens on right now. Another program may take it before
// the server does; the start is then retried with new ports.
std::expected<int, std::string> free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(errno_text("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    if (port < 0)
        return std::unexpected(errno_text("bind"));
    return port;
}

bool accepts_connections(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::expected<void, std::string> write_text(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        return std::unexpected("cannot write " + path.string());
    return {};
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::expected<void, std::string> run(const std::vector<std::string>& args, const std::string& input = {})
{
    ProgramResult result = run_program(args, input);
    if (result.status != 0)
        return std::unexpected(fmt::format("{} failed ({}): {}", args[0], result.status, result.err));
    return {};
}

// "GET /dav/a.txt 200 Basic …" or "… 200 -": the log format the configuration writes.
std::vector<LoggedRequest> parse_log(const std::string& text)
{
    std::vector<LoggedRequest> requests;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        LoggedRequest request;
        std::string credentials;
        if (fields >> request.method >> request.path >> request.status >> credentials) {
            request.had_credentials = credentials != "-";
            requests.push_back(std::move(request));
        }
    }
    return requests;
}


}

std::expected<std::unique_ptr<DavServer>, std::string> DavServer::start()
{
    auto root = make_private_folder("kavo-dav");
    if (!root)
        return std::unexpected(root.error());
    std::unique_ptr<DavServer> server(new DavServer(*root));
    auto janitor = CrashJanitor::watch(*root);
    if (!janitor)
        return std::unexpected(janitor.error());
    server->m_janitor = std::move(*janitor);
    for (auto step : {&DavServer::make_certificates, &DavServer::make_password_file, &DavServer::prepare_folders})
        if (auto done = (server.get()->*step)(); !done)
            return std::unexpected(done.error());
    std::string failures;
    for (int attempt = 0; attempt < k_start_attempts; ++attempt) {
        auto main = free_port();
        auto other = free_port();
        if (!main || !other)
            return std::unexpected(main ? other.error() : main.error());
        if (*main == *other)
            continue;
        server->m_port = *main;
        server->m_other_port = *other;
        if (auto config = server->write_config(); !config)
            return std::unexpected(config.error());
        auto launched = server->launch();
        if (launched)
            return server;
        failures += launched.error() + "\n";
    }
    return std::unexpected("apache2 did not start:\n" + failures);
}

DavServer::~DavServer() { stop(); }

void DavServer::stop()
{
    m_janitor.dismiss();
    m_server.stop();
    if (!m_root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
        m_root.clear();
    }
}

std::string DavServer::url(std::string_view path) const { return fmt::format("https://127.0.0.1:{}{}", m_port, path); }

std::string DavServer::other_url(std::string_view path) const
{
    return fmt::format("https://127.0.0.1:{}{}", m_other_port, path);
}

std::expected<void, std::string> DavServer::make_certificates()
{
    auto at = [this](const char* name) { return (m_root / name).string(); };
    const std::vector<std::string> ec_key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca{"openssl", "req", "-x509"};
    ca.insert(ca.end(), ec_key.begin(), ec_key.end());
    ca.insert(ca.end(), {"-keyout", at("ca.key"), "-out", at("ca.pem"), "-days", "2", "-subj", "/CN=Kavo Test CA",
                         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> request{"openssl", "req"};
    request.insert(request.end(), ec_key.begin(), ec_key.end());
    request.insert(request.end(), {"-keyout", at("server.key"), "-out", at("server.csr"), "-subj", "/CN=127.0.0.1"});
    if (auto written = write_text(m_root / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                                         "basicConstraints=CA:FALSE\n"
                                                         "extendedKeyUsage=serverAuth\n");
        !written)
        return written;
    for (const auto& args : {ca, request})
        if (auto done = run(args); !done)
            return done;
    return run({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                "-set_serial", "1", "-days", "2", "-extfile", at("server.ext"), "-out", at("server.pem")});
}

std::expected<void, std::string> DavServer::make_password_file()
{
    ProgramResult hash = run_program({"openssl", "passwd", "-apr1", "-stdin"}, m_password + "\n");
    if (hash.status != 0)
        return std::unexpected("openssl passwd failed: " + hash.err);
    return write_text(m_root / "users", m_user + ":" + hash.out);
}

std::expected<void, std::string> DavServer::prepare_folders()
{
    std::error_code ec;
    for (const char* folder : {"dav", "lock", "htdocs", "logs", "run", "cgi"})
        std::filesystem::create_directory(m_root / folder, ec);
    if (ec)
        return std::unexpected("cannot create the server's folders: " + ec.message());
    // GET /dav/stream/BYTES answers BYTES zero bytes without a length: the server sends them in
    // chunks.
    if (auto written = write_text(m_root / "cgi" / "zeros",
                                  "#!/bin/sh\n"
                                  "printf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\n"
                                  "exec head -c \"${PATH_INFO#/}\" /dev/zero\n");
        !written)
        return written;
    ::chmod((m_root / "cgi" / "zeros").c_str(), 0755);
    if (::geteuid() == 0) {
        // The server's user reaches its folders through the private root but reads nothing else.
        ::chmod(m_root.c_str(), 0711);
        hand_to_server(dav_root());
        hand_to_server(m_root / "lock");
        ::chmod((m_root / "users").c_str(), 0644);
    }
    return {};
}

void DavServer::hand_to_server(const std::filesystem::path& path) const
{
    if (::geteuid() == 0 && ::lchown(path.c_str(), k_server_id, k_server_id) != 0)
        throw std::runtime_error(errno_text("chown " + path.string()));
}

std::expected<void, std::string> DavServer::write_config()
{
    std::string root = m_root.string();
    std::string modules;
    for (const char* module : {"mpm_prefork", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user",
                               "alias", "dav", "dav_fs", "ssl", "cgi"})
        modules += fmt::format("LoadModule {0}_module {1}/mod_{0}.so\n", module, k_modules);
    std::string chain;
    for (int n = 9; n >= 2; --n)
        chain += fmt::format("  RedirectMatch 302 ^/chain/{}/(.*)$ https://127.0.0.1:{}/chain/{}/$1\n", n, m_port, n - 1);
    chain += fmt::format("  RedirectMatch 302 ^/chain/1/(.*)$ https://127.0.0.1:{}/dav/$1\n", m_port);
    std::string server_user = ::geteuid() == 0 ? fmt::format("User #{0}\nGroup #{0}\n", k_server_id) : std::string();

    std::string config = fmt::format(R"(ServerRoot "{root}"
PidFile "{root}/run/httpd.pid"
DefaultRuntimeDir "{root}/run"
Mutex file:{root}/run default
ErrorLog "{root}/logs/error.log"
LogLevel warn
{modules}{server_user}ServerName 127.0.0.1
Listen 127.0.0.1:{port}
Listen 127.0.0.1:{other}
KeepAlive Off
Timeout 30
SSLSessionCache none
DavLockDB "{root}/lock/davlock"
LogFormat "%m %U %>s %{{Authorization}}i" probe

<VirtualHost 127.0.0.1:{port}>
  SSLEngine on
  SSLCertificateFile "{root}/server.pem"
  SSLCertificateKeyFile "{root}/server.key"
  CustomLog "{root}/logs/main.log" probe
  DocumentRoot "{root}/htdocs"
  ScriptAlias /dav/stream/ "{root}/cgi/"
  Alias /dav "{root}/dav"
  Alias /remote.php/dav/files/{user} "{root}/dav"
  <Directory "{root}/dav">
    Dav On
    AuthType Basic
    AuthName "Kavo test"
    AuthUserFile "{root}/users"
    Require valid-user
  </Directory>
  <Directory "{root}/dav/forbidden">
    Require all denied
  </Directory>
  <Directory "{root}/cgi">
    Options +ExecCGI
    Require all granted
  </Directory>
  RedirectMatch 302 ^/same/(.*)$ https://127.0.0.1:{port}/dav/$1
  RedirectMatch 303 ^/see-other/(.*)$ https://127.0.0.1:{port}/dav/$1
  RedirectMatch 302 ^/loop$ https://127.0.0.1:{port}/loop
  RedirectMatch 302 ^/other-port/(.*)$ https://127.0.0.1:{other}/$1
  RedirectMatch 302 ^/other-host/(.*)$ https://localhost:{port}/dav/$1
  RedirectMatch 302 ^/plain-http/(.*)$ http://127.0.0.1:{port}/dav/$1
{chain}</VirtualHost>

<VirtualHost 127.0.0.1:{other}>
  SSLEngine on
  SSLCertificateFile "{root}/server.pem"
  SSLCertificateKeyFile "{root}/server.key"
  CustomLog "{root}/logs/other.log" probe
  DocumentRoot "{root}/htdocs"
</VirtualHost>
)",
                                     fmt::arg("root", root), fmt::arg("modules", modules),
                                     fmt::arg("server_user", server_user), fmt::arg("port", m_port),
                                     fmt::arg("other", m_other_port), fmt::arg("chain", chain),
                                     fmt::arg("user", m_user));
    return write_text(m_root / "httpd.conf", config);
}

std::string DavServer::startup_messages() const
{
    return read_text(m_root / "logs/stderr.log") + read_text(m_root / "logs/error.log");
}

std::expected<void, std::string> DavServer::launch()
{
    // -X: one process in the foreground, which a test can end with one signal.
    auto server = ChildProcess::start({.args = {k_apache, "-X", "-d", m_root.string(), "-f", (m_root / "httpd.conf").string()},
                                       .environment = {},
                                       .input = {},
                                       .output = m_root / "logs/stderr.log"});
    if (!server)
        return std::unexpected(server.error());
    m_server = std::move(*server);
    // The server drops to another user, which ends the parent-death signal it was started with.
    m_janitor.track(m_server.pid());
    bool up = wait_until([this] { return !m_server.running() || (accepts_connections(m_port) && accepts_connections(m_other_port)); },
                         std::chrono::duration_cast<std::chrono::milliseconds>(k_start_timeout));
    if (up && m_server.running())
        return {};
    m_server.stop();
    return std::unexpected(startup_messages());
}

std::filesystem::path DavServer::put_file(const std::filesystem::path& relative, std::string_view content)
{
    std::filesystem::path path = dav_root() / relative;
    put_folder(relative.parent_path());
    if (auto written = write_text(path, content); !written)
        throw std::runtime_error(written.error());
    hand_to_server(path);
    return path;
}

std::filesystem::path DavServer::put_folder(const std::filesystem::path& relative)
{
    std::filesystem::path path = dav_root();
    for (const auto& part : relative) {
        path /= part;
        if (std::filesystem::create_directory(path))
            hand_to_server(path);
    }
    return path;
}

std::vector<LoggedRequest> DavServer::requests() const { return parse_log(read_text(m_root / "logs/main.log")); }

std::vector<LoggedRequest> DavServer::other_requests() const { return parse_log(read_text(m_root / "logs/other.log")); }

}
