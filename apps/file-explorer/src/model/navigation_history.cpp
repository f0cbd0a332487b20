/*
 * Keeps Back and Forward as two vectors whose last element is the nearest place. A step takes the
 * last path off one vector and, when the current place is returnable, pushes the current place
 * onto the other.
 */
#include "model/navigation_history.hpp"

namespace files::model {

void NavigationHistory::left(std::filesystem::path from)
{
    m_back.push_back(std::move(from));
    m_forward.clear();
}

std::optional<std::filesystem::path> NavigationHistory::step_back(std::filesystem::path current, bool returnable)
{
    return step(m_back, m_forward, std::move(current), returnable);
}

std::optional<std::filesystem::path> NavigationHistory::step_forward(std::filesystem::path current, bool returnable)
{
    return step(m_forward, m_back, std::move(current), returnable);
}

std::optional<std::filesystem::path> NavigationHistory::step(std::vector<std::filesystem::path>& from, std::vector<std::filesystem::path>& to,
                                                             std::filesystem::path current, bool returnable)
{
    if (from.empty())
        return std::nullopt;
    std::filesystem::path next = std::move(from.back());
    from.pop_back();
    // In both directions, an unreturnable place clears m_forward, so the way forward ends wherever
    // the step led from.
    if (returnable)
        to.push_back(std::move(current));
    else
        m_forward.clear();
    return next;
}

void NavigationHistory::relocate(const std::filesystem::path& from, const std::filesystem::path& to)
{
    for (auto* places : {&m_back, &m_forward}) {
        for (auto& visited : *places) {
            auto below = visited.lexically_relative(from);
            // With from /a and to /x, /a/b becomes /x/b and /a becomes /x. /c is relative ../c and
            // stays as it is; so does an empty result, which comes from paths that cannot be
            // related.
            if (!below.empty() && *below.begin() != "..")
                visited = below == "." ? to : to / below;
        }
    }
}

}
