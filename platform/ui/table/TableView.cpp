/*
 * Builds a table on QTreeView: it owns the columns, answers the model from bindings, the data
 * source or the delegate, and turns mouse, drag and drop events into calls on them. Shown rows are
 * numbered by a list of nodes made on demand and dropped when rows come, go, expand or collapse.
 * Changing the set or order of columns resets the model and with it the selection, so the selected
 * items are noted first and selected again afterwards. Flags mark when the table itself is setting
 * widths, selection or sort descriptors, so that the change is not sent back to where it came
 * from.
 */
#include "platform/ui/table/TableView.h"

#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/cell/Cell.h"
#include "platform/binding/SortDescriptorValues.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/DragImageSlideBack.h"
#include "platform/ui/table/TableCellDelegate.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableHeaderView.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/window/Window.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform {

TableView::TableView(QWidget* parent)
    : QTreeView(parent)
    , m_model(new TableItemModel(this))
{
    // Set before the connections below, which attach to whatever header is in place at that
    // moment.
    setHeader(new TableHeaderView(this));
    setModel(m_model);
    setItemDelegate(new TableCellDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // With uniform heights Qt measures one row for all; noteHeightOfRowsWithIndexesChanged turns
    // this off when the delegate gives heights.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows scroll by the pixel, so a remembered visible rectangle comes back exactly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Qt starts no editing by itself; editColumn is the way in.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's own indicator stays off because paintEvent draws the one that draggingUpdated computes.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
    // The signal also fires when applyColumns or columnDidChange sizes the sections. The flag
    // tells those apart from the user's dragging, which alone is written to the column and saved.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_applyingColumns)
            return;
        if (TableColumn* column = tableColumns().value(section)) {
            column->m_width = size;
            saveColumns();
        }
    });
    connect(header(), &QHeaderView::sectionMoved, this, [this](int, int, int) {
        if (!m_applyingColumns)
            saveColumns();
    });
    // The row list holds raw pointers to nodes that a reset or removal destroys, so it has to be
    // dropped with them.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { invalidateRows(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { invalidateRows(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { invalidateRows(); });
    // An expanded item's children count as rows even before the view has asked for them.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        m_model->ensureLoaded(m_model->nodeForIndex(index));
        invalidateRows();
    });
    connect(this, &QTreeView::collapsed, this, [this] { invalidateRows(); });
}

TableView::~TableView()
{
    // Bindings are undone first, while the view and its columns still exist for a binding to refer
    // to.
    unbindAll(this);
    for (const auto& column : m_columns)
        unbindAll(column.get());
    // The view's delegates may already be gone; nothing more is sent to them.
    m_delegate = nullptr;
    m_dataSource = nullptr;
}

const KeyValueAccessors* TableView::accessors() const
{
    // Built on first use and shared by all tables. selectedRow and numberOfRows have no setter
    // here, and sortDescriptors is converted to and from a QVariant on the way.
    static const Accessors<TableView> table = Accessors<TableView>(Object::accessors())
        .property("rowHeight", &TableView::rowHeight, &TableView::setRowHeight)
        .property("autosaveName", &TableView::autosaveName, &TableView::setAutosaveName)
        .value("selectedRow", [](const TableView* t) { return QVariant(qint64(t->selectedRow())); })
        .value("numberOfRows", [](const TableView* t) { return QVariant(qint64(t->numberOfRows())); })
        .value("sortDescriptors", [](const TableView* t) { return sortDescriptorsToVariant(t->sortDescriptors()); },
               [](TableView* t, const QVariant& v) { t->setSortDescriptors(sortDescriptorsFromVariant(v)); });
    return &table;
}

UserDefaults& TableView::defaults() const
{
    // Defaults given to this table win over the standard ones, for saving and restoring alike.
    return m_defaults ? *m_defaults : UserDefaults::standardUserDefaults();
}

// Columns

TableColumn* TableView::addTableColumn(std::unique_ptr<TableColumn> column)
{
    // Taken before the move, which leaves column empty; the table owns the column from then on and
    // the caller gets a borrowed pointer.
    TableColumn* raw = column.get();
    raw->m_tableView = this;
    m_columns.push_back(std::move(column));
    // The order matters: note the selected items, reset the model, size the sections the header
    // now has, then select again. Noted after the reset, the selection would already be empty.
    const QVariantList selected = selectedItems();
    m_model->columnsChanged();
    applyColumns();
    finishReload(selected);
    return raw;
}

void TableView::removeTableColumn(TableColumn* column)
{
    auto it = std::find_if(m_columns.begin(), m_columns.end(), [column](const auto& c) { return c.get() == column; });
    if (it == m_columns.end())
        return;
    const QVariantList selected = selectedItems();
    // Held until the end of the method, so the column outlives the model reset and the header
    // update; it is destroyed on return.
    std::unique_ptr<TableColumn> removed = std::move(*it);
    m_columns.erase(it);
    // The highlighted column is a plain pointer and would otherwise outlive what it points to.
    if (m_highlightedColumn == column)
        m_highlightedColumn = nullptr;
    m_model->columnsChanged();
    applyColumns();
    finishReload(selected);
}

void TableView::moveColumn(qsizetype from, qsizetype to)
{
    if (from < 0 || to < 0 || from >= qsizetype(m_columns.size()) || to >= qsizetype(m_columns.size()) || from == to)
        return;
    // to is the final position, counted after the column has been taken out: with A, B, C, moving
    // 0 to 2 leaves B, C and then inserts at 2, giving B, C, A.
    auto column = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(column));
    const QVariantList selected = selectedItems();
    m_model->columnsChanged();
    applyColumns();
    finishReload(selected);
    // Adding or removing a column does not write the saved record; moving one does.
    saveColumns();
}

QList<TableColumn*> TableView::tableColumns() const
{
    // A new list on each call, holding borrowed pointers. Positions match the model's column
    // numbers, and value() on it gives null for a number out of range.
    QList<TableColumn*> columns;
    columns.reserve(qsizetype(m_columns.size()));
    for (const auto& column : m_columns)
        columns.append(column.get());
    return columns;
}

TableColumn* TableView::tableColumnWithIdentifier(const QString& identifier) const
{
    for (const auto& column : m_columns)
        if (column->identifier() == identifier)
            return column.get();
    return nullptr;
}

qsizetype TableView::columnWithIdentifier(const QString& identifier) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->identifier() == identifier)
            return qsizetype(i);
    return -1;
}

void TableView::columnDidChange(TableColumn* column)
{
    const qsizetype index = tableColumns().indexOf(column);
    // Ignores a column that is not in this table, and a change that arrives while the table itself
    // is setting the header.
    if (index < 0 || m_applyingColumns)
        return;
    // Hiding and resizing make the header send signals; with the flag up they save nothing, and
    // the finished state is saved once at the end.
    m_applyingColumns = true;
    header()->setSectionHidden(int(index), column->isHidden());
    header()->resizeSection(int(index), int(column->width()));
    m_model->headerDataChanged(Qt::Horizontal, int(index), int(index));
    m_applyingColumns = false;
    saveColumns();
}

