/*
 * Fills just the area being redrawn with the view's colour; an invalid colour paints nothing at
 * all.
 */
#include "framework/HVNSolidColorView.h"

#include "platform/ui/drawing/GraphicsContext.h"

HVNSolidColorView::HVNSolidColorView(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
{
}

void HVNSolidColorView::drawRect(const QRectF& dirtyRect)
{
    if (m_backgroundColor.isValid())
        platform::GraphicsContext::current()->fillRect(dirtyRect, m_backgroundColor);
}
