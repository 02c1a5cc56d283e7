/*
 * Derives new bitmaps from images by scaling, cropping, badging, mirroring or tinting, and maps
 * bitmap type numbers to file extensions and back. The drawing functions paint on a transparent
 * canvas of whole pixels and end the painter before the canvas is wrapped or encoded. Cropping and
 * resizing then pass the result through convertedToBitmapType, whose type number is an index into
 * bitmapTypes.
 */
#include "util/ui/ImageExtensions.h"

#include "platform/data/FileTypes.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace HSExtensions {

namespace {

struct BitmapType {
    const char* identifier;
    const char* extension;
    const char* format; // the image writer's name
};

// The position in this table is the type number that callers pass and receive, for example 2 for
// GIF and 4 for PNG, so reordering the entries would change the meaning of those numbers.
const BitmapType bitmapTypes[] = {
    { "public.tiff", "tiff", "tiff" },
    { "com.microsoft.bmp", "bmp", "bmp" },
    { "com.compuserve.gif", "gif", "gif" },
    { "public.jpeg", "jpeg", "jpeg" },
    { "public.png", "png", "png" },
    { "public.jpeg-2000", "jp2", "jp2" },
};

QImage transparentImage(const QSize& size)
{
    // At least one pixel each way, since a QImage with an empty size is null and cannot be painted
    // on. The fill is needed because a new QImage starts with undefined pixels.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QSize pixelsFor(const QSizeF& size)
{
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

// The drawn image written as the bitmap type and read back. Where this system cannot write that type
// (GIF, JPEG 2000), the drawn pixels are kept as they are rather than lost.
platform::Image convertedToBitmapType(const QImage& drawn, int fileType)
{
    // A number outside the table, such as -1, means no conversion.
    if (fileType < 0 || fileType >= int(std::size(bitmapTypes)))
        return platform::Image(drawn);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, bitmapTypes[fileType].format);
    if (!writer.write(drawn))
        return platform::Image(drawn);
    buffer.close();
    const platform::Image converted = platform::Image::imageWithData(data);
    // If the written data cannot be read back, the drawn pixels are used here too.
    return converted.isNull() ? platform::Image(drawn) : converted;
}

// The badge of linked items when the program's resources hold none: a small curved arrow on a white
// square in the lower left corner.
platform::Image defaultAliasBadge()
{
    const int side = 128;
    QImage image = transparentImage(QSize(side, side));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the 128-pixel canvas the box runs from y 76 to 124, which leaves a margin of 4 at the
    // left and at the bottom.
    const QRectF box(4, side - 52, 48, 48);
    painter.setPen(QPen(QColor(0, 0, 0, 160), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 6, 6);
    QPainterPath arrow;
    arrow.moveTo(box.left() + 12, box.bottom() - 10);
    // The curve ends 16 from the box's right edge, inside the head that spans 20 to 8 from it, so
    // the head covers the line's round cap.
    arrow.cubicTo(box.left() + 12, box.top() + 22, box.left() + 20, box.top() + 16, box.right() - 16, box.top() + 16);
    painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    QPainterPath head;
    head.moveTo(box.right() - 8, box.top() + 16);
    head.lineTo(box.right() - 20, box.top() + 6);
    head.lineTo(box.right() - 20, box.top() + 26);
    head.closeSubpath();
    painter.fillPath(head, Qt::black);
    painter.end();
    return platform::Image(image, QStringLiteral("AliasBadgeIcon"));
}

platform::Image aliasBadge()
{
    // A badge from the resources is looked up on each call and wins; the drawn one is made once,
    // on first need, and then kept.
    const platform::Image badge = platform::Image::imageNamed(QStringLiteral("AliasBadgeIcon"));
    if (!badge.isNull())
        return badge;
    static const platform::Image drawn = defaultAliasBadge();
    return drawn;
}

} // namespace

QString fileExtensionForBitmapImageType(int type)
{
    if (type < 0 || type >= int(std::size(bitmapTypes)))
        return {};
    // The system's preferred extension comes first, the table's is the fallback.
    const QString preferred = platform::FileTypes::preferredExtension(QString::fromLatin1(bitmapTypes[type].identifier));
    return preferred.isEmpty() ? QString::fromLatin1(bitmapTypes[type].extension) : preferred;
}

qsizetype bitmapImageTypeForFileType(const QString& extension)
{
    const QString identifier = platform::FileTypes::identifierForExtension(extension);
    if (identifier.isEmpty() || !platform::FileTypes::conformsTo(identifier, platform::FileTypes::Image))
        return BitmapImageTypeNotFound;
    for (qsizetype type = 0; type < qsizetype(std::size(bitmapTypes)); ++type) {
        // Conformance is tested instead of equality, so a type derived from one in the table is
        // found as well; the first match in table order is returned.
        if (platform::FileTypes::conformsTo(identifier, QString::fromLatin1(bitmapTypes[type].identifier)))
            return type;
    }
    return BitmapImageTypeNotFound;
}

QSizeF pixelSize(const platform::Image& image)
{
    // Counts the bitmap's pixels, which can differ from image.size() when the image has its own
    // display size.
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.bitmap().size());
}

// Shrinks in proportion and never enlarges, as the scale stays 1 when both sides fit. For 400 x
// 400 into 200 x 100 the width first gives 0.5, but a height of 200 is still too tall, so the
// scale becomes 0.25 and the result 100 x 100. Rounding down keeps the result within the maximum.
QSizeF sizeFittedIntoMaxSize(const QSizeF& size, const QSizeF& maximum)
{
    const double w = size.width();
    const double h = size.height();
    const double W = maximum.width();
    const double H = maximum.height();
    double s = 1.0;
    if (w > W) {
        s = W / w;
        if (h * s > H)
            s = H / h;
    } else if (h > H) {
        s = H / h;
        if (w * s > W)
            s = W / w;
    }
    return QSizeF(std::floor(w * s), std::floor(h * s));
}

QSizeF imageSizeWithMaxSize(const platform::Image& image, const QSizeF& maximum)
{
    QSizeF size = pixelSize(image);
    // Without usable pixels the image's own size stands in, and an invalid one gives 0 x 0.
    if (size.isEmpty())
        size = image.size();
    if (!size.isValid())
        return QSizeF(0, 0);
    return sizeFittedIntoMaxSize(size, maximum);
}

// The result is centred on the target and its origin may be negative. A 200 x 100 image over a 100
// x 100 target keeps scale 1 and gives x -50 and y 0, so 50 is cut off at the left and at the
// right.
QRectF rectCoveringSize(const QSizeF& size, const QSizeF& target)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0)
        return QRectF(0, 0, 0, 0);
    // The larger of the two scales, so the image reaches both edges of any target, wide or tall.
    const double scale = std::max(target.height() / h, target.width() / w);
    const double width = std::floor(w * scale);
    const double height = std::floor(h * scale);
    return QRectF(std::floor(0.5 * (target.width() - width)), std::floor(0.5 * (target.height() - height)), width, height);
}

