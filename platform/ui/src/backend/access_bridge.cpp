/*
 * Snapshots the widget tree into a flat vector of nodes keyed by path strings, and answers Qt
 * accessibility queries from that snapshot through NodeAccessible objects that hold only a key and
 * a column. A process-wide map from window to bridge lets one installed factory give Qt each
 * window's interface. Other interfaces are registered with Qt on first request, tracked by key and
 * column, and dropped once their key no longer resolves. frame_done marks the snapshot stale and
 * calls refresh, at once or after a quiet-interval timer; refresh rebuilds, compares with the old
 * snapshot and sends name, state, reorder, selection and focus events. Items of lists that give
 * them on demand are not stored in the snapshot but made when looked up by key.
 */
#include "backend/access_bridge.hpp"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace kavo_ui::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Frames that follow no input (a job's progress, a folder that finished loading) update the
// published tree at most this often: a snapshot of a 100,000-entry folder is not free.
constexpr auto k_quiet_interval = std::chrono::milliseconds(250);
// More selection changes than this in one frame (Select All in a big folder) are not announced
// item by item.
constexpr size_t k_selection_events = 200;

// A function-local static, so the map exists on first use; the constructor adds the window and the
// destructor erases it.
std::unordered_map<const QObject*, AccessBridge*>& bridges()
{
    static std::unordered_map<const QObject*, AccessBridge*> map;
    return map;
}

QAccessible::Role qt_role(AccessRole role)
{
    switch (role) {
    case AccessRole::Window: return QAccessible::Window;
    case AccessRole::Group: return QAccessible::Grouping;
    case AccessRole::Toolbar: return QAccessible::ToolBar;
    case AccessRole::Button: return QAccessible::Button;
    case AccessRole::Toggle: return QAccessible::CheckBox;
    case AccessRole::Text: return QAccessible::StaticText;
    case AccessRole::TextInput: return QAccessible::EditableText;
    case AccessRole::List: return QAccessible::List;
    case AccessRole::ListItem: return QAccessible::ListItem;
    case AccessRole::Menu: return QAccessible::PopupMenu;
    case AccessRole::MenuItem: return QAccessible::MenuItem;
    case AccessRole::Dialog: return QAccessible::Dialog;
    case AccessRole::Status: return QAccessible::StatusBar;
    case AccessRole::Image: return QAccessible::Graphic;
    case AccessRole::PageTabList: return QAccessible::PageTabList;
    case AccessRole::PageTab: return QAccessible::PageTab;
    }
    // Reached only for a value that matches no case, such as one cast from an integer.
    return QAccessible::Grouping;
}

// Passes the length explicitly, so the whole string is converted even if it holds a NUL.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The column is appended after a NUL, e.g. key "k" and column -2 give "k", NUL, "-2"; node keys
// hold NULs too, so node_key_of splits at the last one.
std::string registration_key(const std::string& key, int column) { return key + '\0' + std::to_string(column); }

// Undoes registration_key by cutting at the last NUL; with no NUL, rfind gives npos and the whole
// string is kept.
std::string node_key_of(const std::string& registration)
{
    return registration.substr(0, registration.rfind('\0'));
}

}

// One node of the tree, or one further column of a table row, or a table's column header. It
// holds only its key: every answer is read from the bridge's current snapshot, so an interface
// never points at a node that is gone, it only becomes invalid.
class NodeAccessible : public QAccessibleInterface, public QAccessibleTableInterface, public QAccessibleTableCellInterface {
public:
    // object is null for every interface except the window's; the bridge pointer may later be
    // cleared by detach.
    NodeAccessible(AccessBridge* bridge, std::string key, int column, QObject* object)
        : m_bridge(bridge), m_key(std::move(key)), m_column(column), m_object(object)
    {
    }

    // After this, node() returns null, so every query reports an invalid or empty interface
    // instead of reaching the bridge.
    void detach() { m_bridge = nullptr; }

