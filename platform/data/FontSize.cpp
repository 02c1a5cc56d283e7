#include "platform/data/FontSize.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace platform {

namespace {

// The DPI Qt turns point sizes into pixels with: the primary screen's logical DPI, rounded as Qt rounds
// it. Without a screen nothing is drawn, and sizes pass through unchanged.
double fontDotsPerInch()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return std::round(screen->logicalDotsPerInchY());
    return 72.0;
}

} // namespace

void setFontSize(QFont& font, double size)
{
    if (size > 0 && std::isfinite(size))
        font.setPointSizeF(size * 72.0 / fontDotsPerInch());
}

double fontSize(const QFont& font)
{
    if (font.pointSizeF() > 0) {
        // Rounded to a ten-thousandth, so a size comes back exactly as it went in.
        return std::round(font.pointSizeF() * fontDotsPerInch() / 72.0 * 10000.0) / 10000.0;
    }
    return font.pixelSize() > 0 ? font.pixelSize() : 0.0;
}

} // namespace platform
