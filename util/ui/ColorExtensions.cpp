/*
 * Holds fixed colours as functions and derives a lighter and a darker variant of a given colour
 * for gradients. Both gradient ends go through shifted, which works in hue, saturation and
 * brightness.
 */
#include "util/ui/ColorExtensions.h"

#include "platform/ui/drawing/Color.h"

#include <algorithm>

namespace CVExtensions {

using platform::Color::calibratedRGB;

QColor labelRedColor() { return calibratedRGB(0.984314, 0.482353, 0.45098); }
QColor labelOrangeColor() { return calibratedRGB(0.972549, 0.733333, 0.4); }
QColor labelYellowColor() { return calibratedRGB(0.956863, 0.901961, 0.419608); }
QColor labelGreenColor() { return calibratedRGB(0.716821, 0.821168, 0.392602); }
QColor labelBlueColor() { return calibratedRGB(0.490196, 0.721569, 1.0); }
QColor labelPurpleColor() { return calibratedRGB(0.815686, 0.647059, 0.882353); }
QColor labelGrayColor() { return calibratedRGB(0.729412, 0.729412, 0.729412); }
QColor groupRowTextColor() { return calibratedRGB(97 / 255.0, 110 / 255.0, 128 / 255.0); }

QColor frameColorForView(const QWidget*) { return platform::Color::deviceWhite(0.6); }

namespace {

// Multiplies the saturation but adds to the brightness. A colour with saturation 0.5 and
// brightness 0.95 gives 0.4 and 1.0 at the start, where 1.05 is clamped, and 0.6 and 0.85 at the
// end. A pure grey has saturation 0 and keeps it, so only its brightness moves.
QColor shifted(const QColor& color, double saturationFactor, double brightnessShift)
{
    const platform::Color::HSB hsb = platform::Color::hsbComponents(color.toRgb());
    return platform::Color::deviceHSB(hsb.hue, std::clamp(hsb.saturation * saturationFactor, 0.0, 1.0),
                                      std::clamp(hsb.brightness + brightnessShift, 0.0, 1.0), hsb.alpha);
}

} // namespace

QColor labelGradientStartColor(const QColor& color) { return shifted(color, 0.8, 0.1); }

QColor labelGradientEndColor(const QColor& color) { return shifted(color, 1.2, -0.1); }

} // namespace CVExtensions
