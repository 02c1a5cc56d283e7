/*
 * Turns a boolean into the info button's on or off image, drawing the image when none is found by
 * name.
 */
#include "items/CVInfoButtonImageTransformer.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"

using namespace platform;

namespace {

// The round "i" of the info button, drawn in code unless an image folder provides it.
Image infoImage(const QString& name, bool on)
{
    Image image = Image::imageNamed(name);
    if (!image.isNull())
        return image;
    image = Image::drawn(QSizeF(16, 16), true, [on](GraphicsContext& context) {
        context.setFillColor(on ? Color::calibratedWhite(0.25) : Color::calibratedWhite(0.55));
        context.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(1, 1, 14, 14)));
        context.setFillColor(Color::whiteColor());
        // Dot and stem both span x from 7 to 9, which centres them on the circle's middle at 8.
        context.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(7, 3.5, 2, 2)));
        context.fillRect(QRectF(7, 7, 2, 5.5));
    });
    // Registered under its name, the drawing is found by imageNamed next time, so each state is
    // drawn once.
    Image::registerImage(name, image);
    return image;
}

} // namespace

QVariant CVInfoButtonImageTransformer::transformedValue(const QVariant& value) const
{
    const bool on = value.toBool();
    return QVariant::fromValue(infoImage(on ? QStringLiteral("InfoOn") : QStringLiteral("InfoOff"), on));
}