    // Looked up anew on each call, so answers follow the latest snapshot; the lookup also builds
    // the snapshot if none exists yet.
    const AccessBridge::Node* node() const { return m_bridge ? m_bridge->node(m_key) : nullptr; }
    const AccessBridge::Node* parent_node() const
    {
        const auto* n = node();
        return n && n->parent >= 0 ? m_bridge->node_at(n->parent) : nullptr;
    }
    // Header interfaces use negative columns: the header of column c is -1 - c, so -1 heads the
    // first column.
    bool header() const { return m_column < 0; }
    // A row of a table: an item whose list shows columns.
    bool in_table() const
    {
        const auto* p = parent_node();
        return !header() && p && AccessBridge::is_table(*p);
    }
    // Only the column-0 interface of a list with columns acts as the table; further-column
    // interfaces with the same key do not.
    bool is_table_node() const
    {
        const auto* n = node();
        return !header() && m_column == 0 && n && AccessBridge::is_table(*n);
    }

    // A header is valid while its index fits the column names, e.g. m_column -3 maps to index 2
    // and needs three columns; a further column is valid only while its row sits in a table.
    bool isValid() const override
    {
        const auto* n = node();
        if (!n)
            return false;
        if (header())
            return AccessBridge::is_table(*n) && size_t(-1 - m_column) < n->data.columns.size();
        return m_column == 0 || in_table();
    }
    QObject* object() const override { return m_object; }
    QWindow* window() const override { return m_bridge ? &m_bridge->window() : nullptr; }

    // Scans children in index order and returns the first whose screen rectangle holds the point;
    // for a table this walks rows times columns interfaces.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (auto* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    // A header's parent is the table itself, the column-0 interface of the same key; the root's
    // parent is the application's interface.
    QAccessibleInterface* parent() const override
    {
        if (!m_bridge)
            return nullptr;
        const auto* n = node();
        if (!n)
            return nullptr;
        if (header())
            return m_bridge->interface_for(m_key);
        if (n->parent < 0)
            return QAccessible::queryAccessibleInterface(qApp);
        return m_bridge->interface_for(m_bridge->node_at(n->parent)->key);
    }

    // A flat index is split into row and column: with 3 columns, index 7 is row 2, column 1; a
    // list without columns uses one column, so index equals row.
    QAccessibleInterface* child(int index) const override
    {
        const auto* n = node();
        if (!n || header() || m_column != 0 || index < 0)
            return nullptr;
        int columns = AccessBridge::is_table(*n) ? m_bridge->table_columns(*n) : 1;
        size_t row = size_t(index / columns);
        if (row >= m_bridge->rows(*n))
            return nullptr;
        return m_bridge->interface_for(m_bridge->child_key(*n, row), index % columns);
    }

    // A table counts cells, not rows: 100 rows of 4 columns give 400.
    int childCount() const override
    {
        const auto* n = node();
        if (!n || header() || m_column != 0)
            return 0;
        int rows = int(m_bridge->rows(*n));
        return AccessBridge::is_table(*n) ? rows * m_bridge->table_columns(*n) : rows;
    }

    // The inverse of child(): row times column count plus the child's column; headers and
    // interfaces of another bridge are never children.
    int indexOfChild(const QAccessibleInterface* iface) const override
    {
        const auto* c = dynamic_cast<const NodeAccessible*>(iface);
        const auto* n = node();
        if (!c || !n || c->m_bridge != m_bridge || c->header())
            return -1;
        const auto* cn = c->node();
        if (!cn || cn->parent < 0 || m_bridge->node_at(cn->parent) != n)
            return -1;
        return AccessBridge::is_table(*n) ? cn->index * m_bridge->table_columns(*n) + c->m_column : cn->index;
    }

    // Walks the focused node's ancestors from its parent up, so a node is never its own focus
    // child.
    QAccessibleInterface* focusChild() const override
    {
        if (!m_bridge)
            return nullptr;
        std::string focus = m_bridge->focus_key();
        const auto* n = node();
        const auto* f = focus.empty() ? nullptr : m_bridge->node(focus);
        if (!f || !n || header() || m_column != 0)
            return nullptr;
        // Only a descendant of this node.
        for (int at = f->parent; at >= 0; at = m_bridge->node_at(at)->parent)
            if (m_bridge->node_at(at) == n)
                return m_bridge->interface_for(focus);
        return nullptr;
    }

