/*
 * Gives each widget role a stable string name and serializes accessibility nodes, including their
 * children, to ordered JSON. It also keeps a per-thread flag that the LazyAccessItems scope object
 * turns on for its lifetime.
 */
#include "kavo_ui/access.hpp"

#include <utility>

namespace kavo_ui {

namespace {
thread_local bool t_lazy_items = false;
}

// The constructor saves the thread's previous flag and sets it, and the destructor restores the
// saved value, so nested scopes unwind correctly and other threads are untouched.
LazyAccessItems::LazyAccessItems() : m_was(std::exchange(t_lazy_items, true)) {}
LazyAccessItems::~LazyAccessItems() { t_lazy_items = m_was; }
bool LazyAccessItems::allowed() { return t_lazy_items; }

const char* to_string(AccessRole role)
{
    switch (role) {
    case AccessRole::Window: return "window";
    case AccessRole::Group: return "group";
    case AccessRole::Toolbar: return "toolbar";
    case AccessRole::Button: return "button";
    case AccessRole::Toggle: return "toggle";
    case AccessRole::Text: return "text";
    case AccessRole::TextInput: return "text-input";
    case AccessRole::List: return "list";
    case AccessRole::ListItem: return "list-item";
    case AccessRole::Menu: return "menu";
    case AccessRole::MenuItem: return "menu-item";
    case AccessRole::Dialog: return "dialog";
    case AccessRole::Status: return "status";
    case AccessRole::Image: return "image";
    case AccessRole::PageTabList: return "page-tab-list";
    case AccessRole::PageTab: return "page-tab";
    }
    // A role value outside the listed cases is reported as "group".
    return "group";
}

nlohmann::ordered_json to_json(const AccessNode& node)
{
    // States are written in this table's order, one name for each bit set in node.states. Bits not
    // in the table are not written.
    static constexpr std::pair<unsigned, const char*> k_states[] = {
        {k_state_selected, "selected"}, {k_state_focused, "focused"}, {k_state_disabled, "disabled"},
        {k_state_checked, "checked"},   {k_state_expanded, "expanded"}, {k_state_busy, "busy"},
    };
    nlohmann::ordered_json states = nlohmann::ordered_json::array();
    for (auto [bit, name] : k_states)
        if (node.states & bit)
            states.push_back(name);
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (const auto& child : node.children)
        children.push_back(to_json(child));
    // A missing position becomes JSON null, a present one the pair [first, second].
    nlohmann::ordered_json position = nullptr;
    if (node.position)
        position = {node.position->first, node.position->second};
    // With ordered_json, keys stay in the order written here. Bounds become [left, top, right,
    // bottom], and children are converted recursively.
    return {
        {"role", to_string(node.role)},
        {"name", node.name},
        {"value", node.value},
        {"description", node.description},
        {"bounds", {node.bounds.left, node.bounds.top, node.bounds.right, node.bounds.bottom}},
        {"states", states},
        {"position", position},
        {"actions", node.actions},
        {"children", children},
    };
}

}
