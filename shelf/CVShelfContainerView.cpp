/*
 * Fills the whole bounds on each draw and ignores the dirty rectangle, so gradient and corners do
 * not depend on how much needs repainting.
 */
#include "shelf/CVShelfContainerView.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"

using namespace platform;

CVShelfContainerView::CVShelfContainerView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

void CVShelfContainerView::drawRect(const QRectF&)
{
    Gradient(Color::calibratedWhite(0.15, 0.6), Color::calibratedWhite(0.25, 0.6))
        .drawInBezierPath(BezierPath::bezierPathWithRoundedRect(bounds(), 5, 5), 90);
}