void TableView::applyColumns()
{
    // Copies the columns' state to the header without treating it as a resize by the user. Widths
    // lose their fraction: 80.7 becomes 80.
    m_applyingColumns = true;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        header()->setSectionHidden(int(i), m_columns[i]->isHidden());
        header()->resizeSection(int(i), int(m_columns[i]->width()));
    }
    m_applyingColumns = false;
}

void TableView::setAutosaveName(const QString& name)
{
    m_autosaveName = name;
    // Restoring is tried both here and when autosaving is turned on, so name and flag may be set
    // in either order.
    if (m_autosaveColumns)
        restoreColumns();
}

void TableView::setAutosaveTableColumns(bool flag)
{
    m_autosaveColumns = flag;
    if (flag)
        restoreColumns();
}

void TableView::saveColumns()
{
    // Nothing is written without a name to save under, nor halfway through applying columns.
    if (!m_autosaveColumns || m_autosaveName.isEmpty() || m_applyingColumns)
        return;
    // Identifiers and widths alternate in one list, hidden identifiers go in another. A column
    // name of width 120 and a hidden column size of width 60 give name, 120, size, 60 and the list
    // size.
    QVariantList columns;
    QVariantList hidden;
    for (const auto& column : m_columns) {
        columns.append(column->identifier());
        columns.append(QString::number(column->width()));
        if (column->isHidden())
            hidden.append(column->identifier());
    }
    defaults().setObject(columns, formatString(ColumnsAutosaveFormat, m_autosaveName));
    defaults().setObject(hidden, formatString(HiddenColumnsAutosaveFormat, m_autosaveName));
}

void TableView::restoreColumns()
{
    if (m_autosaveName.isEmpty())
        return;
    const QVariantList saved = defaults().arrayForKey(formatString(ColumnsAutosaveFormat, m_autosaveName));
    // Without a record the columns stay as the program set them up.
    if (saved.isEmpty())
        return;
    const QVariantList hidden = defaults().arrayForKey(formatString(HiddenColumnsAutosaveFormat, m_autosaveName));
    // Saved columns come first in their saved order; columns the record does not know keep their place after.
    std::vector<std::unique_ptr<TableColumn>> ordered;
    // Two entries per column; a last identifier without a width is not read.
    for (qsizetype i = 0; i + 1 < saved.size(); i += 2) {
        const QString identifier = saved.at(i).toString();
        // Columns already moved to the new order leave null behind, hence the test on c; it also
        // keeps a repeated identifier from taking the same column twice.
        auto it = std::find_if(m_columns.begin(), m_columns.end(),
                               [&](const auto& c) { return c && c->identifier() == identifier; });
        if (it == m_columns.end())
            continue;
        bool ok = false;
        const double width = saved.at(i + 1).toString().toDouble(&ok);
        // A width that cannot be read, or is not above 0, leaves the column's own. The upper bound
        // is raised to the minimum where needed because std::clamp requires ordered bounds: a
        // minimum of 50 with a maximum of 30 gives exactly 50.
        if (ok && width > 0)
            (*it)->m_width = std::clamp(width, (*it)->minWidth(), std::max((*it)->minWidth(), (*it)->maxWidth()));
        (*it)->m_hidden = hidden.contains(identifier);
        ordered.push_back(std::move(*it));
    }
    for (auto& column : m_columns)
        if (column)
            ordered.push_back(std::move(column));
    m_columns = std::move(ordered);
    // Column numbers have changed with the new order, so the model is reset as it is for a move.
    const QVariantList selected = selectedItems();
    m_model->columnsChanged();
    applyColumns();
    finishReload(selected);
}

// Rows

void TableView::reloadData()
{
    // Items are noted instead of indexes, because the reset makes the old indexes useless.
    const QVariantList selected = selectedItems();
    m_model->reset();
    finishReload(selected);
}

void TableView::finishReload(const QVariantList& selected)
{
    // Done first, since restoring the selection looks rows up in the list.
    invalidateRows();
    restoreAfterReload(selected);
}

void TableView::restoreAfterReload(const QVariantList& selected)
{
    // A table bound to a controller shows the controller's selection; rows may have moved.
    if (Binding* binding = bindingForName(this, QStringLiteral("selectionIndexes"))) {
        // Keeps notifySelectionDidChange from writing to the binding what has just been read from
        // it.
        m_syncingSelection = true;
        QList<qsizetype> rows;
        for (const QVariant& row : binding->modelValue().toList())
            rows.append(qsizetype(row.toLongLong()));
        selectRowIndexes(rows);
        m_syncingSelection = false;
        return;
    }
    // Items are compared by value. In a plain table an item is its row number, so row 3 stays
    // selected whatever it now shows, and a number past the new end is dropped.
    selectItems(selected);
}

// The first column with bound values decides how many rows the table has; null means that the data
// source does.
TableColumn* TableView::boundColumn() const
{
    for (const auto& column : m_columns)
        if (column->hasBoundValues())
            return column.get();
    return nullptr;
}

void TableView::boundColumnDidChange(TableColumn*)
{
    // The bound column may bring another number of rows, so refreshing the values alone would not
    // be enough.
    reloadData();
}

void TableView::setValueForBinding(const QVariant& value, const QString& name, const Binding&)
{
    if (name == BindingName::SortDescriptors) {
        // setSortDescriptors writes to the binding, which may call back here; the flag stops that
        // circle.
        if (!m_syncingSortDescriptors) {
            m_syncingSortDescriptors = true;
            setSortDescriptors(sortDescriptorsFromVariant(value));
            m_syncingSortDescriptors = false;
        }
        return;
    }
    if (name == QLatin1String("selectionIndexes")) {
        QList<qsizetype> rows;
        // A marker in place of a list counts as no selection.
        if (!isMarker(value))
            for (const QVariant& row : value.toList())
                rows.append(qsizetype(row.toLongLong()));
        // Selecting the same rows again would tell the delegate and observers of a change that did
        // not happen. selectedRowIndexes is in ascending order, so a list in another order is
        // applied.
        if (rows == selectedRowIndexes())
            return;
        m_syncingSelection = true;
        selectRowIndexes(rows);
        m_syncingSelection = false;
        return;
    }
    // Any other binding name is set as a property by its key.
    setValueForKey(value, name);
}

qsizetype TableView::numberOfRows() const
{
    rebuildRows();
    return qsizetype(m_rows.size());
}

