/*
 * Shows a tree of items in a table, taking the tree either from a bound TreeNode root or, when
 * there is none, from the data source. The item model's nodes stand for loaded items; most methods
 * turn an item into its node first, then into an index or row. Expansion by the user or by code
 * arrives through the tree view's signals, where the delegate may undo it. Two flags stop
 * feedback: m_changingExpansion silences the view's own expanding and collapsing, and
 * m_syncingIndexPaths keeps selection and its binding from answering each other. Reloads record
 * open items and selection first and put them back afterwards.
 */
#include "platform/ui/table/OutlineView.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/core/NotificationCenter.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/OutlineViewDelegate.h"

#include "platform/ui/table/TableColumn.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace platform {

class OutlineView::ShownValueObserver final : public KeyValueObserver {
public:
    explicit ShownValueObserver(OutlineView* view)
        : m_view(view)
    {
    }
    // A repaint of the whole viewport is enough, since objectValueFor reads the bound value afresh
    // and keeps no copy of it.
    void observeValueForKeyPath(const QString&, Object*, const KeyValueChange&, void*) override
    {
        m_view->viewport()->update();
    }
    void observedObjectWillGoAway(Object* object) override
    {
        // Its registrations end with it: only the view's list of them is left to clear.
        std::erase_if(m_view->m_watchedValues, [object](const auto& entry) { return entry.first == object; });
        // The set mirrors the list entry for entry; an entry left here would make watchShownValue
        // skip a later object at the same address.
        m_view->m_watchedValueSet.removeIf([object](const auto& entry) { return entry.first == object; });
        if (object == m_view->m_contentRoot)
            m_view->contentRootWillGoAway();
    }

private:
    OutlineView* m_view;
};

