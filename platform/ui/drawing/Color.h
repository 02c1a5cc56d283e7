#pragma once

#include <QColor>

namespace platform {

// The fixed and interface colours of the kit. Calibrated and device colour spaces are both sRGB on this
// platform, so the two families answer the same values; both exist so callers read as they were written.
namespace Color {

QColor calibratedWhite(double white, double alpha = 1.0);
QColor calibratedRGB(double red, double green, double blue, double alpha = 1.0);
QColor deviceWhite(double white, double alpha = 1.0);
QColor deviceRGB(double red, double green, double blue, double alpha = 1.0);
QColor deviceHSB(double hue, double saturation, double brightness, double alpha = 1.0);

// Hue, saturation and brightness of a colour, each 0...1 (hue 0 for greys, as the platform answers).
struct HSB {
    double hue = 0, saturation = 0, brightness = 0, alpha = 1;
};
HSB hsbComponents(const QColor& color);

QColor clearColor();
QColor blackColor();
QColor whiteColor();
QColor grayColor();       // white 0.5
QColor darkGrayColor();   // white 1/3
QColor lightGrayColor();  // white 2/3

QColor windowBackgroundColor();
QColor controlColor();
QColor controlBackgroundColor();
QColor controlTextColor();
QColor disabledControlTextColor();
QColor textColor();
QColor textBackgroundColor();
QColor selectedTextBackgroundColor();
QColor selectedControlColor();
QColor alternateSelectedControlColor();
QColor alternateSelectedControlTextColor();
QColor secondarySelectedControlColor();
QColor gridColor();
QColor headerColor();
QColor keyboardFocusIndicatorColor();

enum class ControlTint { Default = 0, Blue = 1, Graphite = 6, Clear = 7 };
// The tint the user chose for controls; blue unless the setting "AppleAquaColorVariant" says graphite (6).
ControlTint currentControlTint();

} // namespace Color
} // namespace platform
