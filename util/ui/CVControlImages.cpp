/*
 * Supplies the images of small controls by name and draws some of them in code. A lookup asks the
 * shared images first, then falls back to the drawing and registers the result, so that the name
 * is found the next time. A name known to neither gives a null image.
 */
#include "util/ui/CVControlImages.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"

using namespace platform;

namespace {

Image drawnImage(const QString& name)
{
    if (name == QLatin1String("SplitterBar"))
        return Image::drawn(QSizeF(8, 10), false, [](GraphicsContext& context) {
            // The gradient fills the whole image, so the one-unit edge lines at y 9 and y 0 must
            // be painted after it.
            Gradient(Color::calibratedWhite(0.93), Color::calibratedWhite(0.80)).drawInRect(QRectF(0, 0, 8, 10), 270);
            context.fillRect(QRectF(0, 9, 8, 1), Color::calibratedWhite(0.6));
            context.fillRect(QRectF(0, 0, 8, 1), Color::calibratedWhite(0.5));
        });
    if (name == QLatin1String("SplitterDimple"))
        return Image::drawn(QSizeF(10, 10), false, [](GraphicsContext& context) {
            context.setFillColor(Color::calibratedWhite(0.45));
            context.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(3, 3, 4, 4)));
            context.setFillColor(Color::calibratedWhite(1.0, 0.7));
            // The light dot is 2 wide and centred on the dark one, which spans 3 to 7; drawn
            // first, it would be covered.
            context.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(4, 4, 2, 2)));
        });
    if (name == QLatin1String("Checkmark"))
        return Image::drawn(QSizeF(16, 16), false, [](GraphicsContext& context) {
            BezierPath tick;
            tick.moveToPoint(QPointF(3.5, 8.5));
            tick.lineToPoint(QPointF(6.5, 4.5));
            tick.lineToPoint(QPointF(12.5, 12.5));
            // Half the line width, 1.1, sticks out around the points, so the tick reaches x 13.6
            // at its right end and stays inside the 16 unit image.
            tick.setLineWidth(2.2);
            tick.setLineCapStyle(BezierPath::LineCap::Round);
            tick.setLineJoinStyle(BezierPath::LineJoin::Round);
            context.setStrokeColor(Color::calibratedWhite(0.1));
            context.strokePath(tick);
        });
    return Image();
}

} // namespace

Image CVControlImages::imageNamed(const QString& name)
{
    Image image = Image::imageNamed(name);
    if (!image.isNull())
        return image;
    image = drawnImage(name);
    // The null check keeps unknown names from being registered.
    if (!image.isNull())
        Image::registerImage(name, image);
    return image;
}
