/*
 * Builds a rounded rectangle from four corner arcs and a closing step; no straight side is added
 * separately.
 */
#include "util/ui/BezierPathExtensions.h"

#include <algorithm>

using platform::BezierPath;

BezierPath PF_NSBezierPathAdditions::bezierPathWithRoundedRect(const QRectF& rect, double topLeftRadius,
                                                               double topRightRadius, double bottomRightRadius,
                                                               double bottomLeftRadius)
{
    // Half the smaller side keeps neighbouring arcs from overlapping: a 100 by 20 rect has a limit
    // of 10, so a radius of 15 becomes 10. The outer max keeps the range valid for clamp when a
    // side is negative.
    const double limit = std::max(0.0, std::min(rect.width(), rect.height()) * 0.5);
    const auto cut = [limit](double radius) { return std::clamp(radius, 0.0, limit); };
    const double tl = cut(topLeftRadius), tr = cut(topRightRadius), br = cut(bottomRightRadius), bl = cut(bottomLeftRadius);
    const auto inset = [&rect](double radius) { return rect.adjusted(radius, radius, -radius, -radius); };
    const QRectF bottomLeft = inset(bl), bottomRight = inset(br), topRight = inset(tr), topLeft = inset(tl);
    BezierPath path;
    // Each centre is a corner of the rect inset by that radius. QRectF's top() is the smaller y,
    // hence the bottom corners use it. The angles run on from arc to arc, so this order must stay.
    path.appendBezierPathWithArcWithCenter(QPointF(bottomLeft.left(), bottomLeft.top()), bl, 180, 270);
    path.appendBezierPathWithArcWithCenter(QPointF(bottomRight.right(), bottomRight.top()), br, 270, 360);
    path.appendBezierPathWithArcWithCenter(QPointF(topRight.right(), topRight.bottom()), tr, 0, 90);
    path.appendBezierPathWithArcWithCenter(QPointF(topLeft.left(), topLeft.bottom()), tl, 90, 180);
    path.closePath();
    return path;
}
