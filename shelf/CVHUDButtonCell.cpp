/*
 * Draws a push button's bezel from its state at that moment. drawBezelWithFrame asks the three
 * colour methods afresh, so a change of state shows at the next drawing.
 */
#include "shelf/CVHUDButtonCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDStyle.h"

using namespace platform;

CVHUDButtonCell::CVHUDButtonCell(const QString& title) : ButtonCell(title)
{
    setBackgroundStyle(BackgroundStyle::Dark);
    setBordered(true);
}

// Uses new because make_unique cannot reach the protected copy constructor.
std::unique_ptr<Cell> CVHUDButtonCell::copy() const { return std::unique_ptr<Cell>(new CVHUDButtonCell(*this)); }

QColor CVHUDButtonCell::bezelStartColor() const
{
    // Highlighting is tested first, so it wins over the disabled look.
    if (isHighlighted())
        return Color::calibratedWhite(0.64, 1.0);
    return Color::calibratedWhite(isEnabled() ? 1.0 : 0.5, 0.4);
}

QColor CVHUDButtonCell::bezelEndColor() const
{
    return isHighlighted() ? Color::calibratedWhite(0.42, 1.0) : Color::calibratedWhite(0.0, 0.1);
}

QColor CVHUDButtonCell::bezelStrokeColor() const
{
    QColor color = CVHUDStyle::borderColor();
    // Replaces the border colour's own alpha rather than scaling it.
    color.setAlphaF(isEnabled() ? 1.0 : 0.5);
    return color;
}

void CVHUDButtonCell::drawBezelWithFrame(const QRectF& frame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The half-unit inset keeps a line of width 1 inside the frame: a height of 20 gives a pill 19
    // high with radius 9.5.
    const QRectF rect = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = rect.height() / 2;
    const BezierPath pill = BezierPath::bezierPathWithRoundedRect(rect, radius, radius);
    Gradient(bezelStartColor(), bezelEndColor()).drawInBezierPath(pill, 90);
    context->setStrokeColor(bezelStrokeColor());
    context->strokePath(pill);
}
