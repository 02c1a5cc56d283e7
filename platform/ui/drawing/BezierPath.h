#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace platform {

// A path drawn in the current graphics context. Angles are in degrees, counterclockwise from the positive
// x axis in the view's own coordinates (so they run clockwise on screen in a flipped view).
class BezierPath {
public:
    enum class LineCap { Butt, Round, Square };
    enum class LineJoin { Miter, Round, Bevel };

    BezierPath() = default;
    static BezierPath bezierPathWithRect(const QRectF& rect);
    static BezierPath bezierPathWithOvalInRect(const QRectF& rect);
    static BezierPath bezierPathWithRoundedRect(const QRectF& rect, double xRadius, double yRadius);

    void moveToPoint(const QPointF& point);
    void lineToPoint(const QPointF& point);
    void curveToPoint(const QPointF& end, const QPointF& controlPoint1, const QPointF& controlPoint2);
    void closePath();
    // An arc around center; when the path has a current point a line joins it to the arc's start. With
    // clockwise false the angle grows from start to end (wrapping past 360); equal angles add no arc.
    void appendBezierPathWithArcWithCenter(const QPointF& center, double radius, double startAngle,
                                           double endAngle, bool clockwise = false);
    void appendBezierPathWithOvalInRect(const QRectF& rect);
    void appendBezierPathWithRect(const QRectF& rect);
    void appendBezierPath(const BezierPath& other);

    void fill() const;
    void stroke() const;
    // Intersects the current clip with the path (until the graphics state is restored).
    void addClip() const;

    static void fillRect(const QRectF& rect);
    static void strokeRect(const QRectF& rect);
    static void strokeLineFromPoint(const QPointF& from, const QPointF& to);

    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }
    LineCap lineCapStyle() const { return m_lineCap; }
    void setLineCapStyle(LineCap cap) { m_lineCap = cap; }
    LineJoin lineJoinStyle() const { return m_lineJoin; }
    void setLineJoinStyle(LineJoin join) { m_lineJoin = join; }
    void setLineDash(const QList<qreal>& pattern, double phase = 0.0);
    bool usesEvenOddWinding() const;
    void setUsesEvenOddWinding(bool evenOdd);

    bool isEmpty() const { return m_path.isEmpty(); }
    QRectF bounds() const { return m_path.boundingRect(); }
    QPointF currentPoint() const { return m_path.currentPosition(); }
    bool containsPoint(const QPointF& point) const { return m_path.contains(point); }
    int elementCount() const { return m_path.elementCount(); }
    const QPainterPath& painterPath() const { return m_path; }
    QPen pen() const;

    static double defaultLineWidth() { return 1.0; }

private:
    QPainterPath m_path;
    double m_lineWidth = 1.0;
    LineCap m_lineCap = LineCap::Butt;
    LineJoin m_lineJoin = LineJoin::Miter;
    QList<qreal> m_dash;
    double m_dashPhase = 0.0;
};

} // namespace platform
