#include "items/CVItemsTableView.h"

#include "platform/ui/pasteboard/DragOperation.h"

using namespace platform;

CVItemsTableView::CVItemsTableView(QWidget* parent) : CVTableView(parent) {}

void CVItemsTableView::setDelegate(CVItemsTableDelegate* delegate)
{
    m_itemsDelegate = delegate;
    CVTableView::setDelegate(delegate);
}

unsigned CVItemsTableView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? DragOperation::Copy | DragOperation::Move | DragOperation::Delete
                 : DragOperation::Copy | DragOperation::Delete;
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
        const QList<qsizetype> rows = rowsInVisibleRect();
        if (!rows.isEmpty())
            m_itemsDelegate->willDrawRowsAtIndexes(this, rows);
    }
    CVTableView::paintEvent(event);
}