OutlineView::OutlineView(QWidget* parent)
    : TableView(parent)
    , m_shownValueObserver(std::make_unique<ShownValueObserver>(this))
{
    setRootIsDecorated(true);
    setItemsExpandable(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { itemExpanded(index); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { itemCollapsed(index); });
}

OutlineView::~OutlineView()
{
    // The observer is a member and is destroyed after this body, so its registrations have to be
    // withdrawn here, or the watched objects would keep a pointer to it.
    unwatchShownValues();
    setContentRoot(nullptr);
    m_outlineDataSource = nullptr;
    m_outlineDelegate = nullptr;
}

// Bound to a tree controller

TreeNode* OutlineView::nodeOfItem(const QVariant& item) const
{
    // An invalid item stands for the root, which is how the data source methods name it too. Any
    // other item that is not a TreeNode gives null.
    if (!item.isValid())
        return m_contentRoot;
    return dynamic_cast<TreeNode*>(toObject(item));
}

// Gives the part of the column's key path that applies to one represented object:
// "arrangedObjects.address.city" becomes "address.city". A column that is unbound, or bound to a
// path without that prefix, gives an empty key.
QString OutlineView::boundKeyOf(TableColumn* column)
{
    const Binding* binding = column ? bindingForName(column, BindingName::Value) : nullptr;
    if (!binding)
        return {};
    const QString prefix = QStringLiteral("arrangedObjects.");
    return binding->keyPath().startsWith(prefix) ? binding->keyPath().mid(prefix.size()) : QString();
}

void OutlineView::setValueForBinding(const QVariant& value, const QString& name, const Binding& binding)
{
    if (name == BindingName::Content) {
        // The old content's values are released before the new root is set; the reload then starts
        // a fresh list as values are read.
        unwatchShownValues();
        setContentRoot(dynamic_cast<TreeNode*>(toObject(value)));
        reloadData();
        // The selection is applied again because selectIndexPaths does nothing without a root, so
        // a selection that arrived before the content would otherwise be lost.
        if (const Binding* selection = bindingForName(this, BindingName::SelectionIndexPaths))
            selectIndexPaths(selection->modelValue());
        return;
    }
    if (name == BindingName::SelectionIndexPaths) {
        selectIndexPaths(value);
        return;
    }
    TableView::setValueForBinding(value, name, binding);
}

void OutlineView::setContentRoot(TreeNode* root)
{
    if (root == m_contentRoot)
        return;
    // The root is watched for nothing but its going away ("self" never changes).
    if (m_contentRoot)
        m_contentRoot->removeObserver(m_shownValueObserver.get(), QStringLiteral("self"));
    m_contentRoot = root;
    if (m_contentRoot)
        m_contentRoot->addObserver(m_shownValueObserver.get(), QStringLiteral("self"), {});
}

void OutlineView::contentRootWillGoAway()
{
    // The root goes last, after the nodes below it: the rows' items may be used as values, never followed.
    // Its registration ends with it.
    m_contentRoot = nullptr;
    // The dying root's own entries were struck from the lists before this call, so removeObserver
    // is called here only on other objects. m_contentRoot must already be null, or the reload
    // would read children from the root that is going away.
    unwatchShownValues();
    reloadData();
}

// Called on each read of a bound value, so the set lookup keeps an object and key from being
// registered twice. That matters on the way out as well: unwatchShownValues removes one
// registration for each entry.
void OutlineView::watchShownValue(Object* object, const QString& key) const
{
    const QPair<Object*, QString> watched(object, key);
    if (m_watchedValueSet.contains(watched))
        return;
    m_watchedValueSet.insert(watched);
    m_watchedValues.emplace_back(object, key);
    object->addObserver(m_shownValueObserver.get(), key);
}

void OutlineView::unwatchShownValues()
{
    for (const auto& [object, key] : m_watchedValues)
        object->removeObserver(m_shownValueObserver.get(), key);
    m_watchedValues.clear();
    m_watchedValueSet.clear();
}

// Selects the nodes at the given index paths. A marker, or an empty list, clears the selection,
// and paths that lead to no node are passed over. Calls that come back while
// notifySelectionDidChange is writing the binding are ignored.
void OutlineView::selectIndexPaths(const QVariant& paths)
{
    if (!m_contentRoot || m_syncingIndexPaths)
        return;
    QVariantList items;
    if (!isMarker(paths))
        for (const QVariant& path : paths.toList())
            if (TreeNode* node = m_contentRoot->descendantNodeAtIndexPath(path.value<IndexPath>())) {
                // A selected node is shown: its ancestors open, from the top down.
                QList<TreeNode*> ancestors;
                for (TreeNode* parent = node->parentNode(); parent && parent != m_contentRoot; parent = parent->parentNode())
                    ancestors.prepend(parent);
                // The order matters because nodeForItem finds only loaded nodes: an inner ancestor
                // may be unknown until the one above it has opened. These expansions go through
                // the delegate like any other, so it can refuse them.
                for (TreeNode* ancestor : ancestors)
                    if (!isItemExpanded(fromObject(ancestor)))
                        expandItem(fromObject(ancestor));
                items.append(fromObject(node));
            }
    // selectItems may lead to notifySelectionDidChange, which must not write back to the binding
    // the paths it has just supplied.
    m_syncingIndexPaths = true;
    selectItems(items);
    m_syncingIndexPaths = false;
}

// A null parentItem means the root, passed on as an invalid variant. While a content root is set
// the data source is not asked about the tree's structure.
qsizetype OutlineView::childCountOf(const QVariant* parentItem) const
{
    if (m_contentRoot) {
        TreeNode* node = nodeOfItem(parentItem ? *parentItem : QVariant());
        return node ? node->childCount() : 0;
    }
    if (!m_outlineDataSource)
        return 0;
    return m_outlineDataSource->numberOfChildrenOfItem(const_cast<OutlineView*>(this), parentItem ? *parentItem : QVariant());
}

QVariant OutlineView::childItem(qsizetype index, const QVariant* parentItem) const
{
    if (m_contentRoot) {
        TreeNode* node = nodeOfItem(parentItem ? *parentItem : QVariant());
        return node ? fromObject(node->childAt(index)) : QVariant();
    }
    if (!m_outlineDataSource)
        return {};
    return m_outlineDataSource->child(const_cast<OutlineView*>(this), index, parentItem ? *parentItem : QVariant());
}

// A bound node needs children now, not merely the ability to have them: a non-leaf node with a
// child count of 0 is not expandable.
bool OutlineView::itemIsExpandable(const QVariant& item) const
{
    if (m_contentRoot) {
        TreeNode* node = nodeOfItem(item);
        return node && !node->isLeaf() && node->childCount() > 0;
    }
    return m_outlineDataSource && m_outlineDataSource->isItemExpandable(const_cast<OutlineView*>(this), item);
}

QVariant OutlineView::objectValueFor(TableColumn* column, const QVariant& item) const
{
    if (m_contentRoot) {
        TreeNode* node = nodeOfItem(item);
        if (!node)
            return {};
        const QString key = boundKeyOf(column);
        // Without a usable key the cell's value is the represented object itself, and nothing is
        // watched.
        if (key.isEmpty())
            return node->representedObject();
        // Watching starts with the first read, so objects whose values were never asked for carry
        // no observer. A represented value that is not an Object is read but cannot be watched.
        if (Object* object = toObject(node->representedObject()))
            watchShownValue(object, key);
        return platform::valueForKeyPath(node->representedObject(), key);
    }
    return m_outlineDataSource ? m_outlineDataSource->objectValueForTableColumn(const_cast<OutlineView*>(this), column, item)
                               : QVariant();
}

void OutlineView::setObjectValueFor(const QVariant& value, TableColumn* column, const QVariant& item)
{
    if (m_contentRoot) {
        TreeNode* node = nodeOfItem(item);
        const QString key = boundKeyOf(column);
        if (!node || key.isEmpty())
            return;
        // Through the represented object's validation, as a bound field writes.
        QVariant checked = value;
        Object* object = toObject(node->representedObject());
        const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
        // Validation belongs to the object that holds the last key. For "address.city" the dot is
        // at 7, so the owner is the value at "address" and the key it checks is "city"; for "name"
        // there is no dot and the represented object checks it. With no owner the check is skipped
        // and the value is written as given.
        Object* owner = dot < 0 ? object : toObject(platform::valueForKeyPath(node->representedObject(), key.left(dot)));
        if (owner && !owner->validateValueForKey(checked, dot < 0 ? key : key.mid(dot + 1)))
            return;
        platform::setValueForKeyPath(node->representedObject(), checked, key);
        return;
    }
    if (m_outlineDataSource)
        m_outlineDataSource->setObjectValue(this, value, column, item);
}

// The column can forbid editing by itself; the delegate is asked only when the column allows it.
// Here and in the next three questions a missing delegate means yes, while in isGroupItem it means
// no.
bool OutlineView::isCellEditable(TableColumn* column, const QVariant& item) const
{
    if (!column || !column->isEditable())
        return false;
    return !m_outlineDelegate || m_outlineDelegate->shouldEditTableColumn(const_cast<OutlineView*>(this), column, item);
}

bool OutlineView::selectionShouldChange() const
{
    return !m_outlineDelegate || m_outlineDelegate->selectionShouldChange(const_cast<OutlineView*>(this));
}

bool OutlineView::shouldTrackCellFor(Cell* cell, TableColumn* column, const QVariant& item) const
{
    return !m_outlineDelegate || m_outlineDelegate->shouldTrackCell(const_cast<OutlineView*>(this), cell, column, item);
}

bool OutlineView::shouldSelectItem(const QVariant& item) const
{
    return !m_outlineDelegate || m_outlineDelegate->shouldSelectItem(const_cast<OutlineView*>(this), item);
}

bool OutlineView::isGroupItem(const QVariant& item) const
{
    return m_outlineDelegate && m_outlineDelegate->isGroupItem(const_cast<OutlineView*>(this), item);
}

void OutlineView::willDisplayCellFor(DisplayedCell& cell, TableColumn* column, const QVariant& item) const
{
    if (m_outlineDelegate)
        m_outlineDelegate->willDisplayCell(const_cast<OutlineView*>(this), cell, column, item);
}

void OutlineView::willDisplayDataCellFor(Cell* cell, TableColumn* column, const QVariant& item) const
{
    if (m_outlineDelegate)
        m_outlineDelegate->willDisplayDataCell(const_cast<OutlineView*>(this), cell, column, item);
}

// With a delegate its answer is final, even when null; the column's own cell is used only when
// there is no delegate.
Cell* OutlineView::dataCellFor(TableColumn* column, const QVariant& item) const
{
    if (m_outlineDelegate)
        return m_outlineDelegate->dataCellForTableColumn(const_cast<OutlineView*>(this), column, item);
    return column ? column->dataCell() : nullptr;
}

// The flag is written on each path, so a caller can tell a height the delegate is able to give
// from the common row height. An invalid item gets the common height even when the flag is true.
double OutlineView::heightOfItem(const QVariant& item, bool* implemented) const
{
    *implemented = m_outlineDelegate && m_outlineDelegate->implementsHeightOfRowByItem();
    if (!*implemented || !item.isValid())
        return rowHeight();
    return m_outlineDelegate->heightOfRowByItem(const_cast<OutlineView*>(this), item);
}

void OutlineView::sortDescriptorsDidChange(const QList<SortDescriptor>& oldDescriptors)
{
    if (m_outlineDataSource)
        m_outlineDataSource->sortDescriptorsDidChange(this, oldDescriptors);
}

bool OutlineView::writeRowsToPasteboard(const QList<qsizetype>& rows, Pasteboard& pasteboard)
{
    if (!m_outlineDataSource)
        return false;
    QVariantList items;
    for (qsizetype row : rows)
        items.append(itemAtRow(row));
    return m_outlineDataSource->writeItems(this, items, pasteboard);
}

void OutlineView::dragOperationDidEnd(unsigned operation)
{
    if (m_outlineDelegate)
        m_outlineDelegate->dragOperationDidEnd(this, operation);
}

void OutlineView::notifySelectionDidChange()
{
    // A selection that came from the binding is not written back to it, but the delegate and the
    // notification centre still hear of it below.
    if (m_contentRoot && !m_syncingIndexPaths)
        if (Binding* binding = bindingForName(this, BindingName::SelectionIndexPaths)) {
            QVariantList paths;
            for (const QVariant& item : selectedItems())
                if (TreeNode* node = nodeOfItem(item))
                    paths.append(QVariant::fromValue(node->indexPath()));
            // Writing the binding may bring the same paths back through setValueForBinding; the
            // flag makes selectIndexPaths return at once.
            m_syncingIndexPaths = true;
            binding->setModelValue(paths);
            m_syncingIndexPaths = false;
        }
    if (m_outlineDelegate)
        m_outlineDelegate->selectionDidChange(this);
    NotificationCenter::defaultCenter().postNotificationName(OutlineSelectionDidChangeNotification, this);
}

// Items and expansion

TableItemModel::Node* OutlineView::nodeForItem(const QVariant& item) const
{
    // Shown rows first (the common case), then anything loaded below collapsed items.
    const qsizetype row = rowForItem(item);
    if (row >= 0)
        return nodeAtRow(row);
    // A depth-first search by item equality that goes down only into loaded children, so it never
    // causes loading. An item in a branch not yet loaded gives null, which callers must treat as
    // unknown.
    std::function<TableItemModel::Node*(TableItemModel::Node*)> find = [&](TableItemModel::Node* node) -> TableItemModel::Node* {
        for (const auto& child : node->children) {
            if (child->item == item)
                return child.get();
            if (child->loaded)
                if (TableItemModel::Node* found = find(child.get()))
                    return found;
        }
        return nullptr;
    };
    return find(itemModel()->root());
}

bool OutlineView::isExpandable(const QVariant& item) const
{
    return itemIsExpandable(item);
}

bool OutlineView::isItemExpanded(const QVariant& item) const
{
    TableItemModel::Node* node = nodeForItem(item);
    return node && isExpanded(itemModel()->indexForNode(node));
}

void OutlineView::expandItem(const QVariant& item, bool expandChildren)
{
    TableItemModel::Node* node = nodeForItem(item);
    if (!node || !itemIsExpandable(item))
        return;
    const QModelIndex index = itemModel()->indexForNode(node);
    if (!isExpanded(index))
        expand(index);
    // Children are visited whether or not this row was already open, and they are loaded first
    // because an unloaded node has none to visit. The recursion ends at items that are not
    // expandable.
    if (expandChildren) {
        itemModel()->ensureLoaded(node);
        for (const auto& child : node->children)
            expandItem(child->item, true);
    }
}

void OutlineView::collapseItem(const QVariant& item, bool collapseChildren)
{
    TableItemModel::Node* node = nodeForItem(item);
    if (!node)
        return;
    // Descendants close before their parent, so reopening the parent later shows them closed. An
    // unloaded node has nothing below it to close.
    if (collapseChildren && node->loaded)
        for (const auto& child : node->children)
            collapseItem(child->item, true);
    const QModelIndex index = itemModel()->indexForNode(node);
    if (isExpanded(index))
        collapse(index);
}

// The signal comes after the row has opened, so a refusal is carried out by collapsing it again.
// The flag keeps that collapse from reaching itemCollapsed's delegate questions and notices;
// itemCollapsed does the same in the other direction.
void OutlineView::itemExpanded(const QModelIndex& index)
{
    if (m_changingExpansion)
        return;
    const QVariant item = itemModel()->nodeForIndex(index)->item;
    if (m_outlineDelegate && !m_outlineDelegate->shouldExpandItem(this, item)) {
        m_changingExpansion = true;
        collapse(index);
        m_changingExpansion = false;
        return;
    }
    if (m_outlineDelegate)
        m_outlineDelegate->itemDidExpand(this, item);
    NotificationCenter::defaultCenter().postNotificationName(ItemDidExpandNotification, this, { { ItemKey, item } });
}

void OutlineView::itemCollapsed(const QModelIndex& index)
{
    if (m_changingExpansion)
        return;
    const QVariant item = itemModel()->nodeForIndex(index)->item;
    if (m_outlineDelegate && !m_outlineDelegate->shouldCollapseItem(this, item)) {
        m_changingExpansion = true;
        expand(index);
        m_changingExpansion = false;
        return;
    }
    if (m_outlineDelegate)
        m_outlineDelegate->itemDidCollapse(this, item);
    NotificationCenter::defaultCenter().postNotificationName(ItemDidCollapseNotification, this, { { ItemKey, item } });
}

// An invalid result means either a top-level item or one that is not loaded; levelForItem tells
// them apart, with 0 for the first and -1 for the second.
QVariant OutlineView::parentForItem(const QVariant& item) const
{
    TableItemModel::Node* node = nodeForItem(item);
    return node && node->parent != itemModel()->root() ? node->parent->item : QVariant();
}

qsizetype OutlineView::levelForItem(const QVariant& item) const
{
    TableItemModel::Node* node = nodeForItem(item);
    if (!node)
        return -1;
    qsizetype level = 0;
    for (TableItemModel::Node* n = node->parent; n && n != itemModel()->root(); n = n->parent)
        ++level;
    return level;
}

// An empty rectangle is the sign, used by the drawing and mouse code, that a row has no triangle:
// its item is not expandable, or the delegate hides it. With the first section at 0, an
// indentation of 20 and a row at level 1, the triangle's cell runs from x 20 to 40.
QRectF OutlineView::frameOfOutlineCellAtRow(qsizetype row) const
{
    TableItemModel::Node* node = nodeAtRow(row);
    if (!node || !itemIsExpandable(node->item))
        return {};
    if (m_outlineDelegate
        && !m_outlineDelegate->shouldShowOutlineCellForItem(const_cast<OutlineView*>(this), node->item))
        return {};
    const QRectF rowRect = rectOfRow(row);
    const double indent = indentation();
    const double x = header()->sectionViewportPosition(0) + indent * double(levelForRow(row));
    return QRectF(x, rowRect.top(), indent, rowRect.height());
}

void OutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    TableItemModel::Node* node = itemModel()->nodeForIndex(index);
    const qsizetype row = node ? rowOfNode(node) : -1;
    // The normal drawing also serves rows that cannot expand; only an expandable row whose
    // triangle the delegate hides goes on to the fill below.
    if (row < 0 || !itemIsExpandable(node->item) || !frameOfOutlineCellAtRow(row).isEmpty()) {
        TableView::drawBranches(painter, rect, index);
        return;
    }
    // No triangle: only the row's selection carries on through its indentation.
    if (selectionModel()->isSelected(index) && style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this))
        painter->fillRect(rect, palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
}