// Lists the shown rows from top to bottom, an expanded item's children right after it. With A open
// over A1 and A2 and followed by B, the rows are A 0, A1 1, A2 2 and B 3.
void TableView::rebuildRows() const
{
    if (m_rowsValid)
        return;
    m_rows.clear();
    m_rowOfNode.clear();
    // Rows of a flat list are its top nodes in order, each at its own place: only rows below an expanded
    // item need a table of where each node is shown.
    bool flat = true;
    std::function<void(TableItemModel::Node*)> walk = [&](TableItemModel::Node* node) {
        m_model->ensureLoaded(node);
        for (const auto& child : node->children) {
            m_rows.push_back(child.get());
            // loaded is tested first, so walking the rows does not fetch the children of items
            // that were never opened.
            if (child->loaded && !child->children.empty() && isExpanded(m_model->indexForNode(child.get()))) {
                flat = false;
                walk(child.get());
            }
        }
    };
    walk(m_model->root());
    if (!flat) {
        m_rowOfNode.reserve(qsizetype(m_rows.size()));
        for (size_t row = 0; row < m_rows.size(); ++row)
            m_rowOfNode.insert(m_rows[row], qsizetype(row));
    }
    m_rowsValid = true;
}

TableItemModel::Node* TableView::nodeAtRow(qsizetype row) const
{
    rebuildRows();
    return row >= 0 && row < qsizetype(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

qsizetype TableView::rowOfNode(const TableItemModel::Node* node) const
{
    rebuildRows();
    // The table is filled only when some item is expanded, so an empty one means a flat list. In
    // both cases a node that is not shown gives -1.
    if (!m_rowOfNode.isEmpty())
        return m_rowOfNode.value(node, -1);
    // A flat list: a top node is shown at its place among its siblings.
    if (!node || node == m_model->root() || node->parent != m_model->root() || node->row < 0
        || node->row >= qsizetype(m_rows.size()) || m_rows[size_t(node->row)] != node)
        return -1;
    return node->row;
}

QVariant TableView::itemAtRow(qsizetype row) const
{
    TableItemModel::Node* node = nodeAtRow(row);
    return node ? node->item : QVariant();
}

// Searches the shown rows from the top and gives the first equal item; one below a collapsed
// parent is not found.
qsizetype TableView::rowForItem(const QVariant& item) const
{
    rebuildRows();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->item == item)
            return qsizetype(i);
    return -1;
}

void TableView::setRowHeight(double height)
{
    // A row is at least 1 high, so a height of 0 or less cannot make rows vanish.
    m_rowHeight = std::max(1.0, height);
    noteHeightOfRowsWithIndexesChanged();
}

void TableView::noteHeightOfRowsWithIndexesChanged()
{
    bool implemented = false;
    // Asked with an invalid item just to learn whether the delegate gives heights: heightOfItem
    // sets the flag before it looks at the item.
    heightOfItem(QVariant(), &implemented);
    setUniformRowHeights(!implemented);
    doItemsLayout();
}

QSize TableView::sizeHintForItem(const QVariant& item) const
{
    bool implemented = false;
    const double height = heightOfItem(item, &implemented);
    // The -1 states no width. A delegate's height of 0 or less falls back to the table's row
    // height, and fractions are cut, so 17.6 gives 17.
    return QSize(-1, int(implemented && height > 0 ? height : m_rowHeight));
}

// Selection

QList<qsizetype> TableView::selectedRowIndexes() const
{
    QList<qsizetype> rows;
    if (!selectionModel())
        return rows;
    // Selected rows below a collapsed parent have no row number and are left out. Qt gives the
    // rows in no promised order, hence the sort.
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        if (qsizetype row = rowOfNode(m_model->nodeForIndex(index)); row >= 0)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

qsizetype TableView::selectedRow() const
{
    const QList<qsizetype> rows = selectedRowIndexes();
    // The topmost selected row, which need not be the one clicked last.
    return rows.isEmpty() ? -1 : rows.first();
}

bool TableView::isRowSelected(qsizetype row) const
{
    TableItemModel::Node* node = nodeAtRow(row);
    // Qt counts rows within their parent, so the shown row cannot be used: in A, A1, A2 the shown
    // row 1 is row 0 below A.
    return node && selectionModel()->isRowSelected(int(node->row), m_model->indexForNode(node->parent));
}

void TableView::selectRowIndexes(const QList<qsizetype>& rows, bool byExtendingSelection)
{
    QItemSelection selection;
    // Rows outside the table are skipped, so a list kept from before a reload does no harm here.
    for (qsizetype row : rows)
        if (TableItemModel::Node* node = nodeAtRow(row)) {
            // One cell is enough, as the Rows flag below widens the selection to the whole row.
            const QModelIndex index = m_model->indexForNode(node);
            selection.select(index, index);
        }
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // Clearing and selecting go in one call, so the selection changes once, with no empty state in
    // between.
    if (!byExtendingSelection)
        flags |= QItemSelectionModel::Clear;
    selectionModel()->select(selection, flags);
    // The last row given becomes the current one, from where the keyboard goes on; NoUpdate leaves
    // the selection alone.
    if (!rows.isEmpty())
        if (TableItemModel::Node* node = nodeAtRow(rows.last()))
            selectionModel()->setCurrentIndex(m_model->indexForNode(node), QItemSelectionModel::NoUpdate);
}

void TableView::deselectAll()
{
    selectionModel()->clearSelection();
}

bool TableView::allowsMultipleSelection() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TableView::setAllowsMultipleSelection(bool flag)
{
    setSelectionMode(flag ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QVariantList TableView::selectedItems() const
{
    QVariantList items;
    if (!selectionModel())
        return items;
    // Unlike selectedRowIndexes, this includes selected items that are not shown at the moment.
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        items.append(m_model->nodeForIndex(index)->item);
    return items;
}

void TableView::selectItems(const QVariantList& items)
{
    QList<qsizetype> rows;
    if (!items.isEmpty()) {
        rebuildRows();
        // Walks the shown rows, so the result is in row order and equal items are all selected.
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (items.contains(m_rows[i]->item))
                rows.append(qsizetype(i));
    }
    if (rows.isEmpty())
        selectionModel()->clearSelection();
    else
        selectRowIndexes(rows);
}

QItemSelectionModel::SelectionFlags TableView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // NoUpdate makes Qt leave the selection as it is, which is how a row the delegate refuses
    // stays unselected.
    if (index.isValid() && !shouldSelectItem(m_model->nodeForIndex(index)->item))
        return QItemSelectionModel::NoUpdate;
    QItemSelectionModel::SelectionFlags flags = QTreeView::selectionCommand(index, event);
    // Only the user's clicks and keys come with an event; what code selects is not asked about.
    if (event && flags != QItemSelectionModel::NoUpdate && !selectionShouldChange())
        return QItemSelectionModel::NoUpdate;
    if (!m_allowsEmptySelection && (flags & QItemSelectionModel::Deselect) && selectionModel()
        && selectionModel()->selectedRows().size() <= 1 && index.isValid() && selectionModel()->isSelected(index))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

void TableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // Qt updates its own state first, so the delegate and observers told below see a finished
    // change.
    QTreeView::selectionChanged(selected, deselected);
    notifySelectionDidChange();
}

void TableView::notifySelectionDidChange()
{
    // Tells the binding, then the delegate, then observers. The flag holds back only the binding:
    // the other two also hear of a selection that came from it.
    if (!m_syncingSelection)
        if (Binding* binding = bindingForName(this, QStringLiteral("selectionIndexes"))) {
            QVariantList rows;
            for (qsizetype row : selectedRowIndexes())
                rows.append(qint64(row));
            // Writing the value may call setValueForBinding in return; the flag is up so that a
            // selection made there is not written again.
            m_syncingSelection = true;
            binding->setModelValue(rows);
            m_syncingSelection = false;
        }
    if (m_delegate)
        m_delegate->selectionDidChange(this);
    NotificationCenter::defaultCenter().postNotificationName(SelectionDidChangeNotification, this);
}

// Editing and clicks

void TableView::editColumn(qsizetype column, qsizetype row, bool select)
{
    TableItemModel::Node* node = nodeAtRow(row);
    if (!node || column < 0 || column >= qsizetype(m_columns.size()))
        return;
    const QModelIndex index = m_model->indexForNode(node, int(column));
    // The flag comes from isCellEditable, so both the column and the delegate can refuse.
    if (!(m_model->flags(index) & Qt::ItemIsEditable))
        return;
    scrollTo(index);
    // Set before edit(), because the editor is made inside that call and currentEditor gives null
    // while no edited row is set.
    m_selectEditedText = select;
    m_textMovement = OtherTextMovement;
    m_editedRow = row;
    m_editedColumn = column;
    // AllEditTriggers makes Qt open the editor although the view's own triggers are off. If none
    // opens, the edited cell is forgotten again.
    if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr)) {
        m_editedRow = -1;
        m_editedColumn = -1;
        return;
    }
    static_cast<TableCellDelegate*>(itemDelegate())->selectEditedText(index);
}

QLineEdit* TableView::currentEditor() const
{
    auto* delegate = qobject_cast<TableCellDelegate*>(itemDelegate());
    return delegate && m_editedRow >= 0 ? delegate->currentEditor() : nullptr;
}

void TableView::reset()
{
    // Runs when the model is reset. The editor is forgotten before Qt clears its own state, so
    // closeEditor ignores it later and a reload posts no end of editing.
    if (auto* delegate = qobject_cast<TableCellDelegate*>(itemDelegate()))
        delegate->forgetEditor();
    m_editedRow = -1;
    m_editedColumn = -1;
    QTreeView::reset();
}

void TableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // An editor a reload let go of ends nothing when its focus moves on: whoever reloaded may have
    // opened another one, where the editing goes on.
    auto* delegate = qobject_cast<TableCellDelegate*>(itemDelegate());
    if (!editor || !delegate || editor != delegate->currentEditor())
        return;
    // Reverting with no movement noted counts as a cancel; a movement noted during the editing is
    // kept as it is.
    const int movement = hint == QAbstractItemDelegate::RevertModelCache && m_textMovement == OtherTextMovement
                             ? int(CancelTextMovement)
                             : m_textMovement;
    QTreeView::closeEditor(editor, hint);
    // Cleared before the notification goes out: an observer may open the next editor from it, and
    // clearing afterwards would wipe that one's row and column.
    m_editedRow = -1;
    m_editedColumn = -1;
    m_textMovement = OtherTextMovement;
    textDidEndEditing({ { TextMovementKey, movement } });
}

