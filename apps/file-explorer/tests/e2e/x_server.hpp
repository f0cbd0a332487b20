#pragma once

#include "e2e/child_process.hpp"

#include <cerrno>
#include <expected>
#include <memory>

// A private X server for tests that need real window-system input: Xvfb on a display number it
// picks itself, so parallel test programs never share or collide on a display.
namespace files::e2e {

class XServer {
public:
    // Starts Xvfb with one screen of `width` × `height` at 96 dpi (so the toolkit's logical
    // pixels are the server's pixels) and waits until it accepts clients. A missing Xvfb, or one
    // that never names its display, is an error: these tests have no meaning without it.
    static std::expected<std::unique_ptr<XServer>, std::string> start(int width, int height)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return std::unexpected(std::string("pipe: ") + std::strerror(errno));
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        auto child = Child::start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-dpi", "96",
                                   "-nolisten", "tcp", "-noreset"},
                                  {}, "/dev/null", fds[1]);
        ::close(fds[1]);
        if (!child) {
            ::close(fds[0]);
            return std::unexpected("cannot start Xvfb (is the xvfb package installed?)");
        }
        // Xvfb writes the display number and a newline once it listens.
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!number.ends_with('\n')) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            if (left <= 0ms || ::poll(&p, 1, int(left.count())) <= 0 || ::read(fds[0], &c, 1) != 1)
                break;
            number.push_back(c);
        }
        ::close(fds[0]);
        if (!number.ends_with('\n') || number.size() < 2) {
            auto status = child->status();
            child->terminate();
            return std::unexpected("Xvfb did not report its display" + (status ? ": " + describe_status(*status) : std::string()));
        }
        number.pop_back();
        return std::unique_ptr<XServer>(new XServer(std::move(*child), std::stoi(number)));
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Ends the server. One that died by a signal (or had to be killed) leaves its lock and
    // socket behind, which are removed here so that no run leaves files in /tmp; after a clean
    // exit they are gone already and the number may belong to another server by now.
    ~XServer()
    {
        m_server.terminate();
        auto status = m_server.status();
        if (status && WIFSIGNALED(*status)) {
            std::error_code ec;
            std::filesystem::remove("/tmp/.X" + std::to_string(m_number) + "-lock", ec);
            std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(m_number), ec);
        }
    }

    // The value for DISPLAY.
    std::string display() const { return ":" + std::to_string(m_number); }
    bool running() { return m_server.running(); }

private:
    XServer(Child server, int number) : m_server(std::move(server)), m_number(number) { }

    Child m_server;
    int m_number;
};

}
