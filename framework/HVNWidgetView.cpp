/*
 * Stretches the adopted widget over the view's rect at construction and again on each resize.
 */
#include "framework/HVNWidgetView.h"

#include <QResizeEvent>

HVNWidgetView::HVNWidgetView(QWidget* widget, const QRectF& frame, QWidget* parent)
    : View(frame, parent), m_widget(widget)
{
    m_widget->setParent(this);
    m_widget->setGeometry(rect());
    // setParent() hides a widget, so it has to be shown again.
    m_widget->show();
    setFocusProxy(m_widget);
}

void HVNWidgetView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    m_widget->setGeometry(rect());
}
