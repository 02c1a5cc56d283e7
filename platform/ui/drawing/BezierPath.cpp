/*
 * Builds vector paths on a QPainterPath and keeps the line style beside it. Filling and stroking
 * pass the whole path to the current GraphicsContext, which supplies colours, compositing and
 * shadow and asks pen() for the line style. With no current context, drawing and clipping do
 * nothing. The arc and dash code converts between the kit's conventions and Qt's.
 */
#include "platform/ui/drawing/BezierPath.h"

#include "platform/ui/drawing/GraphicsContext.h"

#include <QPen>

#include <cmath>

namespace platform {

BezierPath BezierPath::bezierPathWithRect(const QRectF& rect)
{
    BezierPath path;
    path.appendBezierPathWithRect(rect);
    return path;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const QRectF& rect)
{
    BezierPath path;
    path.appendBezierPathWithOvalInRect(rect);
    return path;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const QRectF& rect, double xRadius, double yRadius)
{
    BezierPath path;
    // Each radius stops at half its side, where opposite corners meet: in a rectangle 10 wide, an
    // xRadius of 8 becomes 5.
    const double rx = std::min(xRadius, rect.width() / 2.0);
    const double ry = std::min(yRadius, rect.height() / 2.0);
    path.m_path.addRoundedRect(rect, rx, ry);
    return path;
}

void BezierPath::moveToPoint(const QPointF& point) { m_path.moveTo(point); }

void BezierPath::lineToPoint(const QPointF& point) { m_path.lineTo(point); }

void BezierPath::curveToPoint(const QPointF& end, const QPointF& controlPoint1, const QPointF& controlPoint2)
{
    // Qt takes the control points first and the end point last, the reverse of this method's
    // order.
    m_path.cubicTo(controlPoint1, controlPoint2, end);
}

void BezierPath::closePath() { m_path.closeSubpath(); }

void BezierPath::appendBezierPathWithArcWithCenter(const QPointF& center, double radius, double startAngle,
                                                   double endAngle, bool clockwise)
{
    // The sweep gets the sign of the direction by whole turns: from 350 to 10 it is -340, which
    // becomes 20 counterclockwise; from 10 to 350 clockwise, 340 becomes -20. A sweep that already
    // has the right sign is left as it is.
    double sweep = endAngle - startAngle;
    if (!clockwise) {
        while (sweep < 0)
            sweep += 360.0;
    } else {
        while (sweep > 0)
            sweep -= 360.0;
    }
    const double startRadians = startAngle * M_PI / 180.0;
    const QPointF start(center.x() + radius * std::cos(startRadians), center.y() + radius * std::sin(startRadians));
    // An empty path must move here first, since a line would otherwise start from the origin.
    // Either way the current point is now the arc's start, so arcTo adds no joining line of its
    // own.
    if (m_path.elementCount() == 0)
        m_path.moveTo(start);
    else
        m_path.lineTo(start);
    if (sweep == 0.0)
        return;
    // Qt measures its angles with y pointing down; the kit's run with y pointing up in the path's own
    // space, so both the start and the sweep change sign.
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    m_path.arcTo(box, -startAngle, -sweep);
}

void BezierPath::appendBezierPathWithOvalInRect(const QRectF& rect) { m_path.addEllipse(rect); }

void BezierPath::appendBezierPathWithRect(const QRectF& rect) { m_path.addRect(rect); }

void BezierPath::appendBezierPath(const BezierPath& other) { m_path.addPath(other.m_path); }

void BezierPath::setLineDash(const QList<qreal>& pattern, double phase)
{
    m_dash = pattern;
    m_dashPhase = phase;
}

bool BezierPath::usesEvenOddWinding() const { return m_path.fillRule() == Qt::OddEvenFill; }

void BezierPath::setUsesEvenOddWinding(bool evenOdd) { m_path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill); }

QPen BezierPath::pen() const
{
    QPen pen;
    pen.setWidthF(m_lineWidth);
    pen.setCapStyle(m_lineCap == LineCap::Round ? Qt::RoundCap : m_lineCap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(m_lineJoin == LineJoin::Round ? Qt::RoundJoin : m_lineJoin == LineJoin::Bevel ? Qt::BevelJoin : Qt::MiterJoin);
    if (!m_dash.isEmpty() && m_lineWidth > 0) {
        // Qt counts dash lengths in line widths; the kit counts them in points.
        QList<qreal> scaled;
        for (qreal length : m_dash)
            scaled.append(length / m_lineWidth);
        pen.setDashPattern(scaled);
        pen.setDashOffset(m_dashPhase / m_lineWidth);
    }
    return pen;
}

void BezierPath::fill() const
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->fillPath(*this);
}

void BezierPath::stroke() const
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->strokePath(*this);
}

void BezierPath::addClip() const
{
    // The clip lives in the painter and not in the context's own state, so it is the painter's
    // restore that undoes it.
    if (GraphicsContext* context = GraphicsContext::current())
        context->painter()->setClipPath(m_path, Qt::IntersectClip);
}

void BezierPath::fillRect(const QRectF& rect) { bezierPathWithRect(rect).fill(); }

void BezierPath::strokeRect(const QRectF& rect) { bezierPathWithRect(rect).stroke(); }

void BezierPath::strokeLineFromPoint(const QPointF& from, const QPointF& to)
{
    // A fresh path carries the default style, so the line is 1 wide, undashed and butt-capped.
    BezierPath path;
    path.moveToPoint(from);
    path.lineToPoint(to);
    path.stroke();
}

} // namespace platform