// Keeps a hidden triangle from acting on the mouse by moving the point to where the row's content
// starts. With the first section at 0, an indentation of 20 and level 1, content starts at 40, so
// a click at x 25 is treated as one at 40. Null means that the event is to be used unchanged.
std::unique_ptr<QMouseEvent> OutlineView::clickPastHiddenTriangle(const QMouseEvent* event) const
{
    const qsizetype row = rowAtPoint(event->position());
    if (row < 0 || !frameOfOutlineCellAtRow(row).isEmpty())
        return nullptr;
    TableItemModel::Node* node = nodeAtRow(row);
    if (!node || !itemIsExpandable(node->item))
        return nullptr;
    const double contentStart = header()->sectionViewportPosition(0) + indentation() * double(levelForRow(row) + 1);
    if (event->position().x() >= contentStart)
        return nullptr;
    const QPointF moved(contentStart, event->position().y());
    return std::make_unique<QMouseEvent>(event->type(), moved, viewport()->mapToGlobal(moved), event->button(),
                                         event->buttons(), event->modifiers());
}

void OutlineView::mousePressEvent(QMouseEvent* event)
{
    const auto moved = clickPastHiddenTriangle(event);
    TableView::mousePressEvent(moved ? moved.get() : event);
}

void OutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release is moved by the same rule as the press, so that the base class sees both in the
    // same place.
    const auto moved = clickPastHiddenTriangle(event);
    TableView::mouseReleaseEvent(moved ? moved.get() : event);
}

void OutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto moved = clickPastHiddenTriangle(event);
    TableView::mouseDoubleClickEvent(moved ? moved.get() : event);
}

qsizetype OutlineView::levelForRow(qsizetype row) const
{
    TableItemModel::Node* node = nodeAtRow(row);
    return node ? levelForItem(node->item) : -1;
}

// Lists open items with parents before their children. The walk stops at a closed item, so
// anything open beneath it is not recorded and a reload does not bring it back.
QVariantList OutlineView::expandedItems() const
{
    QVariantList items;
    std::function<void(TableItemModel::Node*)> walk = [&](TableItemModel::Node* node) {
        for (const auto& child : node->children)
            if (child->loaded && isExpanded(itemModel()->indexForNode(child.get()))) {
                items.append(child->item);
                walk(child.get());
            }
    };
    walk(itemModel()->root());
    return items;
}

// Opens those children of node that are in items, then goes on below them. A child not in the list
// is skipped with its whole subtree, and one that is no longer expandable is left closed.
void OutlineView::expandItems(TableItemModel::Node* node, const QVariantList& items)
{
    itemModel()->ensureLoaded(node);
    for (const auto& child : node->children) {
        if (!items.contains(child->item) || !itemIsExpandable(child->item))
            continue;
        // Restoring what was open is no new expansion: no notices, no vetoes.
        m_changingExpansion = true;
        expand(itemModel()->indexForNode(child.get()));
        m_changingExpansion = false;
        expandItems(child.get(), items);
    }
}