void TableView::textDidEndEditing(const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().postNotificationName(TextDidEndEditingNotification, this, userInfo);
}

namespace {

// The cells' view over the rows: flipped like the rows, transparent to the mouse, never drawn itself.
class CellControlView final : public View {
public:
    explicit CellControlView(QWidget* parent)
        : View(QRectF(), parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool isFlipped() const override { return true; }
};

} // namespace

View* TableView::cellControlView() const
{
    if (!m_cellControlView) {
        // Made on first use and owned by the viewport. It stays hidden; cells need it as the view
        // their frames refer to.
        m_cellControlView = new CellControlView(viewport());
        m_cellControlView->hide();
    }
    // Kept as large as the viewport, so a frame from frameOfCell means the same place in both.
    if (m_cellControlView->geometry() != viewport()->rect())
        m_cellControlView->setGeometry(viewport()->rect());
    return m_cellControlView;
}

TableView* TableView::tableViewForControlView(const View* controlView)
{
    // Recognised by its type, which nothing outside this source can create; its parent is the
    // viewport, and the viewport's parent is the table. Other views give null.
    if (!controlView || !dynamic_cast<const CellControlView*>(controlView))
        return nullptr;
    QWidget* viewport = controlView->parentWidget();
    return viewport ? qobject_cast<TableView*>(viewport->parentWidget()) : nullptr;
}

// Gives a press to the cell under it and returns true if the cell took it; false sends the press
// on to Qt's normal handling.
bool TableView::trackCellAt(QMouseEvent* event)
{
    const qsizetype row = rowAtPoint(event->position());
    const qsizetype column = columnAtPoint(event->position());
    TableItemModel::Node* node = nodeAtRow(row);
    TableColumn* tableColumn = column >= 0 ? tableColumns().value(column) : nullptr;
    if (!node || !tableColumn)
        return false;
    Cell* cell = dataCellFor(tableColumn, node->item);
    if (!cell)
        return false;
    View* host = cellControlView();
    const QRectF frame = frameOfCell(column, row);
    const Event down = Event::fromQt(event, viewport());
    const QModelIndex index = m_model->indexForNode(node, int(column));
    // A column's cell serves all its rows, so it must hold this row's value, and the delegate's
    // changes to it, before it can tell what was hit.
    cell->setObjectValue(index.data(ObjectValueRole));
    willDisplayDataCellFor(cell, tableColumn, node->item);
    // The press must fall on a part of the cell that tracks the mouse, and the delegate must
    // agree.
    if (!(cell->hitTestForEvent(down, frame, host) & Cell::CellHitTrackableArea)
        || !shouldTrackCellFor(cell, tableColumn, node->item))
        return false;
    // The click selects its row as a click anywhere would, then belongs to the cell until the mouse goes up.
    if (!isRowSelected(row) && selectionShouldChange() && shouldSelectItem(node->item))
        selectRowIndexes({ row }, event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
    // Taken before tracking, so that only a real change is written back.
    const QVariant before = cell->objectValue();
    cell->setHighlighted(isRowSelected(row));
    cell->trackMouse(down, frame, host, cell->prefersTrackingUntilMouseUp());
    // In a column that is not editable the cell may still track the mouse, but its new value is
    // dropped.
    if (cell->objectValue() != before && tableColumn->isEditable()) {
        setObjectValueFor(cell->objectValue(), tableColumn, node->item);
        viewport()->update();
    }
    return true;
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    // startDrag compares these two points to find the direction of the movement, so both begin at
    // the press.
    m_pressPosition = m_movePosition = event->position();
    // Noted before the selection changes or an action runs, so either can ask what was clicked.
    // Both are -1 away from rows and columns.
    m_clickedRow = rowAtPoint(event->position());
    m_clickedColumn = columnAtPoint(event->position());
    // A press the cell took does not reach Qt, which would otherwise select or begin a drag with
    // it.
    if (!(event->button() == Qt::LeftButton && trackCellAt(event)))
        QTreeView::mousePressEvent(event);
    // Runs on the press, after the selection has changed, and for a click beside the rows as well.
    if (m_action && event->button() == Qt::LeftButton)
        m_action(this);
}

void TableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clickedRow = rowAtPoint(event->position());
    m_clickedColumn = columnAtPoint(event->position());
    if (m_clickedRow >= 0 && m_clickedColumn >= 0) {
        const QModelIndex index = m_model->indexForNode(nodeAtRow(m_clickedRow), int(m_clickedColumn));
        // Editing goes before the double action: that one runs when the cell cannot be edited,
        // when editing on double click is off, or beside the cells.
        if (m_editsOnDoubleClick && (m_model->flags(index) & Qt::ItemIsEditable)) {
            editColumn(m_clickedColumn, m_clickedRow, true);
            return;
        }
    }
    if (m_doubleAction)
        m_doubleAction(this);
    else
        QTreeView::mouseDoubleClickEvent(event);
}

Menu* TableView::menuForEvent(const Event&)
{
    return m_menu;
}

void TableView::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* top = QWidget::window();
    // Events here count y upwards from the window's bottom and Qt counts downwards from its top:
    // in a window 600 high, a point 100 below the top becomes y 500.
    const QPointF inTop = viewport()->mapTo(top, QPointF(event->pos()));
    const Event converted = Event::mouseEvent(Event::Type::RightMouseDown, QPointF(inTop.x(), top->height() - inTop.y()),
                                              Event::modifierFlagsFromQt(event->modifiers()), Event::currentTimestamp(),
                                              qobject_cast<Window*>(top));
    Menu* contextMenu = menuForEvent(converted);
    // Ignoring the event lets a parent widget offer its own menu.
    if (!contextMenu) {
        event->ignore();
        return;
    }
    event->accept();
    Menu::popUpContextMenu(contextMenu, converted, cellControlView());
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    // Noted before Qt sees the move, because Qt may call startDrag from it.
    m_movePosition = event->position();
    QTreeView::mouseMoveEvent(event);
}

