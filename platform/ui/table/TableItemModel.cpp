/*
 * Turns the view's items into the tree of rows and columns that Qt reads. Children are created
 * when first needed: the view is asked for a count, then for each item, and the answers stay in
 * nodes until a reset or reload. Values are not kept here; reads and edits go on to the view. An
 * index carries a raw pointer to its node, so nodes are replaced between Qt's begin and end
 * notifications, after which old indexes must not be used.
 */
#include "platform/ui/table/TableItemModel.h"

#include "platform/ui/table/KnownCellValue.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"

namespace platform {

TableItemModel::TableItemModel(TableView* view)
    : QAbstractItemModel(view)
    , m_view(view)
    , m_root(std::make_unique<Node>())
{
}

TableItemModel::~TableItemModel() = default;

// The invalid index stands for the root, which holds the top rows and has no item of its own;
// indexForNode turns it back the same way.
TableItemModel::Node* TableItemModel::nodeForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex TableItemModel::indexForNode(const Node* node, int column) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(int(node->row), column, const_cast<Node*>(node));
}

void TableItemModel::ensureLoaded(Node* node) const
{
    if (node->loaded)
        return;
    // Marked before the view is asked, so a call that comes back here while the view answers
    // returns at once instead of adding the children twice. An item that cannot expand also counts
    // as loaded, with no children.
    node->loaded = true;
    // A null parent item tells the view that the top level is meant.
    const QVariant* parentItem = node == m_root.get() ? nullptr : &node->item;
    if (parentItem && !m_view->itemIsExpandable(*parentItem))
        return;
    const qsizetype count = m_view->childCountOf(parentItem);
    node->children.reserve(size_t(std::max<qsizetype>(0, count)));
    for (qsizetype i = 0; i < count; ++i) {
        auto child = std::make_unique<Node>();
        child->item = m_view->childItem(i, parentItem);
        child->parent = node;
        child->row = i;
        node->children.push_back(std::move(child));
    }
}

void TableItemModel::reset()
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    endResetModel();
}

void TableItemModel::reloadChildren(Node* node)
{
    // Children never asked for need no reload; they are fetched when first needed.
    if (!node->loaded)
        return;
    const QModelIndex parent = indexForNode(node);
    if (!node->children.empty()) {
        beginRemoveRows(parent, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    node->loaded = false;
    // Load outside the insert notification, then announce what arrived.
    ensureLoaded(node);
    // The new children are taken out again so that the node still shows no rows when the insertion
    // is announced, as Qt expects. loaded stays true meanwhile, so a row count asked in between
    // gives 0 and does not load them again.
    std::vector<std::unique_ptr<Node>> fresh = std::move(node->children);
    if (!fresh.empty()) {
        beginInsertRows(parent, 0, int(fresh.size()) - 1);
        node->children = std::move(fresh);
        for (auto& child : node->children)
            child->parent = node;
        endInsertRows();
    }
}

void TableItemModel::refreshRow(Node* node)
{
    if (node == m_root.get())
        return;
    Q_EMIT dataChanged(indexForNode(node, 0), indexForNode(node, std::max(0, columnCount() - 1)));
}

void TableItemModel::columnsChanged()
{
    // A reset makes Qt ask for the column count again. It also drops the selection, so the view
    // notes the selected items before calling this.
    beginResetModel();
    m_root = std::make_unique<Node>();
    endResetModel();
}

QModelIndex TableItemModel::index(int row, int column, const QModelIndex& parent) const
{
    Node* node = nodeForIndex(parent);
    ensureLoaded(node);
    // There is always a first column; only others are checked against the columns (a layout asks for
    // the first column of every row).
    if (row < 0 || size_t(row) >= node->children.size() || column < 0 || (column > 0 && column >= columnCount()))
        return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex TableItemModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexForNode(nodeForIndex(child)->parent);
}

int TableItemModel::rowCount(const QModelIndex& parent) const
{
    // Only the first column has children, the usual Qt convention; otherwise each cell of a row
    // would seem to hold the same subtree.
    if (parent.column() > 0)
        return 0;
    Node* node = nodeForIndex(parent);
    ensureLoaded(node);
    return int(node->children.size());
}

int TableItemModel::columnCount(const QModelIndex&) const
{
    // At least 1, since rows hang from the first column and a table without columns must still be
    // able to count them.
    return std::max(1, int(m_view->tableColumns().size()));
}

bool TableItemModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    Node* node = nodeForIndex(parent);
    // Answered without loading, so the question alone does not make the view count its rows.
    if (node == m_root.get())
        return true;
    // A node not loaded yet is judged by whether its item can expand, which avoids fetching
    // children just to answer.
    if (node->loaded)
        return !node->children.empty();
    return m_view->itemIsExpandable(node->item);
}

QVariant TableItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    Node* node = nodeForIndex(index);
    TableColumn* column = m_view->tableColumns().value(index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == TableView::ObjectValueRole) {
        // A value KnownCellValue holds for this index takes the place of asking the view.
        const QVariant* known = KnownCellValue::valueFor(this, index);
        const QVariant value = known ? *known : m_view->objectValueFor(column, node->item);
        if (role == TableView::ObjectValueRole)
            return value;
        return value.toString();
    }
    if (role == Qt::SizeHintRole)
        return m_view->sizeHintForItem(node->item);
    return {};
}

bool TableItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    Node* node = nodeForIndex(index);
    // The value goes to the view and is not stored here; dataChanged then makes the row's cell
    // read it back. True means the edit was passed on, not that a data source kept it.
    m_view->setObjectValueFor(value, m_view->tableColumns().value(index.column()), node->item);
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags TableItemModel::flags(const QModelIndex& index) const
{
    // The invalid index is the area outside the rows, where a drop may still land.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    Node* node = nodeForIndex(index);
    if (m_view->isCellEditable(m_view->tableColumns().value(index.column()), node->item))
        flags |= Qt::ItemIsEditable;
    // Asked only while the node is not loaded, so the flag is left out once a node has been
    // loaded.
    if (!node->loaded && !m_view->itemIsExpandable(node->item))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QVariant TableItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const TableColumn* column = m_view->tableColumns().value(section);
    return column ? column->title() : QString();
}

Qt::DropActions TableItemModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions TableItemModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

} // namespace platform
