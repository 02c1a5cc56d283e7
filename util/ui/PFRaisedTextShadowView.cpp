/*
 * Paints the box inset within its own bounds, so that the margin has room for the outline and the
 * soft shadow.
 */
#include "util/ui/PFRaisedTextShadowView.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Shadow.h"

using namespace platform;

PFRaisedTextShadowView::PFRaisedTextShadowView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

void PFRaisedTextShadowView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    const QRectF rect = bounds();
    // A 110 x 32 view fills 100 x 22 and outlines 102 x 24. The shadow is part of the saved state;
    // restoring keeps it off the outline.
    context->saveGraphicsState();
    Shadow(QSizeF(0, -2), 4, Color::calibratedWhite(0.6)).set();
    context->setFillColor(Color::whiteColor());
    context->fillPath(BezierPath::bezierPathWithRect(rect.adjusted(5, 5, -5, -5)));
    context->restoreGraphicsState();
    context->setStrokeColor(Color::calibratedWhite(0.75));
    context->strokePath(BezierPath::bezierPathWithRect(rect.adjusted(4, 4, -4, -4)));
}