QRectF croppedImageRectToFitSize(const platform::Image& image, const QSizeF& target)
{
    return rectCoveringSize(pixelSize(image), target);
}

platform::Image croppedImageToFitSize(const platform::Image& image, const QSizeF& target, int fileType)
{
    // The image comes back untouched here, so fileType is not applied either.
    if (target.isEmpty() || image.isNull())
        return image;
    const QRectF rect = croppedImageRectToFitSize(image, target);
    // The canvas has the target's size, and what the rectangle puts outside it is clipped; that is
    // the crop.
    QImage drawn = transparentImage(pixelsFor(target));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rectangle's origin is at the bottom left; the image is drawn from the top.
    const QRectF flipped(rect.x(), target.height() - rect.y() - rect.height(), rect.width(), rect.height());
    // The flip matters when the overhang is odd: with a height of 151 over a target of 100,
    // rect.y() is rounded down to -26, and the drawing starts at -25 from the top.
    painter.drawImage(flipped, image.bitmap());
    painter.end();
    return convertedToBitmapType(drawn, fileType);
}

platform::Image resizedImageWithMaxSize(const platform::Image& image, const QSizeF& maximum, int fileType)
{
    if (maximum.isEmpty() || image.isNull())
        return image;
    const QSizeF size = image.size();
    // An image that already fits is returned as it is, without conversion to fileType. This test
    // uses the image's own size, while the fitting below starts from its pixels.
    if (size.width() <= maximum.width() && size.height() <= maximum.height())
        return image;
    const QSizeF fitted = imageSizeWithMaxSize(image, maximum);
    QImage drawn = transparentImage(pixelsFor(fitted));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), fitted), image.bitmap());
    painter.end();
    return convertedToBitmapType(drawn, fileType);
}

