/*
 * Turns names, files, encoded data and paint callbacks into premultiplied bitmaps with a size in
 * points, then recolours, exports or draws them. Lookups by name and icon requests share one
 * process-wide registry of folders, cached images and an optional icon provider, with no lock
 * around it. Drawing goes through whichever GraphicsContext is current, and drawn makes its own
 * context current while its callback runs. Failures come back as null images or empty data.
 */
#include "platform/ui/drawing/Image.h"

#include "platform/ui/drawing/GraphicsContext.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace platform {

namespace {

struct ImageRegistry {
    QStringList searchPaths;
    QHash<QString, Image> cache;
    Image::FileTypeIconProvider iconProvider;
};

// Built on the first call, so code running during static initialisation still gets a constructed
// registry.
ImageRegistry& registry()
{
    static ImageRegistry instance;
    return instance;
}

// The order is a precedence: within one folder, a png wins over an svg of the same name.
const QStringList& imageSuffixes()
{
    static const QStringList suffixes{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("tiff"),
                                      QStringLiteral("tif"), QStringLiteral("jpg"), QStringLiteral("gif")};
    return suffixes;
}

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Image fromIcon(const QIcon& icon, const QString& name)
{
    return Image(icon.pixmap(QSize(32, 32)).toImage(), name);
}

// Images the kit provides itself when no file of the name exists.
Image builtInImage(const QString& name)
{
    // Styles need an application object. Since imageNamed does not cache a miss, the same name can
    // still succeed once one exists.
    if (!qApp)
        return Image();
    QStyle* style = QApplication::style();
    if (name == QLatin1String("NSCaution"))
        return fromIcon(style->standardIcon(QStyle::SP_MessageBoxWarning), name);
    if (name == QLatin1String("NSInfo") || name == QLatin1String("NSApplicationIcon"))
        return fromIcon(style->standardIcon(QStyle::SP_MessageBoxInformation), name);
    if (name == QLatin1String("NSStopProgressTemplate"))
        return fromIcon(style->standardIcon(QStyle::SP_BrowserStop), name);
    if (name == QLatin1String("NSFolder"))
        return fromIcon(style->standardIcon(QStyle::SP_DirIcon), name);
    if (name == QLatin1String("NSLockLockedTemplate") || name == QLatin1String("NSSmartBadgeTemplate") ||
        name == QLatin1String("NSActionTemplate") || name == QLatin1String("NSAddTemplate")) {
        // Flipped, so the coordinates below run downwards from the top left.
        Image image = Image::drawn(QSizeF(12, 12), true, [&](GraphicsContext& context) {
            QPainter* p = context.painter();
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::black);
            if (name == QLatin1String("NSLockLockedTemplate")) {
                p->drawRoundedRect(QRectF(2, 5.5, 8, 6), 1, 1);
                QPen pen(Qt::black, 1.5);
                p->setPen(pen);
                p->setBrush(Qt::NoBrush);
                // Qt counts angles in sixteenths of a degree, so this is the upper half of an
                // ellipse centred at y = 1 + 3.5 = 4.5. The two lines continue its ends down to
                // the body at 5.5.
                p->drawArc(QRectF(3.5, 1, 5, 7), 0, 180 * 16);
                p->drawLine(QPointF(3.5, 4.5), QPointF(3.5, 5.5));
                p->drawLine(QPointF(8.5, 4.5), QPointF(8.5, 5.5));
            } else if (name == QLatin1String("NSSmartBadgeTemplate") || name == QLatin1String("NSActionTemplate")) {
                p->drawEllipse(QRectF(1, 1, 10, 10));
                // The hole has to be transparent, because tinted recolours whatever has alpha,
                // whatever its colour.
                p->setCompositionMode(QPainter::CompositionMode_Clear);
                p->drawEllipse(QRectF(4, 4, 4, 4));
            } else {
                p->drawRect(QRectF(5, 1, 2, 10));
                p->drawRect(QRectF(1, 5, 10, 2));
            }
        });
        // Rebuilt with the name, from whose suffix the constructor sets the template flag.
        return Image(image.bitmap(), name);
    }
    return Image();
}

} // namespace

Image::Image(const QImage& bitmap, const QString& name)
    : m_bitmap(premultiplied(bitmap)), m_size(bitmap.size()), m_name(name),
      m_template(name.endsWith(QLatin1String("Template")))
{
    // Pixels become points here: a bitmap 64 pixels wide with a ratio of 2 is 32 points wide.
    if (bitmap.devicePixelRatio() > 0)
        m_size = QSizeF(bitmap.width() / bitmap.devicePixelRatio(), bitmap.height() / bitmap.devicePixelRatio());
}

// Rounds the pixel size up so that a fractional size is covered: 12.5 points get 13 pixels, while
// m_size stays 12.5.
Image::Image(const QSizeF& size)
    : m_bitmap(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))), QImage::Format_ARGB32_Premultiplied),
      m_size(size)
{
    // A new QImage holds uninitialised pixels.
    m_bitmap.fill(Qt::transparent);
}

