/*
 * Adds the shelf's behaviour to the item table by catching keys and drag events and reporting them
 * to a shelf delegate. Drag events go through the base table first and the delegate is told
 * afterwards, so its calls do not change the operation returned. Every report is skipped while no
 * delegate is set.
 */
#include "shelf/CVShelfTableView.h"

#include "platform/ui/pasteboard/DragOperation.h"
#include "shelf/CVHUDScroller.h"
#include "shelf/CVShelfOutlineView.h"

#include <QKeyEvent>

using namespace platform;

CVShelfTableView::CVShelfTableView(QWidget* parent) : CVTableView(parent)
{
    // The built-in highlight is switched off because highlightSelectionInClipRect() paints the
    // selection as the shelf's gradient.
    setSelectionHighlightStyle(SelectionHighlightStyle::None);
    setVerticalScrollBar(new CVHUDScroller(Qt::Vertical));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CVShelfTableView::setDelegate(CVShelfTableViewDelegate* delegate)
{
    // The base keeps the delegate under its own type, so a second pointer holds the shelf type.
    // Both must name the same object, which is why the delegate has to be set through this method.
    m_shelfDelegate = delegate;
    CVTableView::setDelegate(delegate);
}

bool CVShelfTableView::keyDown(const Event& event)
{
    const QString characters = event.charactersIgnoringModifiers();
    // The size is tested before at(0) because a key event can carry no characters.
    if ((event.modifierFlags() & Event::CommandKeyMask) && characters.size() == 1
        && characters.at(0) == QChar(Event::UpArrowFunctionKey)) {
        if (m_shelfDelegate)
            m_shelfDelegate->tableViewCommandUpArrowKeyPressed(this, event);
        // The key counts as handled even without a delegate, so the base table never acts on
        // Command-Up.
        return true;
    }
    return CVTableView::keyDown(event);
}

void CVShelfTableView::keyPressEvent(QKeyEvent* event)
{
    // With an editor open, Escape falls through to the base table.
    if (event->key() == Qt::Key_Escape && !currentEditor()) {
        cancelOperation(nullptr);
        return;
    }
    CVTableView::keyPressEvent(event);
}

void CVShelfTableView::cancelOperation(QObject* sender)
{
    if (m_shelfDelegate)
        m_shelfDelegate->tableViewCancelOperation(this, sender);
}

unsigned CVShelfTableView::draggingEntered(const DraggingInfo& info)
{
    const unsigned operation = CVTableView::draggingEntered(info);
    if (m_shelfDelegate)
        m_shelfDelegate->tableViewDidStartDragOperation(this, info);
    return operation;
}

void CVShelfTableView::draggingExited()
{
    CVTableView::draggingExited();
    // A null info tells the delegate that the drag left the table; concludeDragOperation() passes
    // the drop's info instead.
    if (m_shelfDelegate)
        m_shelfDelegate->tableViewDidConcludeDragOperation(this, nullptr);
}

void CVShelfTableView::concludeDragOperation(const DraggingInfo& info)
{
    CVTableView::concludeDragOperation(info);
    if (m_shelfDelegate)
        m_shelfDelegate->tableViewDidConcludeDragOperation(this, &info);
}

unsigned CVShelfTableView::draggingSourceOperationMaskForLocal(bool) const { return DragOperation::Copy | DragOperation::Delete; }

void CVShelfTableView::highlightSelectionInClipRect(QPainter& painter, const QRectF&) { CVShelfOutlineView::drawShelfSelection(this, painter); }