void OutlineView::reloadData()
{
    // The open items have to be listed before the base reload rebuilds the nodes. The list is
    // filled only during that call, for restoreAfterReload to read.
    m_pendingExpanded = expandedItems();
    TableView::reloadData();
    m_pendingExpanded.clear();
}

void OutlineView::restoreAfterReload(const QVariantList& selected)
{
    expandItems(itemModel()->root(), m_pendingExpanded);
    // Reopening has changed which rows exist, so they are worked out anew before the selection is
    // mapped to them.
    invalidateRows();
    selectItems(selected);
}

void OutlineView::reloadItem(const QVariant& item, bool reloadChildren)
{
    // An invalid item means the whole tree: reloaded in full when children are wanted, otherwise
    // left alone.
    if (!item.isValid()) {
        if (reloadChildren)
            reloadData();
        return;
    }
    TableItemModel::Node* node = nodeForItem(item);
    if (!node)
        return;
    itemModel()->refreshRow(node);
    if (!reloadChildren)
        return;
    // Selection and open items are kept as items, not as nodes or indexes, because reloadChildren
    // replaces the nodes below this one.
    const QVariantList selected = selectedItems();
    const QVariantList expanded = expandedItems();
    const bool wasExpanded = isExpanded(itemModel()->indexForNode(node));
    itemModel()->reloadChildren(node);
    invalidateRows();
    // The node itself needs this separate step, since expandItems opens only what lies below the
    // node it is given.
    if (wasExpanded) {
        m_changingExpansion = true;
        expand(itemModel()->indexForNode(node));
        m_changingExpansion = false;
    }
    expandItems(node, expanded);
    invalidateRows();
    selectItems(selected);
}

