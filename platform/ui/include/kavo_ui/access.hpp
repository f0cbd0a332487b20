#pragma once

#include "kavo_ui/geometry.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavo_ui {

enum class AccessRole {
    Window,
    Group,
    Toolbar,
    Button,
    Toggle,
    Text,
    TextInput,
    List,
    ListItem,
    Menu,
    MenuItem,
    Dialog,
    Status,
    Image,
    // A row of page tabs; each tab is selected when its page shows.
    PageTabList,
    PageTab,
};

enum AccessState : unsigned {
    k_state_selected = 1u << 0,
    k_state_focused = 1u << 1,
    k_state_disabled = 1u << 2,
    k_state_checked = 1u << 3,
    k_state_expanded = 1u << 4,
    k_state_busy = 1u << 5,
};

class AccessItems;

// One node of the accessibility tree the toolkit publishes (and bridges to assistive technology).
struct AccessNode {
    AccessRole role = AccessRole::Group;
    std::string name;
    std::string value;
    std::string description;
    Rect bounds;
    unsigned states = 0;
    std::optional<std::pair<size_t, size_t>> position;  // index (1-based) of count
    std::vector<std::string> actions;
    std::vector<AccessNode> children;
    // A list shown as a table (a details view): the titles of its columns, the first being the
    // items' own names; each item then carries the texts of the further columns in `cells`. Only
    // the bridge to assistive technology reads these; the published tree keeps its format.
    std::vector<std::string> columns;
    std::vector<std::string> cells;
    // A list in which several items can be selected at once.
    bool multiselectable = false;
    // A long list may give its items on demand instead of as children, when the caller allows it
    // (see LazyAccessItems): each item is then made only when a client asks for it.
    const AccessItems* items = nullptr;
};

// The items of a long list, made one at a time. Valid until the list's widget goes; what it
// answers is the list as it is at the time of the call.
class AccessItems {
public:
    virtual size_t count() const = 0;
    // The name of item `index` alone, cheap to ask for every item.
    virtual std::string name(size_t index) const = 0;
    virtual AccessNode item(size_t index) const = 0;
    virtual std::optional<size_t> focused() const = 0;
    // In increasing order.
    virtual std::vector<size_t> selected() const = 0;

protected:
    ~AccessItems() = default;
};

// While one lives on this thread, lists may publish their items through AccessItems; everywhere
// else (the published tree, tests) every item is a child.
class LazyAccessItems {
public:
    LazyAccessItems();
    ~LazyAccessItems();
    LazyAccessItems(const LazyAccessItems&) = delete;
    LazyAccessItems& operator=(const LazyAccessItems&) = delete;
    static bool allowed();

private:
    bool m_was;
};

const char* to_string(AccessRole role);
nlohmann::ordered_json to_json(const AccessNode& node);

}