    // A header's Name is its column title at index -1 - m_column; other texts of a header are
    // empty.
    QString text(QAccessible::Text t) const override
    {
        const auto* n = node();
        if (!n)
            return {};
        if (header())
            return t == QAccessible::Name ? qs(n->data.columns[size_t(-1 - m_column)]) : QString();
        // Column 1 reads cells[0]: cells hold only the columns after the first, which the node's
        // own name fills.
        if (m_column > 0) {
            if (t != QAccessible::Name || size_t(m_column - 1) >= n->data.cells.size())
                return {};
            return qs(n->data.cells[size_t(m_column - 1)]);
        }
        // The window is called by its title, as the window system calls it; what the tree names
        // it (the application's activity) describes it.
        if (n->parent < 0 && m_bridge)
            switch (t) {
            case QAccessible::Name: return qs(m_bridge->title());
            case QAccessible::Description: return qs(n->data.name);
            default: break;
            }
        switch (t) {
        case QAccessible::Name: return qs(n->data.name);
        case QAccessible::Description: return qs(n->data.description);
        case QAccessible::Value: return qs(n->data.value);
        default: return {};
        }
    }
    // Clients cannot change any text; the call does nothing.
    void setText(QAccessible::Text, const QString&) override {}

    // Bounds are window-relative floats, truncated to int and mapped to screen coordinates; a left
    // of 10.7 becomes 10.
    QRect rect() const override
    {
        const auto* n = node();
        if (!n || !m_bridge)
            return {};
        const Rect& b = n->data.bounds;
        QPoint origin = m_bridge->window().mapToGlobal(QPoint(int(b.left), int(b.top)));
        return {origin, QSize(int(b.right - b.left), int(b.bottom - b.top))};
    }

    // Order matters: header first, then cell (a row inside a table is a Cell whatever its own
    // role), then table, and only then the node's own role.
    QAccessible::Role role() const override
    {
        const auto* n = node();
        if (!n)
            return QAccessible::NoRole;
        if (header())
            return QAccessible::ColumnHeader;
        if (in_table())
            return QAccessible::Cell;
        if (is_table_node())
            return QAccessible::Table;
        return qt_role(n->data.role);
    }

