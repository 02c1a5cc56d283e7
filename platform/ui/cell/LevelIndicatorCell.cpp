/*
 * Shows a number as a bar, a segmented bar or a row of stars, and lets an editable cell take its
 * value from the mouse. Drawing and hit calculation share starWidthInFrame, so a star is clicked
 * where it is drawn as long as the cell frame fills the control view: tracking measures against
 * the view's bounds, drawing against the frame. Each tracking step turns the point into a value
 * with ratingAtPoint and asks the view to repaint. Drawing clamps a local copy of the value and
 * leaves the stored one alone.
 */
#include "platform/ui/cell/LevelIndicatorCell.h"

#include "platform/ui/control/Control.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Gradient.h"

#include <cmath>

namespace platform {

namespace {
constexpr double maximumStarWidth = 13.0;
}

LevelIndicatorCell::LevelIndicatorCell(Style style) : m_style(style)
{
    Cell::setObjectValue(0.0);
    // Editability is settled here only; changing the style later through setLevelIndicatorStyle
    // does not touch it.
    if (style == Style::Rating)
        setEditable(true);
}

std::unique_ptr<Cell> LevelIndicatorCell::copy() const { return std::unique_ptr<Cell>(new LevelIndicatorCell(*this)); }

QSizeF LevelIndicatorCell::cellSizeForBounds(const QRectF&) const
{
    // Only whole units get a star: a maximum of 5 asks for 65 by 13 points, and 4.5 asks for 52 by
    // 13. A negative maximum counts as zero.
    if (m_style == Style::Rating)
        return QSizeF(std::max(0.0, std::floor(m_maxValue)) * maximumStarWidth, maximumStarWidth);
    return QSizeF(100, 16);
}

double LevelIndicatorCell::starWidthInFrame(const QRectF& frame) const
{
    const double count = std::floor(m_maxValue);
    if (count <= 0)
        return 0.0;
    // Stars shrink to fit but never grow past the limit: five stars in 40 points are 8 wide each,
    // in 100 points they stay at 13.
    return std::min(maximumStarWidth, frame.width() / count);
}

double LevelIndicatorCell::ratingAtPoint(const QPointF& point, const QRectF& frame) const
{
    const double star = starWidthInFrame(frame);
    // No stars or no width means there is nothing to divide by, so the minimum is the answer.
    if (star <= 0)
        return m_minValue;
    // A click anywhere on a star sets the rating up to and including it.
    const double rating = std::ceil((point.x() - frame.x()) / star);
    // With 13-point stars, a click 30 points in gives 30 / 13 = 2.31, rounded up to 3. Points left
    // of the frame fall to the minimum and points past the last star to the maximum. std::clamp
    // requires the rounded-up minimum not to exceed the rounded-down maximum.
    return std::clamp(rating, std::ceil(m_minValue), std::floor(m_maxValue));
}

void LevelIndicatorCell::drawStar(const QRectF& box, const QColor& color) const
{
    // The context is used without a check, so callers must have made sure there is a current one,
    // as drawInteriorWithFrame does.
    GraphicsContext* context = GraphicsContext::current();
    const QPointF centre = box.center();
    const double outer = box.width() * 0.48;
    const double inner = outer * 0.45;
    // The star points to the visual top in flipped and unflipped views alike.
    const double up = context->isFlipped() ? -1.0 : 1.0;
    BezierPath star;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first lies
    // at 90 degrees, which makes it the upper tip.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + up * radius * std::sin(angle));
        if (i == 0)
            star.moveToPoint(point);
        else
            star.lineToPoint(point);
    }
    star.closePath();
    context->setFillColor(color);
    context->fillPath(star);
}

void LevelIndicatorCell::drawWithFrame(const QRectF& cellFrame, View* controlView) { drawInteriorWithFrame(cellFrame, controlView); }

