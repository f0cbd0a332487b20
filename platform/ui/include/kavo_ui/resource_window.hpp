#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// A paged `resources` request: which resources a page needs, and how a host with very many of
// them (a record per collaborative record, an entry per listed item) builds only those.
namespace kavo_ui::automation {

// The most resources one page holds, and how many when the request does not say.
inline constexpr size_t k_default_resource_limit = 100;
inline constexpr size_t k_max_resource_limit = 500;

// Where a page starts: after the resource the cursor names. A cursor names a resource by its
// type and id and, for a type and id that stand more than once in the list, by how many of them
// come before it; its text is "N:type:id".
struct ResourceCursor {
    size_t occurrence = 0;
    std::string type;
    std::string id;

    std::string text() const;
    // Nullopt for text that is no cursor.
    static std::optional<ResourceCursor> parse(std::string_view text);
    bool operator==(const ResourceCursor&) const = default;
};

// What a `resources` request asks of the host: with no cursor and no limit, every resource.
struct ResourceWindow {
    std::optional<ResourceCursor> cursor;
    size_t limit = std::numeric_limits<size_t>::max();
};

// The window of the `resources` request being answered, for the host's resources() to read, and
// every resource at any other time. Requests are answered one at a time on the UI thread.
const ResourceWindow& requested_resources();

// Sets the requested window for as long as it lives.
class RequestedResources {
public:
    explicit RequestedResources(ResourceWindow window);
    ~RequestedResources();
    RequestedResources(const RequestedResources&) = delete;
    RequestedResources& operator=(const RequestedResources&) = delete;

private:
    ResourceWindow m_previous;
};

// Lets a host leave out of a long run of resources of one type (its ids never repeated) what a
// page cannot show: those before the cursor and those past the page. The host builds its
// resources in their usual order, short runs always whole; before a long run it asks
// skips_run(), and within it wants() for each resource before building it. The dispatcher finds
// the page in what the host gives, so a host that builds everything is right too, only slower.
class ResourceWalk {
public:
    explicit ResourceWalk(const ResourceWindow& window);

    // Whether a whole run of `type` can be left out: the page is full, or the cursor names a
    // resource of another type that was not reached yet (so it lies in a later run).
    bool skips_run(std::string_view type) const;
    // Whether the page has every resource it needs: nothing after this is wanted.
    bool full() const;
    // Whether the resource is needed: the one the cursor names and those after it until the
    // page is full. Call it for the resources of a short run too, in order, without leaving any
    // of them out.
    bool wants(std::string_view type, std::string_view id);

private:
    ResourceWindow m_window;
    bool m_reached;
    size_t m_seen_of_cursor = 0;
    size_t m_after = 0;
};

}