// Geometry

QRectF TableView::rectOfRow(qsizetype row) const
{
    TableItemModel::Node* node = nodeAtRow(row);
    if (!node)
        return {};
    // In viewport coordinates, so the result shifts as the table scrolls. The width covers the
    // header or the viewport, whichever is wider, to include the space right of the last column.
    const QRect cell = visualRect(m_model->indexForNode(node, 0));
    return QRectF(0, cell.y(), std::max(viewport()->width(), header()->length()), cell.height());
}

QRectF TableView::rectOfColumn(qsizetype column) const
{
    if (column < 0 || column >= qsizetype(m_columns.size()))
        return {};
    const qsizetype rows = numberOfRows();
    // From the top of the first row to the bottom of the last. Without rows the column still has
    // its place and width, with height 0.
    const double height = rows > 0 ? rectOfRow(rows - 1).bottom() - rectOfRow(0).top() : 0;
    return QRectF(header()->sectionViewportPosition(int(column)), rows > 0 ? rectOfRow(0).top() : 0,
                  header()->sectionSize(int(column)), height);
}

QRectF TableView::frameOfCell(qsizetype column, qsizetype row) const
{
    TableItemModel::Node* node = nodeAtRow(row);
    if (!node || column < 0 || column >= qsizetype(m_columns.size()))
        return {};
    return visualRect(m_model->indexForNode(node, int(column)));
}

qsizetype TableView::rowAtPoint(const QPointF& point) const
{
    // A row spans the whole width, also to the right of the last column.
    const int lastX = std::max(0, header()->length() - header()->offset() - 1);
    // With sections 300 wide and no scrolling, x 450 becomes 299, inside the last column, where Qt
    // finds the row. y is left alone, so a point below the rows finds none.
    const QPoint inside(std::clamp(int(point.x()), 0, lastX), int(point.y()));
    const QModelIndex index = indexAt(inside);
    return index.isValid() ? rowOfNode(m_model->nodeForIndex(index)) : -1;
}

qsizetype TableView::columnAtPoint(const QPointF& point) const
{
    // -1 when the point lies beside the sections.
    const int column = header()->logicalIndexAt(point.toPoint().x());
    return column;
}

void TableView::scrollRowToVisible(qsizetype row)
{
    if (TableItemModel::Node* node = nodeAtRow(row))
        scrollTo(m_model->indexForNode(node));
}

QList<qsizetype> TableView::rowsInRect(const QRectF& rect) const
{
    QList<qsizetype> rows;
    // Begins at the row under the rect's top edge, so no row there means an empty list. Rows lie
    // in order downwards, which lets the loop stop at the first one below the rect.
    const qsizetype first = rowAtPoint(QPointF(1, rect.top()));
    if (first < 0)
        return rows;
    for (qsizetype row = first; row < numberOfRows(); ++row) {
        const QRectF r = rectOfRow(row);
        if (r.top() > rect.bottom())
            break;
        if (r.intersects(rect))
            rows.append(row);
    }
    return rows;
}

QRectF TableView::visibleRect() const
{
    return QRectF(viewport()->rect());
}

QRectF TableView::documentVisibleRect() const
{
    // The scroll bars count pixels because the constructor chose scrolling by pixel; only so do
    // their values work as coordinates.
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                  viewport()->height());
}

void TableView::scrollRectToVisible(const QRectF& documentRect)
{
    const QRectF visible = documentVisibleRect();
    // Along each axis: the rect's start when it lies before the view or is larger than it, its end when it
    // lies after it, otherwise no move.
    const auto offset = [](double start, double end, double viewStart, double viewLength) {
        if (start < viewStart || end - start > viewLength)
            return start;
        // With the view from 100 to 300, a rect from 280 to 350 ends after it, so the view moves
        // to 350 - 200 = 150 and the rect's end just shows.
        if (end > viewStart + viewLength)
            return end - viewLength;
        return viewStart;
    };
    // The scroll bar limits the value to its range, so a rect outside the document scrolls to the
    // nearest end.
    horizontalScrollBar()->setValue(
        int(std::floor(offset(documentRect.left(), documentRect.right(), visible.left(), visible.width()))));
    verticalScrollBar()->setValue(
        int(std::floor(offset(documentRect.top(), documentRect.bottom(), visible.top(), visible.height()))));
}

