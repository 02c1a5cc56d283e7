/*
 * Takes a Qt widget as its child and fits it to the view's rectangle, at construction and after
 * each resize.
 */
#include "items/CVInfoWidgetHost.h"

CVInfoWidgetHost::CVInfoWidgetHost(const QRectF& frame, QWidget* widget) : View(frame), m_widget(widget)
{
    widget->setParent(this);
    widget->setGeometry(rect());
    // Changing the parent hides a widget, so it has to be shown again.
    widget->show();
}

void CVInfoWidgetHost::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    m_widget->setGeometry(rect());
}