    // A vanished node is marked invalid; a header gets an empty state.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto* n = node();
        if (!n) {
            s.invalid = true;
            return s;
        }
        if (header())
            return s;
        unsigned states = n->data.states;
        s.disabled = (states & k_state_disabled) != 0;
        s.busy = (states & k_state_busy) != 0;
        s.expanded = (states & k_state_expanded) != 0;
        // Collapsed is always cleared, so a node without the expanded bit reports neither.
        s.collapsed = false;
        const auto* p = parent_node();
        // Any child of a list is treated as an item whatever its own role, and returns before the
        // role switch below.
        bool item = p && p->data.role == AccessRole::List;
        if (item) {
            s.selectable = true;
            s.selected = (states & k_state_selected) != 0;
            // Only the item that carries the list's focus, and not in a further column.
            s.focusable = m_column == 0;
            s.focused = m_column == 0 && (states & k_state_focused) && (p->data.states & k_state_focused);
            const Rect& b = n->data.bounds;
            const Rect& v = p->data.bounds;
            // An item is off-screen when its box lies wholly outside the list's box, e.g. list top
            // 0, bottom 400 and item top 420; a list with empty bounds marks nothing off-screen.
            s.offscreen = v.right > v.left && v.bottom > v.top && (b.bottom <= v.top || b.top >= v.bottom || b.right <= v.left || b.left >= v.right);
            s.invisible = s.offscreen;
            return s;
        }
        switch (n->data.role) {
        case AccessRole::Window:
            s.active = m_bridge && m_bridge->window().isActive();
            s.focusable = true;
            break;
        case AccessRole::List:
            s.focusable = true;
            s.multiSelectable = n->data.multiselectable;
            s.extSelectable = n->data.multiselectable;
            s.focused = (states & k_state_focused) != 0;
            break;
        case AccessRole::Toggle:
            s.checkable = true;
            s.checked = (states & k_state_checked) != 0;
            s.focusable = true;
            s.focused = (states & k_state_focused) != 0;
            break;
        case AccessRole::MenuItem:
            // A menu item reports checkable only while checked, and the expanded bit is reported
            // as opening a popup.
            s.checkable = (states & k_state_checked) != 0;
            s.checked = s.checkable;
            s.hasPopup = (states & k_state_expanded) != 0;
            s.focusable = true;
            s.focused = (states & k_state_focused) != 0;
            break;
        case AccessRole::Button:
        case AccessRole::TextInput:
            s.focusable = true;
            s.focused = (states & k_state_focused) != 0;
            s.editable = n->data.role == AccessRole::TextInput;
            break;
        case AccessRole::PageTab:
            s.selectable = true;
            s.selected = (states & k_state_selected) != 0;
            s.focusable = true;
            s.focused = (states & k_state_focused) != 0;
            break;
        // A dialog reports modal and leaves focused unset.
        case AccessRole::Dialog: s.modal = true; break;
        default: s.focused = (states & k_state_focused) != 0; break;
        }
        return s;
    }

    // Table and cell interfaces are offered only while the node is a table or sits in one;
    // anything else gets null.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface && is_table_node())
            return static_cast<QAccessibleTableInterface*>(this);
        if (type == QAccessible::TableCellInterface && in_table())
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // The table: a list shown with columns.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Rejects rows and columns outside the table, then returns the row's interface for that
    // column, registering it if needed.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const auto* n = node();
        if (!n || row < 0 || size_t(row) >= m_bridge->rows(*n) || column < 0 || column >= m_bridge->table_columns(*n))
            return nullptr;
        return m_bridge->interface_for(m_bridge->child_key(*n, size_t(row)), column);
    }
    // Whole rows only: 2 selected rows of 3 columns give 6 cells.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            for (int c = 0; c < columnCount(); ++c)
                cells.push_back(cellAt(row, c));
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const auto* n = node();
        return n && column >= 0 && size_t(column) < n->data.columns.size() ? qs(n->data.columns[size_t(column)]) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override
    {
        const auto* n = node();
        return n ? m_bridge->table_columns(*n) : 0;
    }
    int rowCount() const override
    {
        const auto* n = node();
        return n ? int(m_bridge->rows(*n)) : 0;
    }
    QList<int> selectedColumns() const override { return {}; }
    // Row numbers come from the items' selection or from children carrying the selected bit, in
    // the order selected_rows gives them.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const auto* n = node())
            for (size_t r : m_bridge->selected_rows(*n))
                rows.push_back(int(r));
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    // The binary search relies on selected_rows giving rows in ascending order, as the loop over
    // children does.
    bool isRowSelected(int row) const override
    {
        const auto* n = node();
        if (!n || row < 0)
            return false;
        auto selected = m_bridge->selected_rows(*n);
        return std::binary_search(selected.begin(), selected.end(), size_t(row));
    }
    // The selection is the user's; assistive technology reads it and follows it.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // A cell of the table.
    bool isSelected() const override
    {
        // A cell's selection is its row node's own selected bit; for an on-demand item that bit
        // comes from the item data.
        const auto* n = node();
        return n && (n->data.states & k_state_selected);
    }
    // The header is the table's interface for -1 minus this column, so column 0 maps to -1.
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        const auto* p = parent_node();
        if (!p)
            return {};
        return {m_bridge->interface_for(p->key, -1 - m_column)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    // The row is the node's index among its parent's children, or its item row for an on-demand
    // item.
    int rowIndex() const override
    {
        const auto* n = node();
        return n ? n->index : -1;
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // For a row inside a table, the parent is the list's column-0 interface, which acts as the
    // table.
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Null after detach; node() then finds nothing.
    AccessBridge* m_bridge;
    // The node's path key; empty for the root window.
    std::string m_key;
    // 0 for the node itself, positive for a further column, negative for a header.
    int m_column;
    // Set only for the window interface.
    QObject* m_object;
};

// The root's interface: empty key, column 0 and the QWindow as its object.
class WindowAccessible final : public NodeAccessible {
public:
    WindowAccessible(AccessBridge* bridge, QWindow* window) : NodeAccessible(bridge, std::string(), 0, window) {}
};

// Registers this bridge for the window and wires the single-shot timer to refresh; the connection
// uses the window as context, so it ends with the window.
AccessBridge::AccessBridge(QWindow& window, const Widget& root, std::function<std::string()> title)
    : m_window(window), m_root(root), m_title(std::move(title))
{
    bridges()[&window] = this;
    m_quiet_timer.setSingleShot(true);
    QObject::connect(&m_quiet_timer, &QTimer::timeout, &m_window, [this] { refresh(); });
}

// Detaches each registered interface before asking Qt to delete it, so a call that still arrives
// finds no bridge; the window interface is only detached, since Qt keeps it.
AccessBridge::~AccessBridge()
{
    bridges().erase(&m_window);
    for (const auto& [key, id] : m_interfaces)
        if (auto* iface = QAccessible::accessibleInterface(id)) {
            static_cast<NodeAccessible*>(iface)->detach();
            QAccessible::deleteAccessibleInterface(id);
        }
    if (m_window_interface)
        m_window_interface->detach();
}

// The factory answers only for objects that have a bridge and returns null for every other object.
void AccessBridge::install_factory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* bridge = for_window(object);
            return bridge ? bridge->make_window_interface() : nullptr;
        });
    });
}