// Drops

void OutlineView::setDropItem(const QVariant& item, qsizetype childIndex)
{
    m_dropItem = item;
    m_dropChildIndex = childIndex;
    // The row form, for the indicator: onto the item's row, or a line above the child's place.
    if (childIndex < 0) {
        setDropRow(item.isValid() ? rowForItem(item) : -1, TableDropOperation::On);
        return;
    }
    // The indicator's row starts as the end of the table, which serves for an unknown parent and
    // for a place after the last top-level item. A place after the last child of another parent is
    // found by skipping its deeper rows: with the parent at row 2 and two closed children at rows
    // 3 and 4, the line goes above row 5.
    TableItemModel::Node* parent = item.isValid() ? nodeForItem(item) : itemModel()->root();
    qsizetype row = numberOfRows();
    if (parent) {
        itemModel()->ensureLoaded(parent);
        if (childIndex < qsizetype(parent->children.size()))
            row = rowOfNode(parent->children[size_t(childIndex)].get());
        else if (parent != itemModel()->root()) {
            // Below the parent's last shown descendant.
            const qsizetype parentRow = rowOfNode(parent);
            row = parentRow + 1;
            while (row < numberOfRows() && levelForRow(row) > levelForRow(parentRow))
                ++row;
        }
    }
    // A negative row means that the child is not shown, and the line then goes at the end.
    setDropRow(row < 0 ? numberOfRows() : row, TableDropOperation::Above);
}

