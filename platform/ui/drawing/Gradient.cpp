/*
 * Holds colour stops as two parallel lists and paints them through QLinearGradient. The rectangle
 * and path methods both end in fill, which turns an angle into a line across the box, whereas
 * drawFromPoint takes its line from the caller and covers the clipped area. Drawing needs a
 * current GraphicsContext and does nothing without one; interpolatedColorAtLocation works from the
 * lists alone.
 */
#include "platform/ui/drawing/Gradient.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace platform {

Gradient::Gradient(const QColor& startingColor, const QColor& endingColor)
    : m_colors{startingColor, endingColor}, m_locations{0.0, 1.0}
{
}

Gradient::Gradient(const QList<QColor>& colors, const QList<double>& locations) : m_colors(colors), m_locations(locations)
{
    if (m_locations.size() != m_colors.size()) {
        // Missing locations spread the colours evenly.
        m_locations.clear();
        // Three colours land at 0, 0.5 and 1. A single colour gets 0, because the division would
        // be by zero.
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            m_locations.append(m_colors.size() > 1 ? double(i) / double(m_colors.size() - 1) : 0.0);
    }
}

QColor Gradient::interpolatedColorAtLocation(double location) const
{
    if (m_colors.isEmpty())
        return QColor();
    if (location <= m_locations.first())
        return m_colors.first();
    // Finds the first stop at or beyond the location, so the locations must ascend. Between stops
    // at 0.2 and 0.6, location 0.3 gives t = 0.1 / 0.4 = 0.25, a quarter of the way from a to b.
    for (qsizetype i = 1; i < m_colors.size(); ++i) {
        if (location <= m_locations[i]) {
            const double span = m_locations[i] - m_locations[i - 1];
            const double t = span > 0 ? (location - m_locations[i - 1]) / span : 1.0;
            const QColor& a = m_colors[i - 1];
            const QColor& b = m_colors[i];
            return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                    a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
        }
    }
    return m_colors.last();
}

void Gradient::fill(const QPainterPath& path, const QRectF& box, double angle) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || box.isEmpty())
        return;
    // The gradient line runs through the box's centre along the angle, long enough that its ends touch
    // the box's far corners.
    const double radians = angle * M_PI / 180.0;
    const QPointF direction(std::cos(radians), std::sin(radians));
    // Half the box's extent along the direction. A box of 200 by 100 gives 100 at angle 0, 50 at
    // 90 and about 106 at 45, where both sides contribute.
    const double half = (std::abs(box.width() * direction.x()) + std::abs(box.height() * direction.y())) / 2.0;
    const QPointF centre = box.center();
    QLinearGradient gradient(centre - direction * half, centre + direction * half);
    // QGradient refuses positions outside 0...1, so they are clamped to keep their colours in the
    // gradient.
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        gradient.setColorAt(std::clamp(m_locations[i], 0.0, 1.0), m_colors[i]);
    QPainter* painter = context->painter();
    painter->save();
    // The context only records its compositing operation, so it has to be applied to the painter
    // here, within the save and restore.
    painter->setCompositionMode(GraphicsContext::compositionMode(context->compositingOperation()));
    painter->fillPath(path, gradient);
    painter->restore();
}

void Gradient::drawInRect(const QRectF& rect, double angle) const
{
    QPainterPath path;
    path.addRect(rect);
    fill(path, rect, angle);
}

// The gradient spans the path's bounding box, so its end colours fall at the box's edges even
// where the path does not reach them.
void Gradient::drawInBezierPath(const BezierPath& path, double angle) const
{
    fill(path.painterPath(), path.bounds(), angle);
}

void Gradient::drawFromPoint(const QPointF& start, const QPointF& end) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // Without a path, the painter's clip decides what is covered. An empty clip rectangle, as when
    // no clip is set, is replaced by a square of 200000 units around the origin.
    QLinearGradient gradient(start, end);
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        gradient.setColorAt(std::clamp(m_locations[i], 0.0, 1.0), m_colors[i]);
    QPainter* painter = context->painter();
    painter->save();
    // Beyond its ends the gradient extends its end colours over whatever is clipped.
    painter->fillRect(painter->clipBoundingRect().isEmpty() ? QRectF(-1e5, -1e5, 2e5, 2e5) : painter->clipBoundingRect(),
                      gradient);
    painter->restore();
}

} // namespace platform