// Sorting

void TableView::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    // Kept for the data source, which is told at the end what the order was before.
    const QList<SortDescriptor> old = m_sortDescriptors;
    // Will and did enclose the assignment so that observers of the key see both the old and the
    // new value.
    willChangeValueForKey(QStringLiteral("sortDescriptors"));
    m_sortDescriptors = descriptors;
    didChangeValueForKey(QStringLiteral("sortDescriptors"));
    header()->setSortIndicatorShown(!descriptors.isEmpty());
    if (!descriptors.isEmpty()) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const auto prototype = m_columns[i]->sortDescriptorPrototype();
            // The arrow goes to the column whose prototype has the key of the first descriptor;
            // later descriptors get no arrow.
            if (prototype && prototype->key() == descriptors.first().key())
                header()->setSortIndicator(int(i), descriptors.first().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
    }
    // Skipped when the descriptors came from the binding itself.
    if (!m_syncingSortDescriptors)
        if (Binding* binding = bindingForName(this, BindingName::SortDescriptors)) {
            m_syncingSortDescriptors = true;
            binding->setModelValue(sortDescriptorsToVariant(m_sortDescriptors));
            m_syncingSortDescriptors = false;
        }
    // Last, when the field, the header and the binding already agree on the new order.
    sortDescriptorsDidChange(old);
}

void TableView::headerClicked(int section)
{
    TableColumn* column = tableColumns().value(section);
    // A column without a prototype cannot be sorted by, and clicking it changes nothing.
    if (!column || !column->sortDescriptorPrototype())
        return;
    SortDescriptor key = *column->sortDescriptorPrototype();
    QList<SortDescriptor> descriptors = m_sortDescriptors;
    // A click on the column sorted by now turns its direction; another column's key goes first.
    if (!descriptors.isEmpty() && descriptors.first().key() == key.key())
        key = descriptors.first().reversedSortDescriptor();
    // Any older entry with this key goes first, so a key appears once. From name, size, a click on
    // size gives size, name; a second click reverses size and leaves name behind it.
    descriptors.erase(std::remove_if(descriptors.begin(), descriptors.end(),
                                     [&](const SortDescriptor& d) { return d.key() == key.key(); }),
                      descriptors.end());
    descriptors.prepend(key);
    setSortDescriptors(descriptors);
}

// What the model asks; a table's items are its row numbers.

qsizetype TableView::childCountOf(const QVariant* parentItem) const
{
    // The rows of a table are flat; a view with levels must answer this differently.
    if (parentItem)
        return 0;
    // Bound values win over the data source, which is then not asked for a count.
    if (TableColumn* column = boundColumn())
        return column->boundRowCount();
    if (!m_dataSource)
        return 0;
    return m_dataSource->numberOfRowsInTableView(const_cast<TableView*>(this));
}

QVariant TableView::childItem(qsizetype index, const QVariant*) const
{
    // The row number is the item, which is why the methods below turn items back into rows with
    // toLongLong.
    return qint64(index);
}

bool TableView::itemIsExpandable(const QVariant&) const
{
    return false;
}

QVariant TableView::objectValueFor(TableColumn* column, const QVariant& item) const
{
    if (column && column->hasBoundValues())
        return column->boundValueAtRow(item.toLongLong());
    // Once any column is bound, the row count comes from the binding, so the others stay empty
    // instead of asking the data source about rows it may not have.
    if (!m_dataSource || boundColumn())
        return {};
    return m_dataSource->objectValueForTableColumn(const_cast<TableView*>(this), column, item.toLongLong());
}

void TableView::setObjectValueFor(const QVariant& value, TableColumn* column, const QVariant& item)
{
    // Goes back to where objectValueFor read it: the binding for a bound column, otherwise the
    // data source.
    if (column && column->hasBoundValues()) {
        column->setBoundValue(value, item.toLongLong());
        return;
    }
    if (m_dataSource)
        m_dataSource->setObjectValue(this, value, column, item.toLongLong());
}

bool TableView::isCellEditable(TableColumn* column, const QVariant& item) const
{
    if (!column || !column->isEditable())
        return false;
    // Without a delegate the answer is yes, as in the should methods below; with one, it decides
    // after the column has agreed.
    return !m_delegate || m_delegate->shouldEditTableColumn(const_cast<TableView*>(this), column, item.toLongLong());
}

bool TableView::selectionShouldChange() const
{
    return !m_delegate || m_delegate->selectionShouldChange(const_cast<TableView*>(this));
}

bool TableView::shouldTrackCellFor(Cell* cell, TableColumn* column, const QVariant& item) const
{
    return !m_delegate || m_delegate->shouldTrackCell(const_cast<TableView*>(this), cell, column, item.toLongLong());
}

bool TableView::shouldSelectItem(const QVariant& item) const
{
    return !m_delegate || m_delegate->shouldSelectRow(const_cast<TableView*>(this), item.toLongLong());
}

bool TableView::isGroupItem(const QVariant& item) const
{
    // No delegate means no group rows, unlike the should methods, where it means consent.
    return m_delegate && m_delegate->isGroupRow(const_cast<TableView*>(this), item.toLongLong());
}

void TableView::willDisplayCellFor(DisplayedCell& cell, TableColumn* column, const QVariant& item) const
{
    if (m_delegate)
        m_delegate->willDisplayCell(const_cast<TableView*>(this), cell, column, item.toLongLong());
}

void TableView::willDisplayDataCellFor(Cell* cell, TableColumn* column, const QVariant& item) const
{
    if (m_delegate)
        m_delegate->willDisplayDataCell(const_cast<TableView*>(this), cell, column, item.toLongLong());
}

Cell* TableView::dataCellFor(TableColumn* column, const QVariant& item) const
{
    // The delegate's answer stands even when it is null. paintEvent passes a null column to ask
    // for one cell that fills the whole row; without a delegate that gives none.
    if (m_delegate)
        return m_delegate->dataCellForTableColumn(const_cast<TableView*>(this), column, item.toLongLong());
    return column ? column->dataCell() : nullptr;
}

double TableView::heightOfItem(const QVariant& item, bool* implemented) const
{
    *implemented = m_delegate && m_delegate->implementsHeightOfRow();
    // The flag is already set here, so an invalid item is enough for a caller that needs to know
    // just that.
    if (!*implemented || !item.isValid())
        return m_rowHeight;
    return m_delegate->heightOfRow(const_cast<TableView*>(this), item.toLongLong());
}

void TableView::sortDescriptorsDidChange(const QList<SortDescriptor>& oldDescriptors)
{
    if (m_dataSource)
        m_dataSource->sortDescriptorsDidChange(this, oldDescriptors);
}