void OutlineView::proposeDrop(const QPointF& location)
{
    const qsizetype row = rowAtPoint(location);
    TableItemModel::Node* root = itemModel()->root();
    // Below the last row the drop is proposed as a new last item at the top level.
    if (row < 0) {
        itemModel()->ensureLoaded(root);
        setDropItem(QVariant(), qsizetype(root->children.size()));
        return;
    }
    TableItemModel::Node* node = nodeAtRow(row);
    const QRectF rect = rectOfRow(row);
    const double offset = location.y() - rect.top();
    const QVariant parentItem = node->parent == root ? QVariant() : node->parent->item;
    // The row's height is split into quarters: in a row 20 high, an offset under 5 means before
    // the item, over 15 means after it, and anything between means onto it.
    if (offset < rect.height() / 4)
        setDropItem(parentItem, node->row);
    else if (offset > rect.height() * 3 / 4) {
        // Under an open item the next line on screen is its first child, so the lower quarter
        // means place 0 inside it, not the place after it among its siblings.
        if (isExpanded(itemModel()->indexForNode(node)) && !node->children.empty())
            setDropItem(node->item, 0);
        else
            setDropItem(parentItem, node->row + 1);
    } else {
        setDropItem(node->item, -1);
    }
}

// Asks about the target last stored by setDropItem, not about the location in info, so a target
// must have been set first. acceptDropAt reads the same stored target, which keeps the drop at the
// place last proposed.
unsigned OutlineView::validateDropAt(const DraggingInfo& info)
{
    if (!m_outlineDataSource)
        return DragOperation::None;
    return m_outlineDataSource->validateDrop(this, info, m_dropItem, m_dropChildIndex);
}

bool OutlineView::acceptDropAt(const DraggingInfo& info)
{
    return m_outlineDataSource && m_outlineDataSource->acceptDrop(this, info, m_dropItem, m_dropChildIndex);
}

} // namespace platform
