/*
 * Draws a dial from two independent values: the progress fraction fills the pie, and the animation
 * value turns the hand. Both start at 12 o'clock and run clockwise on screen, so the angles are
 * worked out separately for flipped and unflipped views. Changing either value only stores it; the
 * next draw reads it.
 */
#include "util/ui/CVRoundProgressCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

using namespace platform;

CVRoundProgressCell::CVRoundProgressCell()
{
    setBordered(false);
    setButtonType(ButtonType::MomentaryPushIn);
    setHighlightsBy(ContentsCellMask);
    setImageDimsWhenDisabled(false);
    setImagePosition(ImagePosition::ImageOnly);
    setEnabled(true);
}

std::unique_ptr<Cell> CVRoundProgressCell::copy() const { return std::unique_ptr<Cell>(new CVRoundProgressCell(*this)); }

void CVRoundProgressCell::animate()
{
    m_animateValue += 0.05;
    // A value of exactly 1.0 may stay for a step; it draws the hand at 12 o'clock, just as 0 does.
    if (m_animateValue > 1.0)
        m_animateValue = 0.0;
}

double CVRoundProgressCell::progressFraction() const
{
    if (m_maxValue <= 0)
        return 0.0;
    // Not clamped: the drawing treats 1 or more as full and 0 or less as empty. With a minimum of
    // 0, 30 of 120 gives 0.25.
    return (m_progressValue - m_minValue) / m_maxValue;
}

void CVRoundProgressCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
    // Half a point off, so the one- and two-point lines fall on whole pixels.
    const QRectF frame = cellFrame.translated(flipped ? QPointF(-0.5, -0.5) : QPointF(0.5, 0.5));
    const QRectF dial = frame.adjusted(2, 2, -2, -2);
    const QPointF centre = dial.center();
    const double radius = dial.width() / 2;
    const QColor colour = backgroundStyle() != BackgroundStyle::Light ? Color::whiteColor() : backgroundColor();

    context->saveGraphicsState();
    context->setColor(colour);
    BezierPath circle = BezierPath::bezierPathWithOvalInRect(dial);
    circle.setLineWidth(2);
    circle.stroke();

    const double fraction = progressFraction();
    if (fraction >= 1.0) {
        circle.fill();
    } else {
        const QPointF top(centre.x(), flipped ? centre.y() - radius : centre.y() + radius);
        BezierPath sector;
        sector.moveToPoint(centre);
        sector.lineToPoint(top);
        // Drawn even at fraction 0, so an empty dial still shows the line from the centre to 12
        // o'clock.
        sector.stroke();
        if (fraction > 0) {
            // 270 degrees is the top; angles grow clockwise on screen in the flipped rows, where the cell
            // draws, and the other way in an unflipped view.
            const double start = flipped ? 270.0 : 90.0;
            const double sweep = 360.0 * fraction;
            // A fraction of 0.25 sweeps 90 degrees, from 270 to 360 when flipped and from 90 to 0
            // otherwise; both end at 3 o'clock.
            sector.appendBezierPathWithArcWithCenter(centre, radius, start, flipped ? start + sweep : start - sweep, !flipped);
            sector.closePath();
            sector.fill();
        }
    }

    // The hand, from just behind the centre to two points past the circle.
    const double half = frame.width() / 2;
    // In a frame 20 wide the circle's radius is 8 and half is 10, so the hand runs from 1 point
    // behind the centre to 10 points out.
    const QPointF handCentre(frame.x() + half, frame.y() + frame.height() / 2);
    const double angle = (90.0 - 360.0 * m_animateValue) * M_PI / 180.0;
    // The sine is negated in a flipped view, where y grows downwards; otherwise the hand would
    // turn anticlockwise.
    const QPointF direction(std::cos(angle), flipped ? -std::sin(angle) : std::sin(angle));
    context->setColor(Color::calibratedWhite(0.15));
    BezierPath::strokeLineFromPoint(handCentre - direction * (0.1 * half), handCentre + direction * half);
    context->restoreGraphicsState();
}
