#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace platform {

class BezierPath;

// A linear gradient between colours at locations 0...1. An angle is measured in the view's own
// coordinates, counterclockwise from the positive x axis: at 90 the first colour lies at the bottom of an
// unflipped view and at the top of a flipped one, at 270 the other way round.
class Gradient {
public:
    Gradient(const QColor& startingColor, const QColor& endingColor);
    Gradient(const QList<QColor>& colors, const QList<double>& locations);

    void drawInRect(const QRectF& rect, double angle) const;
    void drawInBezierPath(const BezierPath& path, double angle) const;
    void drawFromPoint(const QPointF& start, const QPointF& end) const;

    // The colour the gradient has at a location.
    QColor interpolatedColorAtLocation(double location) const;
    int numberOfColorStops() const { return int(m_colors.size()); }

private:
    void fill(const QPainterPath& path, const QRectF& box, double angle) const;

    QList<QColor> m_colors;
    QList<double> m_locations;
};

} // namespace platform
