/*
 * Draws a line one unit wide down the left edge over the full height, not just the dirty part;
 * without a current context it draws nothing.
 */
#include "items/CVTallInfoContainerView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

using namespace platform;

CVTallInfoContainerView::CVTallInfoContainerView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

void CVTallInfoContainerView::drawRect(const QRectF&)
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->fillRect(QRectF(bounds().x(), bounds().y(), 1, bounds().height()), Color::darkGrayColor());
}
