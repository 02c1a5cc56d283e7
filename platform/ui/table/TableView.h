#pragma once

#include "platform/core/Object.h"
#include "platform/binding/BindingReceiver.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/table/DraggingInfo.h"
#include "platform/ui/table/TableItemModel.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/view/View.h"

#include <QImage>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;

namespace platform {

class Cell;
class Event;
class TableColumn;
class TableViewDelegate;
class UserDefaults;
struct DisplayedCell;

// A table on Qt's item views: rows from a data source, columns found by identifier, a delegate that
// vets selection and editing and adjusts cells before they are drawn. It edits cells in place (text
// selected, Escape restores, the end of an edit posts its text movement), sends a double action, sorts
// by the clicked column's sort key, keeps its column state under an autosave name, and is a drag source
// and drop destination whose data source writes rows and validates and accepts drops (which it may
// retarget). Rows are counted in the order shown.
//
// Instead of a data source, columns may be bound to a controller ("value" to "arrangedObjects.KEY"), and
// the table's "selectionIndexes" to the controller's; the data source then only serves drags.
//
// Tables and outlines are QTreeViews over a lazily loaded node model whose items compare by value (objects by
// identity), which lets a reload keep expansion and selection. Rows draw through the cell the delegate gives
// per row (a cell without a column spans the row); header sections through the column's header cell
// (TableHeaderCell), with a corner view above the vertical scroller; a refused drag's image slides back
// (DragImageSlideBack).
//
// Cells draw and track clicks in the table's cellControlView (flipped, in the rows' viewport coordinates;
// tableViewForControlView leads back to the table); the delegate's shouldTrackCell decides which trackable
// cells take a click, and a tracked value goes to an editable column; the cell's selectionForEditingText
// chooses what starts selected in an edit. Rows scroll by the pixel: visibleRect meets row rects,
// documentVisibleRect / scrollRectToVisible remember and return to a place.
//
// Subclasses hear a drag's phases (draggingEntered, draggingExited, concludeDragOperation);
// selectionShouldChange holds the user's selection changes. Rows and the header have context menus (menu /
// menuForEvent, headerMenu); with the None selection highlight style a subclass draws the selection in
// highlightSelectionInClipRect. Pinch and swipe arrive as Event::Magnify / Event::Swipe in magnifyWithEvent /
// swipeWithEvent.
class TableView : public QTreeView, public Object, public BindingReceiver {
    Q_OBJECT

public:
    static constexpr int ObjectValueRole = Qt::UserRole + 1;
    // The text movement that ended an edit, as "NSTextMovement" in the end-of-editing notification.
    enum TextMovement { OtherTextMovement = 0, ReturnTextMovement = 16, TabTextMovement = 17,
                        BacktabTextMovement = 18, CancelTextMovement = 23 };
    static inline const QString SelectionDidChangeNotification = QStringLiteral("NSTableViewSelectionDidChangeNotification");
    static inline const QString TextDidEndEditingNotification = QStringLiteral("NSControlTextDidEndEditingNotification");
    static inline const QString TextMovementKey = QStringLiteral("NSTextMovement");
    static inline const QString ColumnsAutosaveFormat = QStringLiteral("NSTableView Columns %@");
    static inline const QString HiddenColumnsAutosaveFormat = QStringLiteral("NSTableView Hidden Columns %@");

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }
    TableViewDelegate* tableDelegate() const { return m_delegate; }