void LevelIndicatorCell::drawInteriorWithFrame(const QRectF& cellFrame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The upper bound is raised to the minimum when the maximum lies below it, because std::clamp
    // needs ordered bounds.
    const double value = std::clamp(doubleValue(), m_minValue, std::max(m_minValue, m_maxValue));
    if (m_style == Style::Rating) {
        const double star = starWidthInFrame(cellFrame);
        // The tiny addition keeps a value such as 2.9999999999, left by floating-point arithmetic,
        // from losing its third star.
        const int filled = int(std::floor(value + 1e-9));
        const QColor color = isHighlighted() || backgroundStyle() == BackgroundStyle::Dark ? Color::whiteColor()
                                                                                            : Color::calibratedWhite(0.25);
        for (int i = 0; i < filled; ++i)
            drawStar(QRectF(cellFrame.x() + i * star, cellFrame.y() + std::floor((cellFrame.height() - star) / 2), star, star),
                     color);
        return;
    }
    const QRectF bar = cellFrame.adjusted(1, 2, -1, -2);
    context->fillRect(bar, Color::calibratedWhite(0.95));
    context->setFillColor(Color::calibratedWhite(0.55));
    context->frameRect(bar);
    const double span = m_maxValue - m_minValue;
    // An empty range leaves just the framed background and avoids dividing by zero below.
    if (span <= 0)
        return;
    const double fraction = (value - m_minValue) / span;
    QColor color = Color::calibratedRGB(0.35, 0.75, 0.3);
    // A critical value above the warning value means high is bad: with warning 3 and critical 4, a
    // value of 4.5 is red, 3.5 yellow and 2 green. Otherwise a positive critical value marks the
    // low end, and values at or below it are red. With both at zero the bar stays green.
    if (m_criticalValue > m_warningValue ? value >= m_criticalValue : (m_criticalValue > 0 && value <= m_criticalValue))
        color = Color::calibratedRGB(0.9, 0.25, 0.2);
    else if (m_warningValue > 0 && value >= m_warningValue)
        color = Color::calibratedRGB(0.95, 0.75, 0.2);
    // Relevancy bars are grey whatever the thresholds chose, so this must come after them.
    if (m_style == Style::Relevancy)
        color = Color::calibratedWhite(0.45);
    const QRectF inside = bar.adjusted(1, 1, -1, -1);
    if (m_style == Style::DiscreteCapacity) {
        // One segment per whole unit of the range, and at least one. For a range of 0 to 5 and a
        // value of 2.5, the fraction 0.5 gives 2.5 segments, which rounds to 3 lit. Each is inset
        // by a point on both sides, leaving two points between neighbours.
        const int segments = int(std::max(1.0, std::floor(span)));
        const double width = inside.width() / segments;
        const int lit = int(std::round(fraction * segments));
        for (int i = 0; i < lit; ++i)
            context->fillRect(QRectF(inside.x() + i * width + 1, inside.y(), width - 2, inside.height()), color);
        return;
    }
    context->fillRect(QRectF(inside.x(), inside.y(), inside.width() * fraction, inside.height()), color);
}

bool LevelIndicatorCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    if (!isEditable())
        return false;
    if (controlView)
        setDoubleValue(ratingAtPoint(startPoint, controlView->bounds()));
    if (controlView)
        controlView->update();
    return true;
}

bool LevelIndicatorCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    if (!isEditable())
        return false;
    if (controlView) {
        setDoubleValue(ratingAtPoint(currentPoint, controlView->bounds()));
        controlView->update();
    }
    return true;
}

void LevelIndicatorCell::stopTracking(const QPointF&, const QPointF& stopPoint, View* controlView, bool mouseIsUp)
{
    // When tracking ends without a mouse-up, the value from the last drag step stays.
    if (isEditable() && mouseIsUp && controlView) {
        setDoubleValue(ratingAtPoint(stopPoint, controlView->bounds()));
        controlView->update();
    }
}

} // namespace platform