AccessBridge* AccessBridge::for_window(const QObject* window)
{
    auto it = bridges().find(window);
    return it == bridges().end() ? nullptr : it->second;
}

QAccessibleInterface* AccessBridge::make_window_interface()
{
    // Qt keeps the interface it asked for and drops it with the window.
    if (!m_window_interface)
        m_window_interface = new WindowAccessible(this, &m_window);
    return m_window_interface;
}

// Appends the node before its children, so indices follow depth-first document order and the root
// is index 0. The node is reached through its index rather than a reference, because the recursive
// calls grow m_nodes and may move it.
void AccessBridge::flatten(AccessNode&& node, int parent, int index, const std::string& parent_key)
{
    int at = int(m_nodes.size());
    m_nodes.emplace_back();
    std::vector<AccessNode> children = std::move(node.children);
    node.children.clear();
    m_nodes[size_t(at)].data = std::move(node);
    m_nodes[size_t(at)].parent = parent;
    m_nodes[size_t(at)].index = index;
    m_nodes[size_t(at)].key = parent_key;
    // A child's key is its parent's, its role and its name, and a count among siblings of the same
    // role and name; a NUL byte, which no name holds, separates the parts.
    std::unordered_map<std::string, int> seen;
    std::vector<std::string> keys;
    keys.reserve(children.size());
    // The hash starts from the child count and folds in each key in order, so adding, removing,
    // renaming or reordering children changes it and send_differences sends a reorder.
    size_t hash = children.size();
    for (const auto& c : children) {
        std::string part;
        part.reserve(c.name.size() + 4);
        // The role becomes one letter counted from 'A', so role 3 with name "x" gives the part
        // "Dx".
        part += char('A' + int(c.role));
        part += c.name;
        // Repeats get a suffix: the first "Dx" has none, the second gets a NUL and 1, the third a
        // NUL and 2.
        int n = seen[part]++;
        std::string key = parent_key;
        key += '\0';
        key += part;
        if (n > 0) {
            key += '\0';
            key += std::to_string(n);
        }
        hash = hash * 1000003u ^ std::hash<std::string>{}(key);
        keys.push_back(std::move(key));
    }
    // For a list with items, the hash is replaced by one over the item count and item names, so a
    // change in the items is announced as a reorder.
    if (const AccessItems* items = m_nodes[size_t(at)].data.items) {
        hash = items->count();
        for (size_t i = 0, n = items->count(); i < n; ++i)
            hash = hash * 1000003u ^ std::hash<std::string>{}(items->name(i));
    }
    m_nodes[size_t(at)].children_hash = hash;
    // The child's index is recorded before the recursion appends it, since it becomes the next
    // element of m_nodes.
    for (size_t i = 0; i < children.size(); ++i) {
        int child = int(m_nodes.size());
        m_nodes[size_t(at)].children.push_back(child);
        flatten(std::move(children[i]), at, int(i), keys[i]);
    }
}

