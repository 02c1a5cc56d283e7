/*
 * Asks the delegate first about context menus and edited names, and falls back to the base outline
 * when it declines. A menu request runs from menuForEvent to menuForRowAtPoint, which records the
 * row in m_pseudoSelectedRow when that row cannot be selected. drawRowAt reads the field to paint
 * the frame, and menuDidEndTracking clears it once the menu closes.
 */
#include "util/ui/CVTagsOutlineView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/pasteboard/DragOperation.h"

#include <QEvent>
#include <QPainter>

using namespace platform;

CVTagsOutlineView::CVTagsOutlineView(QWidget* parent) : CVOutlineView(parent) {}

// The observer's handler captures this, so it has to be unregistered before the object goes.
CVTagsOutlineView::~CVTagsOutlineView() { NotificationCenter::defaultCenter().removeObserver(this); }

void CVTagsOutlineView::setTagsDelegate(CVTagsOutlineViewDelegate* delegate)
{
    // The pointer is held twice, here with its own type and in the base for the source list's
    // questions, so the delegate has to be changed through this method to keep the two in step.
    m_tagsDelegate = delegate;
    setDelegate(delegate);
}

Menu* CVTagsOutlineView::menuForRowAtPoint(const QPointF& pointInViewport)
{
    const qsizetype row = rowAtPoint(pointInViewport);
    if (row < 0 || !m_tagsDelegate)
        return nullptr;
    const QVariant item = itemAtRow(row);
    Menu* menu = m_tagsDelegate->menuForItem(this, item);
    if (!menu)
        return nullptr;
    // Reset before the selection test, so the row of an earlier menu is not carried over when the
    // new row can be selected.
    m_pseudoSelectedRow = -1;
    if (shouldSelectItem(item))
        return menu;
    // A row that cannot be selected is framed while its menu is open.
    m_pseudoSelectedRow = row;
    // Dropping the earlier registration first keeps a single menu observed at a time.
    NotificationCenter::defaultCenter().removeObserver(this, Menu::DidEndTrackingNotification);
    NotificationCenter::defaultCenter().addObserver(this, Menu::DidEndTrackingNotification, menu,
                                                    [this, menu](const Notification&) { menuDidEndTracking(menu); });
    viewport()->update();
    return menu;
}

Menu* CVTagsOutlineView::menuForEvent(const Event& event)
{
    QWidget* top = QWidget::window();
    // The event counts y from the window's bottom, Qt from its top: in a window 600 high, an event
    // at y 580 becomes 20.
    const QPointF inTop(event.locationInWindow().x(), top->height() - event.locationInWindow().y());
    if (Menu* menu = menuForRowAtPoint(viewport()->mapFrom(top, inTop)))
        return menu;
    return CVOutlineView::menuForEvent(event);
}

void CVTagsOutlineView::menuDidEndTracking(Menu* menu)
{
    NotificationCenter::defaultCenter().removeObserver(this, Menu::DidEndTrackingNotification, menu);
    m_pseudoSelectedRow = -1;
    viewport()->update();
}

unsigned CVTagsOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? DragOperation::Move : DragOperation::Copy;
}

void CVTagsOutlineView::setObjectValueFor(const QVariant& value, TableColumn* column, const QVariant& item)
{
    if (m_tagsDelegate && m_tagsDelegate->renameItem(this, value, item))
        return;
    CVOutlineView::setObjectValueFor(value, column, item);
}

void CVTagsOutlineView::drawRowAt(QPainter& painter, qsizetype row, const QRectF& rect)
{
    CVOutlineView::drawRowAt(painter, row, rect);
    if (row != m_pseudoSelectedRow)
        return;
    painter.save();
    painter.setPen(QPen(QColor(57, 86, 214), 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-point pen straddles the line it follows, so the rectangle moves in by 1 to keep the
    // whole stroke inside the row.
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
    painter.restore();
}

void CVTagsOutlineView::changeEvent(QEvent* event)
{
    CVOutlineView::changeEvent(event);
    // The rows' colours follow the window's key state.
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
}
