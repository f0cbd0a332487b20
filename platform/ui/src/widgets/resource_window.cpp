/*
 * Pages through runs of typed resources. RequestedResources installs a ResourceWindow for the
 * current thread for its own lifetime and restores the previous one afterwards, so scopes nest. A
 * window's optional cursor, written as occurrence:type:id, marks where the previous page stopped,
 * and ResourceWalk decides for each entry whether it is wanted.
 */
#include "kavo_ui/resource_window.hpp"

#include <charconv>
#include <utility>

namespace kavo_ui::automation {

namespace {
thread_local ResourceWindow t_requested;
}

const ResourceWindow& requested_resources() { return t_requested; }

RequestedResources::RequestedResources(ResourceWindow window) : m_previous(std::exchange(t_requested, std::move(window))) { }

RequestedResources::~RequestedResources() { t_requested = std::move(m_previous); }

std::string ResourceCursor::text() const { return std::to_string(occurrence) + ":" + type + ":" + id; }

std::optional<ResourceCursor> ResourceCursor::parse(std::string_view text)
{
    size_t first = text.find(':');
    if (first == std::string_view::npos || first == 0)
        return std::nullopt;
    size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos || second == first + 1)
        return std::nullopt;
    ResourceCursor cursor;
    // The occurrence must be all digits up to the first colon, while the id takes the rest, colons
    // included: 2:file:a:b gives occurrence 2, type file and id a:b.
    auto [end, ec] = std::from_chars(text.data(), text.data() + first, cursor.occurrence);
    if (ec != std::errc() || end != text.data() + first)
        return std::nullopt;
    cursor.type = text.substr(first + 1, second - first - 1);
    cursor.id = text.substr(second + 1);
    return cursor;
}

ResourceWalk::ResourceWalk(const ResourceWindow& window) : m_window(window), m_reached(!window.cursor) { }

bool ResourceWalk::full() const
{
    // One past the page is still wanted: it tells the dispatcher that another page follows.
    return m_reached && m_window.limit != std::numeric_limits<size_t>::max() && m_after > m_window.limit;
}

bool ResourceWalk::skips_run(std::string_view type) const
{
    if (m_reached)
        return full();
    return type != m_window.cursor->type;
}

bool ResourceWalk::wants(std::string_view type, std::string_view id)
{
    if (m_reached) {
        ++m_after;
        // A limit of 10 wants 11 entries after the cursor, and full() turns true once the 11th has
        // been counted.
        return m_window.limit == std::numeric_limits<size_t>::max() || m_after <= m_window.limit + 1;
    }
    const ResourceCursor& cursor = *m_window.cursor;
    if (type != cursor.type || id != cursor.id)
        return false;
    // Occurrence 0 reaches the cursor on the first matching entry, 1 on the second.
    if (m_seen_of_cursor++ == cursor.occurrence)
        m_reached = true;
    return true;
}

}