platform::Image iconWithAliasBadge(const platform::Image& icon)
{
    const QSizeF size = icon.size();
    // The canvas is a square of the longer side, so the badge is not distorted. A 64 x 32 icon
    // gets a 64 x 64 canvas and is drawn 16 from the top.
    const double side = std::max(size.width(), size.height());
    if (side <= 0)
        return icon;
    QImage drawn = transparentImage(pixelsFor(QSizeF(side, side)));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0.5 * (side - size.width()), 0.5 * (side - size.height()), size.width(), size.height()),
                      icon.bitmap());
    // Drawn last and over the whole square, so the badge lies on top of the icon and scales with
    // it.
    painter.drawImage(QRectF(0, 0, side, side), aliasBadge().bitmap());
    painter.end();
    return platform::Image(drawn);
}

platform::Image imageReflectionOfSize(const platform::Image& image, const QSizeF& size)
{
    const double W = size.width();
    const double H = size.height();
    // A size without area gives a blank image with no negative side: height 0 still yields 1,
    // height -1 yields 0.
    if (W <= 0 || H <= 0)
        return platform::Image(QSizeF(std::max(W, 0.0), std::max(2 * H + 1, 0.0)));
    // The canvas holds an empty upper part of height H, a gap of one row and the reflection. With
    // H 50 it is 101 high and the reflection starts at 51.
    QImage drawn = transparentImage(pixelsFor(QSizeF(W, 2 * H + 1)));
    QPainter painter(&drawn);
    // The lower W x H part, fading downwards.
    const QRectF lower(0, H + 1, W, H);
    QLinearGradient gradient(lower.topLeft(), lower.bottomLeft());
    // The alpha values are 40 percent at the top, 20 percent at four fifths of the way down and
    // nothing at the bottom.
    gradient.setColorAt(0.0, QColor(255, 255, 255, 102));
    gradient.setColorAt(0.8, QColor(255, 255, 255, 51));
    gradient.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillRect(lower, gradient);
    // The image upside down, showing only through the gradient.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Together with the negative scale this maps y to lower.top() + height - y. For an image 40
    // high and H 50, its bottom edge lands at 51, right under the gap, and its top edge at 91. The
    // image keeps its own size, so a taller one runs off the canvas.
    painter.translate(0, lower.top() + image.size().height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(QPointF(0, 0), image.size()), image.bitmap());
    painter.end();
    return platform::Image(drawn);
}

platform::Image imageWithColorOverlay(const platform::Image& image, const QColor& color)
{
    if (image.isNull())
        return image;
    QImage drawn = transparentImage(pixelsFor(image.size()));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), image.size());
    painter.drawImage(bounds, image.bitmap());
    // SourceAtop keeps the alpha already on the canvas, so the colour tints the image's visible
    // pixels and transparent areas stay transparent. A translucent colour lets the image show
    // through.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(bounds, color);
    painter.end();
    return platform::Image(drawn);
}

} // namespace HSExtensions