bool TableView::writeRowsToPasteboard(const QList<qsizetype>& rows, Pasteboard& pasteboard)
{
    // False, also without a data source, keeps dragRows from starting a drag.
    return m_dataSource && m_dataSource->writeRowsWithIndexes(this, rows, pasteboard);
}

unsigned TableView::validateDropAt(const DraggingInfo& info)
{
    // The proposed row and operation are passed along; the data source may change them through
    // setDropRow, and draggingUpdated reads them again afterwards.
    return m_dataSource ? m_dataSource->validateDrop(this, info, m_dropRow, m_dropOperation) : 0;
}

bool TableView::acceptDropAt(const DraggingInfo& info)
{
    return m_dataSource && m_dataSource->acceptDrop(this, info, m_dropRow, m_dropOperation);
}

// Drawing

void TableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const qsizetype row = rowOfNode(m_model->nodeForIndex(index));
    const QRectF rect(0, option.rect.y(), std::max(viewport()->width(), header()->length()), option.rect.height());
    auto* self = const_cast<TableView*>(this);
    // Painted in this order: background, Qt's cells, then drawRowAt on top. The const cast is
    // needed because Qt's drawRow is const and these methods are not.
    self->drawBackgroundOfRow(*painter, row, rect);
    if (m_highlightStyle == SelectionHighlightStyle::None) {
        // Selected rows keep their highlighted text but paint no highlight of their own.
        QStyleOptionViewItem plain = option;
        // Set for all three groups, since Qt picks one by whether the window is active and the
        // view enabled. The change is made on a copy and ends with this row.
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            plain.palette.setBrush(group, QPalette::Highlight, Qt::transparent);
        QTreeView::drawRow(painter, plain, index);
    } else {
        QTreeView::drawRow(painter, option, index);
    }
    self->drawRowAt(*painter, row, rect);
}

void TableView::setSelectionHighlightStyle(SelectionHighlightStyle style)
{
    m_highlightStyle = style;
    viewport()->update();
}

void TableView::highlightSelectionInClipRect(QPainter&, const QRectF&)
{
}

// Paints nothing here; drawRow calls it before the cells, so anything painted would lie under
// them.
void TableView::drawBackgroundOfRow(QPainter&, qsizetype, const QRectF&)
{
}

// Called after the cells of the row, so anything painted here covers them.
void TableView::drawRowAt(QPainter&, qsizetype, const QRectF&)
{
}

void TableView::setHighlightedTableColumn(TableColumn* column)
{
    // A borrowed pointer; removeTableColumn clears it when that column goes. The header is a
    // widget of its own and needs its own repaint.
    m_highlightedColumn = column;
    header()->viewport()->update();
}

void TableView::setCornerView(View* view)
{
    // Without this test, setting the same view again would delete it and then go on using it.
    if (view == m_cornerView)
        return;
    // The table owns its corner view, so the one replaced is deleted.
    delete m_cornerView.data();
    m_cornerView = view;
    if (!view)
        return;
    // Above the vertical scroller, as high as the header.
    view->setFixedHeight(header()->sizeHint().height());
    addScrollBarWidget(view, Qt::AlignTop);
}

void TableView::paintEvent(QPaintEvent* event)
{
    // A group row, or a row the delegate draws with one cell, spans the columns; decided for the rows in
    // view before they are drawn.
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid() && visualRect(index).top() <= viewport()->height();
         index = indexBelow(index)) {
        const QVariant item = m_model->nodeForIndex(index)->item;
        const bool spans = isGroupItem(item) || dataCellFor(nullptr, item);
        // Set only when it differs: the call asks for a repaint, and asking in each paint would
        // keep the table painting without end.
        if (spans != isFirstColumnSpanned(index.row(), index.parent()))
            setFirstColumnSpanned(index.row(), index.parent(), spans);
    }
    {
        // The block ends this painter before Qt opens its own on the viewport, since a widget
        // takes one painter at a time.
        QPainter painter(viewport());
        highlightSelectionInClipRect(painter, QRectF(event->rect()));
    }
    QTreeView::paintEvent(event);
    if (m_dropIndicator.isNull() && m_dropIndicator.height() <= 0)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A flat rect, such as the 0.5 high one for a drop between rows, is drawn as a line. A taller
    // one is outlined, moved in by 1 so the pen of width 2 stays inside.
    if (m_dropIndicator.height() <= 2)
        painter.drawLine(m_dropIndicator.topLeft(), m_dropIndicator.topRight());
    else
        painter.drawRect(m_dropIndicator.adjusted(1, 1, -1, -1));
}

// Dragging out

void TableView::setDraggingSourceOperationMask(unsigned mask, bool local)
{
    (local ? m_localMask : m_outsideMask) = mask;
}

unsigned TableView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? m_localMask : m_outsideMask;
}

QImage TableView::dragImageForRows(const QList<qsizetype>& rows, QPointF& offset)
{
    QRectF area;
    // The union also takes in rows lying between the selected ones. It is cut to the viewport, so
    // rows scrolled out of sight add nothing, and with none in view the image is null.
    for (qsizetype row : rows)
        area = area.united(rectOfRow(row));
    area = area.intersected(QRectF(viewport()->rect()));
    offset = QPointF();
    if (area.isEmpty())
        return {};
    return viewport()->grab(area.toRect()).toImage();
}

void TableView::dragOperationDidEnd(unsigned operation)
{
    if (m_delegate)
        m_delegate->dragOperationDidEnd(this, operation);
}

unsigned TableView::dragRows(const QList<qsizetype>& rows)
{
    if (rows.isEmpty())
        return DragOperation::None;
    Pasteboard& pasteboard = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    // The pasteboard is filled first; if the data source refuses, no drag object is made.
    if (!writeRowsToPasteboard(rows, pasteboard))
        return DragOperation::None;
    const unsigned local = draggingSourceOperationMaskForLocal(true);
    const unsigned outside = draggingSourceOperationMaskForLocal(false);
    QMimeData* mime = pasteboard.createMimeData();
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    QPointF offset;
    const QImage image = dragImageForRows(rows, offset);
    // The image hangs from the mouse at offset; its top left at the start is where a refused drag returns.
    const QPoint hotSpot = (-offset).toPoint();
    // With an offset of -20, -5 the hot spot is 20, 5, and a mouse at 300, 200 puts the image's
    // top left at 280, 195. It is read before the drag runs, as the mouse moves afterwards.
    const QPoint startImage = QCursor::pos() - hotSpot;
    // Without an image the drag still runs, just with no picture set here.
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    const unsigned operation = DragSession::run(drag, this, local, outside);
    // The end position is worked out from the mouse in the same way as the start, so the two can
    // be joined by a slide back.
    draggedImageEndedAt(image, QCursor::pos() - hotSpot, startImage, operation);
    return operation;
}

