#pragma once

#include "kavo_ui/access.hpp"
#include "kavo_ui/widget.hpp"

#include <QAccessible>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QWindow;

namespace kavo_ui::backend {

class WindowAccessible;

// Publishes the window's accessibility tree to assistive technology through Qt's accessibility
// interfaces (on Linux, Qt's AT-SPI bridge). The tree is taken from the widgets as a snapshot;
// each node gets an interface the first time a client asks for it, keyed by its place in the tree
// (parent, role, name), so that a file keeps its object while the folder around it changes, and
// the interface is dropped when its node goes. After a frame, differences to the previous
// snapshot become events: focus, selection, names, states and changed child lists.
class AccessBridge {
public:
    struct Node {
        AccessNode data;  // without children
        int parent = -1;
        int index = 0;  // among the parent's children
        std::vector<int> children;
        std::string key;
        size_t children_hash = 0;
    };

    AccessBridge(QWindow& window, const Widget& root, std::function<std::string()> title);
    ~AccessBridge();
    AccessBridge(const AccessBridge&) = delete;
    AccessBridge& operator=(const AccessBridge&) = delete;

    // Installs the factory that gives Qt the window's interface; once per process.
    static void install_factory();
    static AccessBridge* for_window(const QObject* window);

    QAccessibleInterface* make_window_interface();
    // After each frame; `input` when the frame followed the user's input.
    void frame_done(bool input);

    // For the interfaces.
    QWindow& window() const { return m_window; }
    std::string title() const { return m_title(); }
    const Node* node(const std::string& key);
    const Node* node_at(int index);
    std::string focus_key();
    // A list's rows, from its children or from its items.
    size_t rows(const Node& n) const;
    std::string child_key(const Node& n, size_t row) const;
    std::vector<size_t> selected_rows(const Node& n) const;
    // The interface of a node (column 0) or of a further column of a table row (1…), or of a
    // table's column header (-1 - column); made and registered on first use.
    QAccessibleInterface* interface_for(const std::string& key, int column = 0);
    static bool is_table(const Node& n) { return n.data.role == AccessRole::List && !n.data.columns.empty(); }
    int table_columns(const Node& n) const { return int(n.data.columns.size()); }

private:
    void refresh();
    void rebuild();
    void flatten(AccessNode&& node, int parent, int index, const std::string& parent_key);
    std::vector<std::string> selected_keys() const;
    // The list and the row of an item of a list that gives its items on demand.
    std::optional<std::pair<int, size_t>> lazy_row(const std::string& key);
    void send_differences(const std::vector<Node>& before, const std::unordered_map<std::string, int>& before_index);
    void send(QAccessibleInterface* iface, QAccessible::Event type);

    QWindow& m_window;
    const Widget& m_root;
    std::function<std::string()> m_title;
    WindowAccessible* m_window_interface = nullptr;
    std::vector<Node> m_nodes;
    std::unordered_map<std::string, int> m_index;
    // Items of lists that give them on demand, made when asked for since the last snapshot.
    std::unordered_map<std::string, Node> m_lazy;
    // Where each such item was found last.
    std::unordered_map<std::string, size_t> m_rows;
    // Per such list, its items' rows by name; made when a remembered row no longer fits.
    std::unordered_map<std::string, std::unordered_map<std::string, size_t>> m_names;
    std::vector<std::string> m_selected;
    bool m_stale = true;
    QTimer m_quiet_timer;
    bool m_built = false;
    std::chrono::steady_clock::time_point m_built_at{};
    std::string m_focus_key;
    std::string m_title_sent;
    std::unordered_map<std::string, QAccessible::Id> m_interfaces;
};

}
