/*
 * Provides the process-wide Host, which opens a document by starting an external opener program
 * detached from this process. The opener is looked up once on PATH when the host is first built.
 * Without it, can_open_documents is false and open_path fails with a fixed message. Paths must be
 * valid UTF-8 before they are passed on.
 */
#include "kavo_ui/host.hpp"

#include "kavo_services/spawn.hpp"
#include "kavo_services/utf8.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace kavo_ui::host {

namespace {

// Tries each PATH entry in order and returns the first candidate this process may execute. Empty
// entries are skipped rather than taken as the current directory.
std::optional<std::filesystem::path> find_in_path(std::string_view program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty())
            continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Opens documents with the desktop's opener program, found once on PATH.
class DesktopHost final : public Host {
public:
    DesktopHost() : m_opener(find_in_path("xdg-open")) {}

    bool can_open_documents() const override { return m_opener.has_value(); }

    std::expected<void, std::string> open_path(std::string_view utf8_path) const override
    {
        if (!m_opener)
            return std::unexpected(std::string(k_opening_unavailable));
        if (!kavo_services::is_valid_utf8(utf8_path))
            return std::unexpected("the desktop opener takes UTF-8 paths");
        if (auto started = kavo_services::spawn_detached(*m_opener, {std::string(utf8_path)}); !started)
            return std::unexpected("could not start the desktop opener: " + started.error().text);
        return {};
    }

private:
    std::optional<std::filesystem::path> m_opener;
};

}

// The function-local static builds the host, and runs its PATH search, on the first call; later
// calls return the same object.
const Host& current()
{
    static const DesktopHost host;
    return host;
}

}