void TableView::draggedImageEndedAt(const QImage& image, const QPoint& endImage, const QPoint& startImage, unsigned operation)
{
    // None means that nobody took the drop. The delegate is told of the end in either case.
    if (operation == DragOperation::None && m_slidesBack)
        DragImageSlideBack::start(image, endImage, startImage);
    dragOperationDidEnd(operation);
}

void TableView::magnifyWithEvent(const Event&) {}

void TableView::swipeWithEvent(const Event&) {}

bool TableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const Event gesture = Event::fromQt(event, viewport());
        if (gesture.type() == Event::Type::Magnify) {
            // Returning true ends the event here, even with the empty handler above, so Qt does
            // not handle the gesture as well.
            magnifyWithEvent(gesture);
            return true;
        }
        if (gesture.type() == Event::Type::Swipe) {
            swipeWithEvent(gesture);
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void TableView::startDrag(Qt::DropActions)
{
    const QPointF moved = m_movePosition - m_pressPosition;
    // Where vertical movement does not drag, the mouse must have gone further sideways than up or
    // down: 9 across and 4 down drags, 4 across and 9 down does not, nor does an equal distance.
    if (!m_verticalMotionDrags && std::abs(moved.y()) >= std::abs(moved.x()))
        return;
    dragRows(selectedRowIndexes());
}

// Dropping in

void TableView::registerForDraggedTypes(const QStringList& types)
{
    // Adds to the types registered before and skips those already there.
    for (const QString& type : types)
        if (!m_draggedTypes.contains(type))
            m_draggedTypes.append(type);
}

void TableView::setDropRow(qsizetype row, TableDropOperation operation)
{
    // Called with the table's proposal and again by whoever validates and wants another place; the
    // last call counts.
    m_dropRow = row;
    m_dropOperation = operation;
}

void TableView::proposeDrop(const QPointF& location)
{
    const qsizetype rows = numberOfRows();
    const qsizetype row = rowAtPoint(location);
    if (row < 0) {
        // Below the rows a drop goes after the last one, which is row 0 in an empty table.
        setDropRow(rows, TableDropOperation::Above);
        return;
    }
    const QRectF rect = rectOfRow(row);
    const double offset = location.y() - rect.top();
    // The top and bottom quarters mean between rows, the middle means on the row. For row 3, 20
    // high, an offset of 4 gives above 3, 17 gives above 4, and 10 gives on 3.
    if (offset < rect.height() / 4)
        setDropRow(row, TableDropOperation::Above);
    else if (offset > rect.height() * 3 / 4)
        setDropRow(row + 1, TableDropOperation::Above);
    else
        setDropRow(row, TableDropOperation::On);
}

unsigned TableView::draggingUpdated(const DraggingInfo& info)
{
    // A drag with none of the registered types is turned away before the data source hears of it.
    if (!info.pasteboard || info.pasteboard->availableTypeFromArray(m_draggedTypes).isEmpty()) {
        clearDropIndicator();
        return DragOperation::None;
    }
    // The proposal must come first, since validation receives it and may replace it.
    proposeDrop(info.location);
    const unsigned operation = validateDropAt(info);
    // The indicator shows the drop where validation left it: a row outlined, a line between rows, or the
    // whole table.
    if (operation == DragOperation::None) {
        m_dropIndicator = QRectF();
    } else if (m_dropRow < 0) {
        // A negative row, which proposeDrop never gives, stands for the table as a whole.
        m_dropIndicator = QRectF(viewport()->rect());
    } else if (m_dropOperation == TableDropOperation::On) {
        m_dropIndicator = rectOfRow(m_dropRow);
    } else {
        const qsizetype rows = numberOfRows();
        // A drop after the last row has no row to take its top from, so the last row's bottom is
        // used, or 0 in an empty table.
        const double y = m_dropRow < rows ? rectOfRow(m_dropRow).top() : (rows ? rectOfRow(rows - 1).bottom() : 0);
        m_dropIndicator = QRectF(0, y, viewport()->width(), 0.5);
    }
    viewport()->update();
    return operation;
}

bool TableView::performDragOperation(const DraggingInfo& info)
{
    // Proposes and validates again for this location, so acceptDropAt gets a row that fits where
    // the drop happened and not where the last move was.
    const unsigned operation = draggingUpdated(info);
    // Removed before the data source takes the drop, as that may change the rows the indicator was
    // measured on.
    clearDropIndicator();
    if (operation == DragOperation::None)
        return false;
    const bool accepted = acceptDropAt(info);
    if (accepted) {
        // Reported and concluded only for a drop the data source has accepted.
        DragSession::reportDrop(operation);
        concludeDragOperation(info);
    }
    return accepted;
}

unsigned TableView::draggingEntered(const DraggingInfo& info)
{
    return draggingUpdated(info);
}

void TableView::draggingExited()
{
    clearDropIndicator();
}

void TableView::concludeDragOperation(const DraggingInfo&)
{
}

void TableView::clearDropIndicator()
{
    m_dropIndicator = QRectF();
    // The indicator is painted on the viewport, so it stays visible until that repaints.
    viewport()->update();
}

DraggingInfo TableView::infoForEvent(QDropEvent* event) { return DragSession::infoForEvent(event); }

// A drag offering a type the table takes is taken on entering even where it may not be dropped yet, so
// the moves that follow still come here: a drag that enters over a row refusing it can still be dropped on
// the next one. Each move answers for where it is.
void TableView::dragEnterEvent(QDragEnterEvent* event)
{
    const DraggingInfo info = infoForEvent(event);
    const unsigned operation = draggingEntered(info);
    // Asks about the types alone, whatever the operation was: None may simply mean that this row
    // refuses the drop.
    if (!info.pasteboard || info.pasteboard->availableTypeFromArray(m_draggedTypes).isEmpty()) {
        event->ignore();
        return;
    }
    // With None there is no action to name, so Qt's proposed one is left in place.
    if (operation != DragOperation::None)
        event->setDropAction(DragOperation::toDropAction(operation));
    event->accept();
}

void TableView::dragMoveEvent(QDragMoveEvent* event)
{
    const DraggingInfo info = infoForEvent(event);
    const unsigned operation = draggingUpdated(info);
    // Refuses this place only; the next move is asked anew.
    if (operation == DragOperation::None) {
        event->ignore();
        return;
    }
    event->setDropAction(DragOperation::toDropAction(operation));
    event->accept();
}

void TableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited();
    event->accept();
}

void TableView::dropEvent(QDropEvent* event)
{
    const DraggingInfo info = infoForEvent(event);
    // Gives the operation to report to Qt. performDragOperation validates once more, so a data
    // source is asked twice for one drop and should answer the same both times.
    const unsigned operation = draggingUpdated(info);
    if (operation != DragOperation::None && performDragOperation(info)) {
        event->setDropAction(DragOperation::toDropAction(operation));
        event->accept();
    } else {
        // Tells the source that nothing was taken, both for a refused place and for a data source
        // that declined.
        event->ignore();
    }
}

} // namespace platform