    // Columns belong to the table.
    TableColumn* addTableColumn(std::unique_ptr<TableColumn> column);
    void removeTableColumn(TableColumn* column);
    void moveColumn(qsizetype from, qsizetype to);
    QList<TableColumn*> tableColumns() const;
    TableColumn* tableColumnWithIdentifier(const QString& identifier) const;
    qsizetype columnWithIdentifier(const QString& identifier) const;
    void columnDidChange(TableColumn* column);
    void boundColumnDidChange(TableColumn* column);
    void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) override;

    // Asks the data source for everything again, keeping the selection (and an outline's expansion) of
    // the items that are still there.
    virtual void reloadData();
    qsizetype numberOfRows() const;
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    void noteHeightOfRowsWithIndexesChanged();

    QList<qsizetype> selectedRowIndexes() const;
    qsizetype selectedRow() const;
    qsizetype numberOfSelectedRows() const { return selectedRowIndexes().size(); }
    bool isRowSelected(qsizetype row) const;
    void selectRowIndexes(const QList<qsizetype>& rows, bool byExtendingSelection = false);
    void deselectAll();
    bool allowsMultipleSelection() const;
    void setAllowsMultipleSelection(bool flag);
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool flag) { m_allowsEmptySelection = flag; }

    // Starts editing a cell with its text selected (or the caret at its end).
    void editColumn(qsizetype column, qsizetype row, bool select = true);
    qsizetype editedRow() const { return m_editedRow; }
    // The field editing a cell's text, while one is open.
    QLineEdit* currentEditor() const;
    // Lets go of the open editor too: what it held is no longer edited.
    void reset() override;
    qsizetype editedColumn() const { return m_editedColumn; }
    qsizetype clickedRow() const { return m_clickedRow; }
    qsizetype clickedColumn() const { return m_clickedColumn; }
    void setAction(std::function<void(TableView*)> action) { m_action = std::move(action); }
    void setDoubleAction(std::function<void(TableView*)> action) { m_doubleAction = std::move(action); }
    // Whether a double click on an editable cell edits it (the default) or, like a click anywhere else,
    // sends the double action.
    bool editsOnDoubleClick() const { return m_editsOnDoubleClick; }
    void setEditsOnDoubleClick(bool edits) { m_editsOnDoubleClick = edits; }

    QRectF rectOfRow(qsizetype row) const;
    QRectF rectOfColumn(qsizetype column) const;
    QRectF frameOfCell(qsizetype column, qsizetype row) const;
    qsizetype rowAtPoint(const QPointF& point) const;
    qsizetype columnAtPoint(const QPointF& point) const;
    void scrollRowToVisible(qsizetype row);
    // Rows whose rectangles meet rect (viewport coordinates).
    QList<qsizetype> rowsInRect(const QRectF& rect) const;
    // The part of the table on screen, in the viewport coordinates rows and cells use.
    QRectF visibleRect() const;
    // The same part in the coordinates of the whole table (the top left of the first row and column is
    // 0, 0): what to remember to come back to the same place, as long as the rows stay.
    QRectF documentVisibleRect() const;
    // Scrolls as little as needed to show rect (whole-table coordinates; its top left when it is larger
    // than the view).
    void scrollRectToVisible(const QRectF& documentRect);

    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors);

    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString& name);
    bool autosaveTableColumns() const { return m_autosaveColumns; }
    void setAutosaveTableColumns(bool flag);
    void setUserDefaults(UserDefaults* defaults) { m_defaults = defaults; }

    // The column whose header draws highlighted (none by default); rows, not columns, are selected, so no
    // column ever is.
    TableColumn* highlightedTableColumn() const { return m_highlightedColumn; }
    void setHighlightedTableColumn(TableColumn* column);
    bool isColumnSelected(qsizetype column) const { (void)column; return false; }

    // The view in the corner above the vertical scroller, beside the header; the table owns it.
    View* cornerView() const { return m_cornerView; }

    // The view the data cells draw and track the mouse in: it lies over the rows, in their (viewport,
    // flipped) coordinates, and takes no events itself. A cell finds its table from it.
    View* cellControlView() const;

    // Context menus: the rows' (what menuForEvent answers, the table's menu unless a subclass knows
    // better) and the header's (a column chooser, say).
    Menu* menu() const { return m_menu; }
    void setMenu(Menu* menu) { m_menu = menu; }
    virtual Menu* menuForEvent(const Event& event);
    Menu* headerMenu() const { return m_headerMenu; }
    void setHeaderMenu(Menu* menu) { m_headerMenu = menu; }
    static TableView* tableViewForControlView(const View* controlView);
    void setCornerView(View* view);

    // Drags: the types a drop must offer, the operations offered to destinations inside the program and
    // outside it, and the drop target a validation may move the drop to.
    void registerForDraggedTypes(const QStringList& types);
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }
    virtual unsigned draggingSourceOperationMaskForLocal(bool local) const;
    void setDraggingSourceOperationMask(unsigned mask, bool local);
    void setDropRow(qsizetype row, TableDropOperation operation);
    qsizetype dropRow() const { return m_dropRow; }
    TableDropOperation dropOperation() const { return m_dropOperation; }
    // The drop destination's steps, also reached from Qt's drag events: the operation the drag would
    // perform at info.location, and the drop itself.
    unsigned draggingUpdated(const DraggingInfo& info);
    bool performDragOperation(const DraggingInfo& info);
    // A drag came in (answers its operation there, as draggingUpdated), left without a drop, and a drop
    // was accepted; subclasses hear of each phase here.
    virtual unsigned draggingEntered(const DraggingInfo& info);
    virtual void draggingExited();
    virtual void concludeDragOperation(const DraggingInfo& info);
    // Writes the rows to the drag pasteboard and runs the drag; answers the operation performed.
    unsigned dragRows(const QList<qsizetype>& rows);
    virtual QImage dragImageForRows(const QList<qsizetype>& rows, QPointF& offset);
    virtual void dragOperationDidEnd(unsigned operation);
    // Pinch and swipe gestures over the rows (Event::Magnify, Event::Swipe); by default nothing happens.
    virtual void magnifyWithEvent(const Event& event);
    virtual void swipeWithEvent(const Event& event);
    // The end of a drag of rows, with the image's top left where it was let go and where it began (screen
    // coordinates): a refused drag's image slides back (unless turned off), then dragOperationDidEnd.
    virtual void draggedImageEndedAt(const QImage& image, const QPoint& endImage, const QPoint& startImage, unsigned operation);
    bool slidesBackRefusedDrags() const { return m_slidesBack; }
    void setSlidesBackRefusedDrags(bool flag) { m_slidesBack = flag; }
    // Whether a mostly vertical move of the pressed mouse starts a drag of rows (by default it does); when
    // it does not, it selects rows as the mouse passes over them and only sideways moves drag.
    bool verticalMotionCanBeginDrag() const { return m_verticalMotionDrags; }
    void setVerticalMotionCanBeginDrag(bool flag) { m_verticalMotionDrags = flag; }

    // Selection drawing: Regular rows draw the standard highlight themselves; with None they draw none and
    // a subclass paints its own in highlightSelectionInClipRect, which runs before the rows in the clip
    // rect are drawn (viewport coordinates).
    enum class SelectionHighlightStyle { Regular, None };
    SelectionHighlightStyle selectionHighlightStyle() const { return m_highlightStyle; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style);
    virtual void highlightSelectionInClipRect(QPainter& painter, const QRectF& clipRect);

    // Row drawing: the background of a row (label colours and the like), then the row itself.
    virtual void drawBackgroundOfRow(QPainter& painter, qsizetype row, const QRectF& rect);
    virtual void drawRowAt(QPainter& painter, qsizetype row, const QRectF& rect);

    // The end of an in-place edit, with its text movement; posts the end-of-editing notification.
    virtual void textDidEndEditing(const QVariantMap& userInfo);

    // --- The rows as the model sees them; an outline answers from its own data source.
    virtual qsizetype childCountOf(const QVariant* parentItem) const;
    virtual QVariant childItem(qsizetype index, const QVariant* parentItem) const;
    virtual bool itemIsExpandable(const QVariant& item) const;
    virtual QVariant objectValueFor(TableColumn* column, const QVariant& item) const;
    virtual void setObjectValueFor(const QVariant& value, TableColumn* column, const QVariant& item);
    virtual bool isCellEditable(TableColumn* column, const QVariant& item) const;
    virtual bool selectionShouldChange() const;
    virtual bool shouldTrackCellFor(Cell* cell, TableColumn* column, const QVariant& item) const;
    virtual bool shouldSelectItem(const QVariant& item) const;
    virtual bool isGroupItem(const QVariant& item) const;
    virtual void willDisplayCellFor(DisplayedCell& cell, TableColumn* column, const QVariant& item) const;
    virtual void willDisplayDataCellFor(Cell* cell, TableColumn* column, const QVariant& item) const;
    // The cell that draws item's row in column (null column: the whole row), from the delegate.
    virtual Cell* dataCellFor(TableColumn* column, const QVariant& item) const;
    QSize sizeHintForItem(const QVariant& item) const;
    virtual double heightOfItem(const QVariant& item, bool* implemented) const;
    virtual void sortDescriptorsDidChange(const QList<SortDescriptor>& oldDescriptors);
    virtual bool writeRowsToPasteboard(const QList<qsizetype>& rows, Pasteboard& pasteboard);
    virtual unsigned validateDropAt(const DraggingInfo& info);
    virtual bool acceptDropAt(const DraggingInfo& info);
    virtual void notifySelectionDidChange();

    TableItemModel* itemModel() const { return m_model; }
    // The model node shown at a row, or null.
    TableItemModel::Node* nodeAtRow(qsizetype row) const;
    qsizetype rowOfNode(const TableItemModel::Node* node) const;
    // The item a row shows: its row number in a table, its item in an outline.
    QVariant itemAtRow(qsizetype row) const;
    qsizetype rowForItem(const QVariant& item) const;

    // Remembered per row by reload: items whose rows are selected.
    QVariantList selectedItems() const;
    void selectItems(const QVariantList& items);

