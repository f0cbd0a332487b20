#pragma once

// Speaking to a running window through kavo-ctl, and reading its accessibility tree.

#include "e2e/child_process.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace files::e2e {

// Every node of the accessibility tree for which `match` holds, in tree order.
inline void collect(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& match, std::vector<nlohmann::json>& out)
{
    if (match(node))
        out.push_back(node);
    for (const auto& child : node.value("children", nlohmann::json::array()))
        collect(child, match, out);
}

// The status line's text; empty when there is none.
inline std::string status_of(const nlohmann::json& tree)
{
    std::vector<nlohmann::json> found;
    collect(tree, [](const nlohmann::json& n) { return n.value("role", "") == "status"; }, found);
    return found.empty() ? "" : found.front().value("name", "");
}

// The environment of an offscreen window with its own home and XDG folders under `root`, which
// sees the platform's workspace at `workspace` and trusts the people listed in `identities`.
inline EnvChanges workspace_window_env(const std::filesystem::path& root, const std::filesystem::path& workspace,
                                       const std::filesystem::path& identities)
{
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"KAVO_HOME", (root / "home").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_STATE_HOME", (root / "state").string()},
            {"XDG_DATA_HOME", (root / "data").string()},
            {"KAVO_WORKSPACE_ROOTS", workspace.string()},
            {"KAVO_TRUSTED_IDENTITIES", identities.string()},
            {"DBUS_SESSION_BUS_ADDRESS", ""}};
}

// A window's automation socket.
class ControlledWindow {
public:
    explicit ControlledWindow(std::filesystem::path socket) : m_socket(std::move(socket)) {}

    const std::filesystem::path& socket() const { return m_socket; }

    // One kavo-ctl request; a discarded value when the window did not answer with JSON.
    nlohmann::json ctl(const std::string& op, const nlohmann::json& params = nlohmann::json::object()) const
    {
        std::vector<std::string> argv = {program_path("KAVO_CTL_BIN", KAVO_CTL_BUILT_BINARY), "--socket", m_socket.string(), op};
        if (!params.empty())
            argv.push_back(params.dump());
        return nlohmann::json::parse(run_to_end(argv, {}).out, nullptr, false);
    }

    bool wait_ready() const
    {
        using namespace std::chrono_literals;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (ctl("snapshot").is_discarded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return !ctl("snapshot").is_discarded();
    }

    // Waits until the status line begins with `text` (the selection count may follow); the last
    // status seen.
    std::string await_status(const std::string& text) const
    {
        using namespace std::chrono_literals;
        std::string status;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!(status = status_of(ctl("a11y"))).starts_with(text) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return status.starts_with(text) ? text : status;
    }

private:
    std::filesystem::path m_socket;
};

}
