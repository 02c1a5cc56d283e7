#include "framework/HVNSolidColorView.h"

#include <QPaintEvent>
#include <QPainter>

HVNSolidColorView::HVNSolidColorView(QWidget* parent)
    : QWidget(parent)
{
}

void HVNSolidColorView::paintEvent(QPaintEvent* event)
{
    if (!m_backgroundColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backgroundColor);
}
