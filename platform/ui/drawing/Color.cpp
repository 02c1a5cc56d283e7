/*
 * Makes the kit's colours as QColor values. The device functions for white and RGB forward to the
 * calibrated ones, and the named interface colours are fixed values built through the same
 * functions on each call. Only currentControlTint depends on outside state, the user's settings.
 */
#include "platform/ui/drawing/Color.h"

#include "platform/core/UserDefaults.h"

#include <algorithm>

namespace platform::Color {

namespace {
// Pulls a component back into range, so 1.2 counts as 1 and -0.1 as 0, before QColor sees it.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}

QColor calibratedWhite(double white, double alpha)
{
    return QColor::fromRgbF(clamp01(white), clamp01(white), clamp01(white), clamp01(alpha));
}

QColor calibratedRGB(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha));
}

QColor deviceWhite(double white, double alpha) { return calibratedWhite(white, alpha); }

QColor deviceRGB(double red, double green, double blue, double alpha) { return calibratedRGB(red, green, blue, alpha); }

QColor deviceHSB(double hue, double saturation, double brightness, double alpha)
{
    // Converted back to RGB so that the result has the same colour spec as those of the other
    // factories.
    return QColor::fromHsvF(clamp01(hue), clamp01(saturation), clamp01(brightness), clamp01(alpha)).toRgb();
}

HSB hsbComponents(const QColor& color)
{
    float h = 0, s = 0, v = 0, a = 1;
    // QColor hands out its components as floats, which widen to double when stored in the result.
    color.toHsv().getHsvF(&h, &s, &v, &a);
    HSB result;
    result.hue = h < 0 ? 0.0 : h;  // Qt answers -1 for achromatic colours
    result.saturation = s;
    result.brightness = v;
    result.alpha = a;
    return result;
}

QColor clearColor() { return QColor(0, 0, 0, 0); }
QColor blackColor() { return calibratedWhite(0.0); }
QColor whiteColor() { return calibratedWhite(1.0); }
QColor grayColor() { return calibratedWhite(0.5); }
QColor darkGrayColor() { return calibratedWhite(1.0 / 3.0); }
QColor lightGrayColor() { return calibratedWhite(2.0 / 3.0); }

QColor windowBackgroundColor() { return calibratedWhite(0.93); }
QColor controlColor() { return whiteColor(); }
QColor controlBackgroundColor() { return whiteColor(); }
QColor controlTextColor() { return blackColor(); }
// Black at a quarter opacity, so the background shows through: over white it looks like white
// 0.75.
QColor disabledControlTextColor() { return calibratedWhite(0.0, 0.25); }
QColor textColor() { return blackColor(); }
QColor textBackgroundColor() { return whiteColor(); }
QColor selectedTextBackgroundColor() { return calibratedRGB(0.71, 0.84, 1.0); }
QColor selectedControlColor() { return calibratedRGB(0.71, 0.84, 1.0); }
QColor alternateSelectedControlColor() { return calibratedRGB(0.22, 0.46, 0.84); }
QColor alternateSelectedControlTextColor() { return whiteColor(); }
QColor secondarySelectedControlColor() { return calibratedWhite(0.83); }
QColor gridColor() { return calibratedWhite(0.8); }
QColor headerColor() { return whiteColor(); }
QColor keyboardFocusIndicatorColor() { return calibratedRGB(0.23, 0.5, 0.87, 0.8); }

// Reads the setting on each call, so a changed value shows at the next one. Any value other than
// 6, or none, gives Blue; Default and Clear are not returned.
ControlTint currentControlTint()
{
    return UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("AppleAquaColorVariant")) == 6
               ? ControlTint::Graphite
               : ControlTint::Blue;
}

} // namespace platform::Color
