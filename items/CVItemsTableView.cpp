/*
 * Tells the delegate about visible rows and gestures, and answers two questions about dragging:
 * what a drag out may do, and whether a point lies on a selected row's rating. Gestures and paint
 * notices go through the typed delegate pointer and are dropped while it is null. The rating test
 * prepares a thumbnail cell as for display before measuring it.
 */
#include "items/CVItemsTableView.h"

#include "items/CVItemThumbnailCell.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/table/TableColumn.h"
#include "util/ui/CVRatingIndicatorCell.h"

using namespace platform;

CVItemsTableView::CVItemsTableView(QWidget* parent) : CVTableView(parent) {}

void CVItemsTableView::setDelegate(CVItemsTableDelegate* delegate)
{
    // Both pointers are set together; calling only the base's setter would leave gestures and
    // paint notices with the former delegate.
    m_itemsDelegate = delegate;
    CVTableView::setDelegate(delegate);
}

unsigned CVItemsTableView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? DragOperation::Copy | DragOperation::Move | DragOperation::Delete
                 : DragOperation::Copy | DragOperation::Delete;
}

bool CVItemsTableView::isRatingOfSelectedRowAtPoint(const QPointF& point) const
{
    const qsizetype row = rowAtPoint(point);
    const qsizetype column = columnAtPoint(point);
    if (row < 0 || column < 0 || !isRowSelected(row))
        return false;
    TableColumn* tableColumn = tableColumns().value(column);
    const QVariant item = itemAtRow(row);
    // A missing column leaves cell null; both casts then give null and the answer is false.
    Cell* cell = tableColumn ? dataCellFor(tableColumn, item) : nullptr;
    if (dynamic_cast<CVRatingIndicatorCell*>(cell))
        return true;
    auto* thumbnail = dynamic_cast<CVItemThumbnailCell*>(cell);
    if (!thumbnail)
        return false;
    // The row's cell shows what the row shows (its extra line may be the dots) before it is asked.
    willDisplayDataCellFor(thumbnail, tableColumn, item);
    const QRectF frame = frameOfCell(column, row);
    return thumbnail->additionalInfoType() == CVItemThumbnailCell::RatingInfo &&
           frame.height() >= CVItemThumbnailCell::MinimumHeightForAdditionalInfo &&
           thumbnail->ratingIndicatorFrameForCellFrame(frame, cellControlView()).contains(point);
}

void CVItemsTableView::magnifyWithEvent(const Event& event)
{
    if (m_itemsDelegate)
        m_itemsDelegate->magnifyWithEvent(this, event);
}

void CVItemsTableView::swipeWithEvent(const Event& event)
{
    if (m_itemsDelegate)
        m_itemsDelegate->swipeWithEvent(this, event);
}

QList<qsizetype> CVItemsTableView::rowsInVisibleRect() const
{
    return rowsInRect(visibleRect());
}

void CVItemsTableView::paintEvent(QPaintEvent* event)
{
    if (m_itemsDelegate) {
        // The delegate hears of all visible rows, even when only a small part is repainted, and
        // before the base paints, so that what it prepares can show in the same pass.
        const QList<qsizetype> rows = rowsInVisibleRect();
        if (!rows.isEmpty())
            m_itemsDelegate->willDrawRowsAtIndexes(this, rows);
    }
    CVTableView::paintEvent(event);
}
