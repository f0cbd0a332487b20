#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace files::model {

// The places Back and Forward return to, the nearest last.
class NavigationHistory {
public:
    const std::vector<std::filesystem::path>& back() const { return m_back; }
    const std::vector<std::filesystem::path>& forward() const { return m_forward; }

    // The user left `from` for a new place: Back returns to it, and the way forward is gone.
    void left(std::filesystem::path from);
    // Steps back or forward from `current` and gives the place to show; nothing when there is
    // none. A current place that cannot be shown again from its name (`returnable` false) is not
    // kept to step back to, and the way forward is gone with it.
    std::optional<std::filesystem::path> step_back(std::filesystem::path current, bool returnable);
    std::optional<std::filesystem::path> step_forward(std::filesystem::path current, bool returnable);
    // The folder `from` moved to `to`: every place in it or below it follows.
    void relocate(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    std::optional<std::filesystem::path> step(std::vector<std::filesystem::path>& from, std::vector<std::filesystem::path>& to,
                                              std::filesystem::path current, bool returnable);

    std::vector<std::filesystem::path> m_back;
    std::vector<std::filesystem::path> m_forward;
};

}
