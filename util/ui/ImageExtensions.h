#pragma once

#include "platform/ui/drawing/Image.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <limits>

// Image arithmetic and small compositions: bitmap file types and their extensions, fitting into a
// maximum size, covering a target, the alias badge of linked items' icons, reflections and colour
// overlays. The size and type functions may be used on any thread; the drawing ones draw into images of
// their own, one at a time on the thread that asks.
namespace HSExtensions {

// Bitmap file types, as stored settings and callers number them.
enum BitmapImageType { TIFFFileType = 0, BMPFileType = 1, GIFFileType = 2, JPEGFileType = 3, PNGFileType = 4,
                       JPEG2000FileType = 5 };
inline constexpr qsizetype BitmapImageTypeNotFound = std::numeric_limits<qsizetype>::max();

// The preferred extension of a bitmap type ("tiff", "jpeg", ...); a null string for other numbers.
QString fileExtensionForBitmapImageType(int type);
// The bitmap type of files with the extension, or BitmapImageTypeNotFound.
qsizetype bitmapImageTypeForFileType(const QString& extension);

// The size in pixels of the image's bitmap; zero for an image without one.
QSizeF pixelSize(const platform::Image& image);
// The image's size (its pixels, else its size in points) fitted into maximum keeping its proportions,
// never enlarged, rounded down to whole numbers.
QSizeF imageSizeWithMaxSize(const platform::Image& image, const QSizeF& maximum);
QSizeF sizeFittedIntoMaxSize(const QSizeF& size, const QSizeF& maximum);
// The rectangle, in a target's unflipped coordinates (origin at the bottom left), in which the image
// is drawn to cover the whole target, centred; its origin is negative where the image overflows.
QRectF croppedImageRectToFitSize(const platform::Image& image, const QSizeF& target);
QRectF rectCoveringSize(const QSizeF& size, const QSizeF& target);
// A new image of the target size holding the image's centred part scaled to cover it, converted to the
// bitmap type; the image itself for an empty target.
platform::Image croppedImageToFitSize(const platform::Image& image, const QSizeF& target, int fileType);
// The image itself when it fits the maximum (or the maximum is empty); else a new one of the fitted
// size, converted to the bitmap type.
platform::Image resizedImageWithMaxSize(const platform::Image& image, const QSizeF& maximum, int fileType);

// The icon centred in a square as wide as its longer side, with the alias badge ("AliasBadgeIcon")
// over the whole square.
platform::Image iconWithAliasBadge(const platform::Image& icon);
// A reflection: W wide and 2H + 1 high, its lower W x H part the image mirrored upside down and fading
// from 40 % opacity to nothing.
platform::Image imageReflectionOfSize(const platform::Image& image, const QSizeF& size);
// The image with colour laid over exactly its non-transparent pixels.
platform::Image imageWithColorOverlay(const platform::Image& image, const QColor& color);

} // namespace HSExtensions
