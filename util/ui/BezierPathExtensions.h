#pragma once

#include "platform/ui/drawing/BezierPath.h"

// Paths of the inspector's drawing, after the bezier path category of the same name.
namespace PF_NSBezierPathAdditions {

// A closed path around rect with a radius of its own at each corner ("top" is the side of greater y); each
// radius is cut to half the smaller side, and a radius of 0 gives a square corner.
platform::BezierPath bezierPathWithRoundedRect(const QRectF& rect, double topLeftRadius, double topRightRadius,
                                               double bottomRightRadius, double bottomLeftRadius);

} // namespace PF_NSBezierPathAdditions