// The old snapshot's derived caches are cleared after the widgets describe themselves; m_rows is
// kept, since lazy_row checks each remembered row against the current items.
void AccessBridge::rebuild()
{
    std::vector<AccessNode> nodes;
    {
        LazyAccessItems lazy;
        m_root.accessibility(nodes);
    }
    m_lazy.clear();
    m_names.clear();
    AccessNode window;
    // A single Window node from the widgets becomes the root as it is; anything else is wrapped in
    // a window named by the title and sized to the window, at origin 0,0.
    if (nodes.size() == 1 && nodes.front().role == AccessRole::Window) {
        window = std::move(nodes.front());
    } else {
        window.role = AccessRole::Window;
        window.name = m_title();
        Size size{float(m_window.width()), float(m_window.height())};
        window.bounds = {0, 0, size.width, size.height};
        window.children = std::move(nodes);
    }
    m_nodes.clear();
    // The root gets the empty key and no parent; every other key starts with it.
    flatten(std::move(window), -1, 0, std::string());
    m_index.clear();
    m_index.reserve(m_nodes.size());
    // emplace keeps the first node for a key; the sibling count suffix keeps keys apart.
    for (size_t i = 0; i < m_nodes.size(); ++i)
        m_index.emplace(m_nodes[i].key, int(i));
    m_stale = false;
    m_built = true;
    m_built_at = Clock::now();
}

// Looks in order in the snapshot, then among items made since the last rebuild, then for a list
// item found by name, which is made and kept. Returned pointers stay usable until the next
// rebuild.
const AccessBridge::Node* AccessBridge::node(const std::string& key)
{
    if (!m_built)
        rebuild();
    if (auto it = m_index.find(key); it != m_index.end())
        return &m_nodes[size_t(it->second)];
    if (auto it = m_lazy.find(key); it != m_lazy.end())
        return &it->second;
    auto row = lazy_row(key);
    if (!row)
        return nullptr;
    Node item;
    item.parent = row->first;
    item.index = int(row->second);
    item.key = key;
    item.data = m_nodes[size_t(row->first)].data.items->item(row->second);
    return &m_lazy.emplace(key, std::move(item)).first->second;
}

// The key must end in a NUL, the ListItem letter and a name, and what comes before the NUL must be
// a list in the snapshot that has items.
std::optional<std::pair<int, size_t>> AccessBridge::lazy_row(const std::string& key)
{
    size_t cut = key.rfind('\0');
    if (cut == std::string::npos || cut + 1 >= key.size() || key[cut + 1] != char('A' + int(AccessRole::ListItem)))
        return std::nullopt;
    auto list = m_index.find(key.substr(0, cut));
    if (list == m_index.end())
        return std::nullopt;
    const AccessItems* items = m_nodes[size_t(list->second)].data.items;
    if (!items)
        return std::nullopt;
    std::string_view name = std::string_view(key).substr(cut + 2);
    // Where the item was last found is where it most likely still is.
    size_t count = items->count();
    if (auto hint = m_rows.find(key); hint != m_rows.end() && hint->second < count && items->name(hint->second) == name)
        return std::pair{list->second, hint->second};
    // Built once per list per snapshot by scanning from the last row down, so for a repeated name
    // the lowest row wins.
    auto& names = m_names[list->first];
    if (names.empty())
        for (size_t i = count; i-- > 0;)
            names[items->name(i)] = i;
    auto found = names.find(std::string(name));
    if (found == names.end())
        return std::nullopt;
    // Remembers the row, so the next lookup of this key costs one name comparison.
    m_rows[key] = found->second;
    return std::pair{list->second, found->second};
}

// A node with items counts its items; any other node counts its children.
size_t AccessBridge::rows(const Node& n) const { return n.data.items ? n.data.items->count() : n.children.size(); }

// For items the key is built from the row's name without a count suffix, the form lazy_row parses;
// row must be below rows(n).
std::string AccessBridge::child_key(const Node& n, size_t row) const
{
    if (!n.data.items)
        return m_nodes[size_t(n.children[row])].key;
    std::string key = n.key;
    key += '\0';
    key += char('A' + int(AccessRole::ListItem));
    key += n.data.items->name(row);
    return key;
}

// Children count as selected by their own bit; items answer through the items object.
std::vector<size_t> AccessBridge::selected_rows(const Node& n) const
{
    if (n.data.items)
        return n.data.items->selected();
    std::vector<size_t> rows;
    for (size_t r = 0; r < n.children.size(); ++r)
        if (m_nodes[size_t(n.children[r])].data.states & k_state_selected)
            rows.push_back(r);
    return rows;
}