protected:
    const KeyValueAccessors* accessors() const override;
    void invalidateRows() const { m_rowsValid = false; }
    virtual void restoreAfterReload(const QVariantList& selected);
    virtual void proposeDrop(const QPointF& location);
    void finishReload(const QVariantList& selected);

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

    QRectF m_dropIndicator;

private:
    friend class TableCellDelegate;
    void rebuildRows() const;
    void applyColumns();
    void saveColumns();
    void restoreColumns();
    void headerClicked(int section);
    UserDefaults& defaults() const;
    DraggingInfo infoForEvent(QDropEvent* event);
    void clearDropIndicator();
    // Runs a click on a trackable part of a data cell through the cell; answers whether it did.
    bool trackCellAt(QMouseEvent* event);

    TableItemModel* m_model;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    std::vector<std::unique_ptr<TableColumn>> m_columns;
    mutable std::vector<TableItemModel::Node*> m_rows;
    mutable QHash<const TableItemModel::Node*, qsizetype> m_rowOfNode;
    mutable bool m_rowsValid = false;
    double m_rowHeight = 17;
    bool m_allowsEmptySelection = true;
    qsizetype m_editedRow = -1;
    qsizetype m_editedColumn = -1;
    qsizetype m_clickedRow = -1;
    qsizetype m_clickedColumn = -1;
    int m_textMovement = OtherTextMovement;
    bool m_selectEditedText = true;
    std::function<void(TableView*)> m_action;
    std::function<void(TableView*)> m_doubleAction;
    bool m_editsOnDoubleClick = true;
    QList<SortDescriptor> m_sortDescriptors;
    QString m_autosaveName;
    bool m_autosaveColumns = false;
    bool m_applyingColumns = false;
    UserDefaults* m_defaults = nullptr;
    QPointer<View> m_cornerView;
    mutable View* m_cellControlView = nullptr;
    QPointer<Menu> m_menu;
    SelectionHighlightStyle m_highlightStyle = SelectionHighlightStyle::Regular;
    QPointer<Menu> m_headerMenu;
    TableColumn* m_highlightedColumn = nullptr;
    QStringList m_draggedTypes;
    unsigned m_localMask = 0xFFFFFFFFu;
    unsigned m_outsideMask = 1;
    qsizetype m_dropRow = -1;
    TableDropOperation m_dropOperation = TableDropOperation::On;
    bool m_syncingSelection = false;
    bool m_syncingSortDescriptors = false;
    bool m_slidesBack = true;
    bool m_verticalMotionDrags = true;
    QPointF m_pressPosition;
    QPointF m_movePosition;
    TableColumn* boundColumn() const;
};

} // namespace platform