// Tries the cache, the added folders in order, the resources and finally the built-in images. A
// file that exists but cannot be decoded is passed over and the search goes on.
Image Image::imageNamed(const QString& name)
{
    if (name.isEmpty())
        return Image();
    ImageRegistry& images = registry();
    auto cached = images.cache.constFind(name);
    if (cached != images.cache.constEnd())
        return *cached;
    QStringList folders = images.searchPaths;
    folders.append(QStringLiteral(":/images"));
    Image found;
    for (const QString& folder : folders) {
        for (const QString& suffix : imageSuffixes()) {
            const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
            if (QFileInfo::exists(path)) {
                found = imageWithContentsOfFile(path);
                if (!found.isNull())
                    break;
            }
        }
        if (!found.isNull())
            break;
    }
    if (found.isNull())
        found = builtInImage(name);
    // Misses stay out of the cache, so a file that appears later is found by the next call.
    if (found.isNull())
        return Image();
    found.m_name = name;
    found.m_template = name.endsWith(QLatin1String("Template"));
    images.cache.insert(name, found);
    return found;
}

Image Image::imageWithContentsOfFile(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull() ? Image() : Image(image);
}

Image Image::imageWithData(const QByteArray& data)
{
    QImage image;
    if (!image.loadFromData(data))
        return Image();
    return Image(image);
}

Image Image::drawn(const QSizeF& size, bool flipped, const std::function<void(GraphicsContext&)>& paint)
{
    Image image(size);
    // A size with a zero side gives a null bitmap that no painter can open, so paint is not
    // called.
    if (image.m_bitmap.isNull())
        return image;
    QPainter painter(&image.m_bitmap);
    if (!flipped) {
        // Maps y to height - y: with a height of 12, y = 0 lands on the bottom edge and y = 12 on
        // the top.
        painter.translate(0, size.height());
        painter.scale(1, -1);
    }
    GraphicsContext context(&painter, flipped);
    GraphicsContext::Scope scope(&context);
    paint(context);
    return image;
}

void Image::addImageSearchPath(const QString& folder)
{
    registry().searchPaths.append(folder);
    // A new folder is searched before the resources, so names already resolved there may now have
    // a different answer.
    registry().cache.clear();
}

void Image::registerImage(const QString& name, const Image& image)
{
    Image named = image;
    named.m_name = name;
    registry().cache.insert(name, named);
}

// An empty function removes the provider, leaving the style's icons.
void Image::setFileTypeIconProvider(FileTypeIconProvider provider) { registry().iconProvider = std::move(provider); }

// A null answer from the provider falls through to the style, where only the two identifiers below
// count as folders.
Image Image::iconForFileType(const QString& type)
{
    if (registry().iconProvider) {
        Image icon = registry().iconProvider(type, false);
        if (!icon.isNull())
            return icon;
    }
    if (!qApp)
        return Image();
    const bool folder = type == QLatin1String("public.folder") || type == QLatin1String("inode/directory");
    return fromIcon(QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon), QString());
}

Image Image::iconForFile(const QString& path)
{
    if (registry().iconProvider) {
        Image icon = registry().iconProvider(path, true);
        if (!icon.isNull())
            return icon;
    }
    if (!qApp)
        return Image();
    // Looks at the disk, so a path that does not exist gets the file icon.
    const bool folder = QFileInfo(path).isDir();
    return fromIcon(QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon), QString());
}

QPixmap Image::pixmap() const { return QPixmap::fromImage(m_bitmap); }

QIcon Image::icon() const
{
    if (isNull())
        return QIcon();
    return QIcon(pixmap());
}

QByteArray Image::pngRepresentation() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    m_bitmap.save(&buffer, "PNG");
    return data;
}

QByteArray Image::tiffRepresentation() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!m_bitmap.save(&buffer, "TIFF"))
        return QByteArray();
    return data;
}

Image Image::resized(const QSizeF& size) const
{
    if (isNull())
        return Image();
    Image copy(m_bitmap.scaled(QSize(qRound(size.width()), qRound(size.height())), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation),
               m_name);
    // setTemplate may have changed the flag from what the constructor derives from the name.
    copy.m_template = m_template;
    return copy;
}

Image Image::tinted(const QColor& color) const
{
    if (isNull())
        return Image();
    Image copy = *this;
    QImage bitmap = m_bitmap.copy();
    QPainter painter(&bitmap);
    // SourceIn keeps the existing alpha: a half-transparent pixel filled with opaque red becomes
    // half-transparent red.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(bitmap.rect(), color);
    // Ended before the assignment, as copying a QImage that is still being painted on forces a
    // deep copy.
    painter.end();
    copy.m_bitmap = bitmap;
    return copy;
}

void Image::drawInRect(const QRectF& rect) const
{
    drawInRect(rect, QRectF(), CompositingOperation::SourceOver, 1.0);
}

void Image::drawInRect(const QRectF& rect, const QRectF& fromRect, CompositingOperation operation, double fraction) const
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->drawImage(*this, rect, fromRect, operation, fraction);
}

void Image::drawAtPoint(const QPointF& point, const QRectF& fromRect, CompositingOperation operation, double fraction) const
{
    // A 10 by 8 source part is drawn 10 by 8, unscaled; without one, the image's own size is used.
    const QSizeF drawnSize = fromRect.isValid() && !fromRect.isEmpty() ? fromRect.size() : m_size;
    drawInRect(QRectF(point, drawnSize), fromRect, operation, fraction);
}

bool Image::operator==(const Image& other) const
{
    // The cache key identifies shared pixel data, not its content: a copy compares equal, but two
    // separate decodes of one file do not.
    return m_name == other.m_name && m_size == other.m_size && m_template == other.m_template &&
           m_bitmap.cacheKey() == other.m_bitmap.cacheKey();
}

} // namespace platform