// A negative or too-large index gives null.
const AccessBridge::Node* AccessBridge::node_at(int index)
{
    return index >= 0 && size_t(index) < m_nodes.size() ? &m_nodes[size_t(index)] : nullptr;
}

std::string AccessBridge::focus_key()
{
    if (!m_built)
        rebuild();
    // The last focused node in document order, not looking into a list that does not hold the
    // focus (its items mark the one that would have it).
    std::string focus;
    // Depth-first from the root, with children pushed in reverse so they pop in order; each later
    // focused node overwrites an earlier one.
    std::vector<int> stack{0};
    while (!stack.empty()) {
        int at = stack.back();
        stack.pop_back();
        const Node& n = m_nodes[size_t(at)];
        if (n.data.states & k_state_focused)
            focus = n.key;
        if (n.data.role == AccessRole::List && !(n.data.states & k_state_focused))
            continue;
        // A list's focused item overrides the focus found so far; for a list this is reached only
        // when the list has the focus bit.
        if (n.data.items)
            if (auto row = n.data.items->focused())
                focus = child_key(n, *row);
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            stack.push_back(*it);
    }
    return focus;
}

// The root's own interface comes from Qt's lookup, which reaches the factory; any other pair
// reuses its registered interface while Qt still knows the id, otherwise a new one is registered
// and its id stored.
QAccessibleInterface* AccessBridge::interface_for(const std::string& key, int column)
{
    if (key.empty() && column == 0)
        return QAccessible::queryAccessibleInterface(&m_window);
    std::string reg = registration_key(key, column);
    if (auto it = m_interfaces.find(reg); it != m_interfaces.end())
        if (auto* iface = QAccessible::accessibleInterface(it->second))
            return iface;
    auto* iface = new NodeAccessible(this, key, column, nullptr);
    m_interfaces[reg] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

// Collects selected children of lists and selected items, sorted so that set_difference can
// compare two snapshots.
std::vector<std::string> AccessBridge::selected_keys() const
{
    std::vector<std::string> keys;
    for (const auto& n : m_nodes) {
        if ((n.data.states & k_state_selected) && n.parent >= 0 && m_nodes[size_t(n.parent)].data.role == AccessRole::List)
            keys.push_back(n.key);
        if (n.data.items)
            for (size_t row : n.data.items->selected())
                keys.push_back(child_key(n, row));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void AccessBridge::send(QAccessibleInterface* iface, QAccessible::Event type)
{
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}

void AccessBridge::send_differences(const std::vector<Node>& before, const std::unordered_map<std::string, int>& before_index)
{
    // Interfaces of nodes that are gone are dropped; a client that still holds one finds it invalid.
    for (auto it = m_interfaces.begin(); it != m_interfaces.end();) {
        std::string key = node_key_of(it->first);
        // An interface stays while its key is in the snapshot or still names an on-demand item;
        // header and further-column interfaces stay with their node.
        if (m_index.contains(key) || lazy_row(key)) {
            ++it;
            continue;
        }
        if (auto* iface = QAccessible::accessibleInterface(it->second)) {
            static_cast<NodeAccessible*>(iface)->detach();
            QAccessible::deleteAccessibleInterface(it->second);
        }
        // Its remembered row goes too, so a returning item is searched for by name.
        m_rows.erase(key);
        it = m_interfaces.erase(it);
    }
    // What a client has seen (it holds the interface) and has changed is announced. Items of a
    // long list are made on demand and not compared: their selection and focus are announced
    // below, and a renamed file is another item.
    auto announce = [&](const std::string& key, const Node& was, const Node& now) {
        QAccessibleInterface* iface = interface_for(key);
        if (was.data.name != now.data.name)
            send(iface, QAccessible::NameChanged);
        if (was.data.description != now.data.description)
            send(iface, QAccessible::DescriptionChanged);
        // XOR gives the bits that changed; only checked, expanded, disabled and busy go out as
        // state changes, while selection and focus have their own events.
        unsigned changed = was.data.states ^ now.data.states;
        if (changed & (k_state_checked | k_state_expanded | k_state_disabled | k_state_busy)) {
            QAccessible::State states;
            states.checked = (changed & k_state_checked) != 0;
            states.expanded = (changed & k_state_expanded) != 0;
            states.disabled = (changed & k_state_disabled) != 0;
            states.busy = (changed & k_state_busy) != 0;
            QAccessibleStateChangeEvent event(iface, states);
            QAccessible::updateAccessibility(&event);
        }
        if (was.children_hash != now.children_hash)
            send(iface, QAccessible::ObjectReorder);
    };
    // The root is always compared, under the empty key; refresh calls this only after an earlier
    // build, so before is not empty.
    announce(std::string(), before.front(), m_nodes.front());
    std::vector<std::string> seen;
    // Only column-0 registrations count as seen nodes; their keys end in a NUL followed by "0".
    for (const auto& [reg, id] : m_interfaces)
        if (reg.ends_with(std::string(1, '\0') + "0"))
            seen.push_back(node_key_of(reg));
    for (const auto& key : seen) {
        auto was = before_index.find(key);
        auto now = m_index.find(key);
        // Nodes new in this snapshot are skipped: there is nothing to compare them with.
        if (was != before_index.end() && now != m_index.end())
            announce(key, before[size_t(was->second)], m_nodes[size_t(now->second)]);
    }
    // The selection, item by item.
    std::vector<std::string> now_selected = selected_keys();
    std::vector<std::string> added, removed;
    std::set_difference(now_selected.begin(), now_selected.end(), m_selected.begin(), m_selected.end(), std::back_inserter(added));
    std::set_difference(m_selected.begin(), m_selected.end(), now_selected.begin(), now_selected.end(), std::back_inserter(removed));
    // Above the limit nothing is sent item by item (Select All over 5,000 files sends none), yet
    // m_selected still moves on, so the next frame compares with the new selection.
    if (added.size() + removed.size() <= k_selection_events) {
        for (const auto& key : added)
            if (node(key))
                send(interface_for(key), QAccessible::SelectionAdd);
        for (const auto& key : removed)
            if (node(key))
                send(interface_for(key), QAccessible::SelectionRemove);
    }
    m_selected = std::move(now_selected);
}

// Always marks the snapshot stale, even with no client listening, so the next refresh rebuilds. A
// frame without input within 250 ms of the last build waits: a build 100 ms ago starts a 150 ms
// timer, and later quiet frames leave that timer running.
void AccessBridge::frame_done(bool input)
{
    m_stale = true;
    if (!QAccessible::isActive())
        return;
    auto since = Clock::now() - m_built_at;
    if (!input && m_built && since < k_quiet_interval) {
        if (!m_quiet_timer.isActive())
            m_quiet_timer.start(int(std::chrono::ceil<std::chrono::milliseconds>(k_quiet_interval - since).count()));
        return;
    }
    refresh();
}

// Stops the timer first, so a pending quiet refresh does not run again; a built snapshot that is
// not stale is left as it is.
void AccessBridge::refresh()
{
    m_quiet_timer.stop();
    if (!m_stale && m_built)
        return;
    // The old snapshot is moved out before rebuilding, so send_differences can compare old and
    // new.
    std::vector<Node> before = std::move(m_nodes);
    std::unordered_map<std::string, int> before_index = std::move(m_index);
    bool had = m_built;
    rebuild();
    if (had) {
        send_differences(before, before_index);
    } else {
        // On the first build there is nothing to compare, so only the selection baseline is set
        // and no events go out.
        m_selected = selected_keys();
    }
    // The title is compared on its own, because the root's Name is the title; the first value is
    // recorded without an event.
    if (std::string title = m_title(); title != m_title_sent) {
        if (had)
            send(interface_for(std::string()), QAccessible::NameChanged);
        m_title_sent = std::move(title);
    }
    // The focus last, so that a reader speaks the item with its new state.
    std::string focus = focus_key();
    // Focus goes out only when it moved to another key that still resolves; the first build
    // records it without an event.
    if (had && !focus.empty() && focus != m_focus_key && node(focus))
        send(interface_for(focus), QAccessible::Focus);
    m_focus_key = std::move(focus);
}

}
