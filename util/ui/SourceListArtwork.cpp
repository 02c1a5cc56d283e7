/*
 * Draws the source list's small images in code and registers them under fixed names, so they can
 * be looked up like any other named image. The first call of imageNamed, or an explicit
 * registerImages, fills in the names that have no image yet; later calls go straight to the
 * lookup. The drawing functions take only the variant they should draw and share no state.
 */
#include "util/ui/SourceListArtwork.h"

#include "platform/ui/drawing/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace SourceListArtwork {

namespace {

// Three ridges across the grabber, each a dark line over a light one.
platform::Image grabber(bool vertical)
{
    const QSizeF size = vertical ? QSizeF(8, 10) : QSizeF(10, 8);
    return platform::Image::drawn(size, true, [vertical](platform::GraphicsContext& context) {
        QPainter& p = *context.painter();
        for (int i = 0; i < 3; ++i) {
            // The dark lines start at 1, 4 and 7 and the light ones at 2, 5 and 8, so one point
            // stays free at either end of the 10.
            const double at = 1 + 3 * i;
            const QRectF dark = vertical ? QRectF(0, at, 8, 1) : QRectF(at, 0, 1, 8);
            const QRectF light = dark.translated(vertical ? QPointF(0, 1) : QPointF(1, 0));
            p.fillRect(dark, QColor(110, 110, 110));
            p.fillRect(light, QColor(250, 250, 250, 200));
        }
    });
}

// A warning triangle with an exclamation mark; selected rows draw it white on blue, inactive windows grey.
platform::Image warning(bool highlighted, bool inactive)
{
    return platform::Image::drawn(QSizeF(16, 14), true, [=](platform::GraphicsContext& context) {
        QPainter& p = *context.painter();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath triangle;
        triangle.moveTo(8, 1);
        triangle.lineTo(15, 13);
        triangle.lineTo(1, 13);
        triangle.closeSubpath();
        // Highlighting decides the fill before inactivity does: a highlighted triangle is white
        // either way, and only its mark turns grey in an inactive window.
        const QColor fill = highlighted ? QColor(255, 255, 255) : inactive ? QColor(150, 150, 150) : QColor(232, 170, 20);
        const QColor mark = highlighted ? (inactive ? QColor(140, 140, 140) : QColor(70, 110, 190)) : QColor(255, 255, 255);
        p.fillPath(triangle, fill);
        p.fillRect(QRectF(7.25, 4.5, 1.5, 5), mark);
        p.fillRect(QRectF(7.25, 10.5, 1.5, 1.5), mark);
    });
}

// One frame of the sync arrows: a ring of eight spokes, the frame's spoke darkest.
platform::Image syncFrame(int frame)
{
    platform::Image image = platform::Image::drawn(QSizeF(16, 16), true, [frame](platform::GraphicsContext& context) {
        QPainter& p = *context.painter();
        p.setRenderHint(QPainter::Antialiasing);
        for (int spoke = 0; spoke < SyncProgressFrameCount; ++spoke) {
            const double angle = (spoke * 360.0 / SyncProgressFrameCount - 90) * M_PI / 180;
            // Age is how many frames ago the spoke was darkest; adding the count first keeps the
            // remainder from going negative. With eight spokes, frame 0 gives spoke 7 age 1 and
            // alpha 227, and spoke 1 age 7 and alpha 59. More than ten frames would push the alpha
            // below zero.
            const int age = (frame - spoke + SyncProgressFrameCount) % SyncProgressFrameCount;
            QPen pen(QColor(0, 0, 0, 255 - age * 28), 2, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(8 + 3 * std::cos(angle), 8 + 3 * std::sin(angle)),
                       QPointF(8 + 6.5 * std::cos(angle), 8 + 6.5 * std::sin(angle)));
        }
    });
    image.setTemplate(true);
    return image;
}

// An image that already has the name wins, and make is then not called, so nothing is drawn in
// vain.
void registerMissing(const QString& name, const std::function<platform::Image()>& make)
{
    if (platform::Image::imageNamed(name).isNull())
        platform::Image::registerImage(name, make());
}

} // namespace

void registerImages()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerMissing(QStringLiteral("HorizontalGrabber"), [] { return grabber(false); });
    registerMissing(QStringLiteral("VerticalGrabber"), [] { return grabber(true); });
    registerMissing(QStringLiteral("SidebarWarning"), [] { return warning(false, false); });
    registerMissing(QStringLiteral("SidebarWarningH"), [] { return warning(true, false); });
    registerMissing(QStringLiteral("SidebarWarningI"), [] { return warning(false, true); });
    registerMissing(QStringLiteral("SidebarWarningHI"), [] { return warning(true, true); });
    // Names count from 1 with two digits while the drawing counts from 0: SyncProgress01 holds
    // syncFrame(0).
    for (int frame = 1; frame <= SyncProgressFrameCount; ++frame)
        registerMissing(QStringLiteral("SyncProgress%1").arg(frame, 2, 10, QLatin1Char('0')), [frame] { return syncFrame(frame - 1); });
}

platform::Image imageNamed(const QString& name)
{
    registerImages();
    return platform::Image::imageNamed(name);
}

} // namespace SourceListArtwork
